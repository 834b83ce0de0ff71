#include "scan/imagefoldersource.h"

#include "scan/camerasource.h"
#include "scan/scanparts.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QVideoSink>
#include <cstring>
#include <functional>
#include <utility>

// The sink the running start feeds, and which start that is. The worker hands a frame to the
// sink only under the lock and only for its own start, so stop() ends the feeding at once.
struct ImageFolderSource::Feed {
    QMutex mutex;
    QVideoSink *sink = nullptr; // null while stopped
    int generation = 0;
};

namespace {

// A sample folder holds a few small pictures; anything far larger is not one.
constexpr int MaxImages = 100;
constexpr int MaxSide = 4096;
// The scaled pictures kept between rounds: about 17 at 1280×720.
constexpr qsizetype CacheBytes = qsizetype(64) * 1024 * 1024;

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool tooLarge(QSize size)
{
    return size.width() > MaxSide || size.height() > MaxSide;
}

// Lives in the source's thread: reads, scales and sends the pictures of one start at a time.
class PictureFeeder final : public QObject {
public:
    PictureFeeder(std::shared_ptr<ImageFolderSource::Feed> feed,
        std::function<void(int generation)> noPictures)
        : m_feed(std::move(feed)), m_noPictures(std::move(noPictures))
    {
        m_timer.setInterval(ImageFolderSource::IntervalMs);
        connect(&m_timer, &QTimer::timeout, this, &PictureFeeder::next);
    }

    void begin(const QStringList &paths, int generation)
    {
        m_paths = paths;
        m_generation = generation;
        m_index = 0;
        m_cache = QList<QImage>(paths.size());
        m_unreadable = QList<bool>(paths.size(), false);
        m_cacheBytes = 0;
        m_timer.start();
        next(); // the first picture at once, as a camera's first frame
    }

    void end()
    {
        m_timer.stop();
        m_paths.clear();
        m_cache.clear();
        m_unreadable.clear();
        m_cacheBytes = 0;
    }

private:
    [[nodiscard]] bool wanted()
    {
        const QMutexLocker lock(&m_feed->mutex);
        return m_feed->sink && m_feed->generation == m_generation;
    }

    void next()
    {
        const qsizetype n = m_paths.size();
        for (qsizetype tried = 0; tried < n; ++tried) {
            const qsizetype i = m_index;
            m_index = (m_index + 1) % n;
            if (m_unreadable.at(i))
                continue;
            QImage picture = m_cache.at(i);
            if (picture.isNull()) {
                if (!wanted())
                    return; // stopped meanwhile: nothing to read for
                picture = readFramePicture(m_paths.at(i));
                if (picture.isNull()) {
                    m_unreadable[i] = true;
                    continue;
                }
                if (m_cacheBytes + picture.sizeInBytes() <= CacheBytes) {
                    m_cache[i] = picture;
                    m_cacheBytes += picture.sizeInBytes();
                }
            }
            // A new frame each time, as a camera sends: the sink passes on only a frame it has
            // not had.
            const QVideoFrame frame = bgrxFrame(picture);
            const QMutexLocker lock(&m_feed->mutex);
            if (m_feed->sink && m_feed->generation == m_generation)
                m_feed->sink->setVideoFrame(frame);
            return;
        }
        if (n > 0) {
            // Not one picture could be read after all.
            end();
            m_noPictures(m_generation);
        }
    }

    std::shared_ptr<ImageFolderSource::Feed> m_feed;
    std::function<void(int)> m_noPictures;
    QTimer m_timer{this};
    QStringList m_paths;
    QList<QImage> m_cache;
    QList<bool> m_unreadable;
    qsizetype m_cacheBytes = 0;
    qsizetype m_index = 0;
    int m_generation = 0;
};

} // namespace

std::unique_ptr<FrameSource> makeFrameSource(const QString &imagesDir)
{
    if (imagesDir.isEmpty())
        return std::make_unique<CameraSource>();
    return std::make_unique<ImageFolderSource>(imagesDir);
}

QImage readFramePicture(const QString &path)
{
    // A photo of 4096×3000 takes up to half a second to read and scale: the window must not
    // wait for it.
    Q_ASSERT_X(!onUiThread(), "readFramePicture", "a picture read on the UI thread");
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && tooLarge(size))
        return {};
    const auto fitted = [](QSize s) {
        if (s.width() <= ImageFolderSource::MaxFrame.width()
            && s.height() <= ImageFolderSource::MaxFrame.height())
            return s;
        return s.scaled(ImageFolderSource::MaxFrame, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    };
    // JPEG reads straight at a smaller size, which is much faster than reading it whole.
    if (size.isValid() && fitted(size) != size
        && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(fitted(size));
    QImage picture = reader.read();
    if (picture.isNull() || tooLarge(picture.size()))
        return {};
    const QSize target = fitted(picture.size());
    if (target != picture.size())
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(QImage::Format_RGB32);
}

QVideoFrame bgrxFrame(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const qsizetype line = qsizetype(rgb.width()) * 4;
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgb.constScanLine(y),
            size_t(line));
    frame.unmap();
    return frame;
}

ImageFolderSource::ImageFolderSource(const QString &dir, QObject *parent)
    : FrameSource(parent), m_dir(dir), m_feed(std::make_shared<Feed>())
{
}

ImageFolderSource::~ImageFolderSource()
{
    stop();
    if (m_thread) {
        // Waits for a picture being read, if any; the worker is deleted in its own thread.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

QStringList ImageFolderSource::picturePaths() const
{
    QStringList paths;
    const QDir dir(m_dir);
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        QImageReader reader(path);
        if (!reader.canRead() || tooLarge(reader.size()))
            continue;
        paths << path;
        if (paths.size() == MaxImages)
            break;
    }
    return paths;
}

bool ImageFolderSource::available() const
{
    const QDir dir(m_dir);
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        if (QImageReader(dir.filePath(name)).canRead())
            return true;
    }
    return false;
}

bool ImageFolderSource::start(QVideoSink *sink, QString *error)
{
    stop();
    const QStringList paths = picturePaths();
    if (paths.isEmpty() || !sink) {
        if (error)
            *error = QStringLiteral("no images in ") + m_dir;
        return false;
    }
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("ImageFolderSource"));
        auto *worker = new PictureFeeder(m_feed, [this](int generation) {
            // The source outlives its thread: its destructor waits for it.
            QMetaObject::invokeMethod(
                this, [this, generation] { noPictures(generation); }, Qt::QueuedConnection);
        });
        worker->moveToThread(m_thread);
        connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
        m_worker = worker;
        m_thread->start();
    }
    const int generation = ++m_generation;
    {
        const QMutexLocker lock(&m_feed->mutex);
        m_feed->sink = sink;
        m_feed->generation = generation;
    }
    auto *worker = static_cast<PictureFeeder *>(m_worker);
    QMetaObject::invokeMethod(
        worker, [worker, paths, generation] { worker->begin(paths, generation); },
        Qt::QueuedConnection);
    m_active = true;
    return true;
}

void ImageFolderSource::stop()
{
    {
        const QMutexLocker lock(&m_feed->mutex);
        m_feed->sink = nullptr;
        m_feed->generation = ++m_generation;
    }
    if (m_active) {
        auto *worker = static_cast<PictureFeeder *>(m_worker);
        QMetaObject::invokeMethod(
            worker, [worker] { worker->end(); }, Qt::QueuedConnection);
    }
    m_active = false;
}

void ImageFolderSource::noPictures(int generation)
{
    if (!m_active || generation != m_generation)
        return;
    stop();
    Q_EMIT failed(QStringLiteral("no images in ") + m_dir);
}

bool ImageFolderSource::isActive() const
{
    return m_active;
}

QString ImageFolderSource::describe() const
{
    return describeFrameSource(m_dir);
}

#include "scan/imagefoldersource.h"

#include "scan/camerasource.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QVideoSink>

#include <cstring>

namespace {

// A sample folder holds a few small pictures; anything far larger is not one.
constexpr int MaxImages = 100;
constexpr int MaxSide = 4096;

} // namespace

std::unique_ptr<FrameSource> makeFrameSource(const QString &imagesDir)
{
    if (imagesDir.isEmpty())
        return std::make_unique<CameraSource>();
    return std::make_unique<ImageFolderSource>(imagesDir);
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
    : FrameSource(parent), m_dir(dir)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ImageFolderSource::next);
}

QList<QImage> ImageFolderSource::loadImages() const
{
    QList<QImage> images;
    const QDir dir(m_dir);
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        QImageReader reader(dir.filePath(name));
        const QSize size = reader.size();
        if (!reader.canRead() || size.width() > MaxSide || size.height() > MaxSide)
            continue;
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        if (!image.isNull())
            images << image;
        if (images.size() == MaxImages)
            break;
    }
    return images;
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
    m_images = loadImages();
    if (m_images.isEmpty()) {
        if (error)
            *error = QStringLiteral("no images in ") + m_dir;
        return false;
    }
    m_sink = sink;
    m_index = 0;
    m_timer.start();
    return true;
}

void ImageFolderSource::stop()
{
    m_timer.stop();
    m_sink = nullptr;
    m_images.clear();
}

bool ImageFolderSource::isActive() const
{
    return m_timer.isActive();
}

QString ImageFolderSource::describe() const
{
    return QStringLiteral("images ") + m_dir;
}

void ImageFolderSource::next()
{
    if (!m_sink || m_images.isEmpty())
        return;
    // A new frame each time, as a camera sends: the sink passes on only a frame it has not had.
    const QVideoFrame frame = bgrxFrame(m_images.at(m_index));
    m_index = (m_index + 1) % int(m_images.size());
    m_sink->setVideoFrame(frame);
}

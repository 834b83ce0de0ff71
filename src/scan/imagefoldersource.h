#pragma once

#include "scan/framesource.h"

#include <QImage>
#include <QSize>
#include <QStringList>
#include <QVideoFrame>
#include <memory>

class QThread;
class QVideoSink;

// A folder of images standing in for the camera (--camera-images DIR): the folder's own images
// (not those of its subfolders) in name order, looped at 10 frames a second from the first on
// each start, as BGRX frames the way a camera delivers them. For machines without a camera and
// for showing the scanner.
//
// Threads: like a camera, it feeds the sink from a thread of its own. A worker reads each
// picture, scales it to fit 1280×720 and makes the frame, so a photo of 4096×3000 never holds
// up the UI thread; the scaled pictures are kept while they fit in 64 MB, the rest are read
// again on each round. start() and stop() run on the UI thread; once stop() has returned, no
// frame reaches the sink any more (a picture being read then is thrown away).
class ImageFolderSource final : public FrameSource {
    Q_OBJECT
public:
    explicit ImageFolderSource(const QString &dir, QObject *parent = nullptr);
    ~ImageFolderSource() override;

    static constexpr int IntervalMs = 100;
    static constexpr QSize MaxFrame{1280, 720};

    [[nodiscard]] bool available() const override;
    [[nodiscard]] bool start(QVideoSink *sink, QString *error) override;
    void stop() override;
    [[nodiscard]] bool isActive() const override;
    [[nodiscard]] QString describe() const override;

    // The paths of the folder's images in name order, as far as their headers tell: readable,
    // and no side over 4096 pixels. Reads no picture.
    [[nodiscard]] QStringList picturePaths() const;

    struct Feed; // what the worker and the UI thread share

private:
    void noPictures(int generation);

    QString m_dir;
    std::shared_ptr<Feed> m_feed;
    QThread *m_thread = nullptr; // made at the first start
    QObject *m_worker = nullptr; // lives in m_thread
    int m_generation = 0; // the UI thread's copy: which start is running
    bool m_active = false;
};

// The picture at path, scaled with its aspect kept to fit MaxFrame when larger, as
// Format_RGB32; a null image when it cannot be read or a side is over 4096 pixels. It takes up
// to half a second for a large photo: it runs on the worker only.
[[nodiscard]] QImage readFramePicture(const QString &path);

// A camera-like frame of the image: Format_BGRX8888, filled line by line (Qt 6.4 cannot make a
// frame from an image).
[[nodiscard]] QVideoFrame bgrxFrame(const QImage &image);

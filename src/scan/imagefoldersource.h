#pragma once

#include "scan/framesource.h"

#include <QImage>
#include <QList>
#include <QTimer>
#include <QVideoFrame>

class QVideoSink;

// A folder of images standing in for the camera (--camera-images DIR): its images in name
// order, looped at 10 frames a second, as BGRX frames the way a camera delivers them. For
// machines without a camera and for showing the scanner.
class ImageFolderSource final : public FrameSource
{
    Q_OBJECT
public:
    explicit ImageFolderSource(const QString &dir, QObject *parent = nullptr);

    static constexpr int IntervalMs = 100;

    [[nodiscard]] bool available() const override;
    [[nodiscard]] bool start(QVideoSink *sink, QString *error) override;
    void stop() override;
    [[nodiscard]] bool isActive() const override;
    [[nodiscard]] QString describe() const override;

    // The folder's readable images in name order.
    [[nodiscard]] QList<QImage> loadImages() const;

private:
    void next();

    QString m_dir;
    QTimer m_timer;
    QList<QImage> m_images;
    QVideoSink *m_sink = nullptr;
    int m_index = 0;
};

// A camera-like frame of the image: Format_BGRX8888, filled line by line (Qt 6.4 cannot make a
// frame from an image).
[[nodiscard]] QVideoFrame bgrxFrame(const QImage &image);

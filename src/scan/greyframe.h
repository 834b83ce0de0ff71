#pragma once

#include <QByteArray>
#include <QString>

class QImage;
class QVideoFrame;

// The brightness of one camera frame, all a QR code needs: 8 bits a pixel, rows rowStride bytes
// apart and pixels pixStride bytes apart (2 for the Y bytes of a YUYV frame). It owns its bytes,
// so a decode on another thread can read it while the camera reuses its buffers.
struct GreyFrame {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    int rowStride = 0;
    int pixStride = 1;

    // True when the bytes cannot hold the rows and pixels the sizes promise.
    [[nodiscard]] bool isNull() const;
};

// The grey copy of a frame: the Y plane of NV12, NV21, YUV420P, YV12 and the like as it is; the
// Y bytes of YUYV, UYVY and AYUV in place, with their pixel stride; RGB reduced to grey once;
// anything else through QVideoFrame::toImage(). A frame that cannot be read gives a null frame
// and a reason in error.
[[nodiscard]] GreyFrame greyCopy(const QVideoFrame &frame, QString *error = nullptr);
// The same for an image (the folder of sample images, the tests).
[[nodiscard]] GreyFrame greyCopy(const QImage &image);

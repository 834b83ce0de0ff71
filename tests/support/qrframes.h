#pragma once

#include <QImage>
#include <QString>
#include <QVideoFrame>

// Camera frames for the scanner's tests and benchmarks: codes drawn by zxing-cpp's writer on a
// white page, and the frame formats cameras deliver.
namespace QrFrames {

enum class Symbology { QrCode, Code128, Ean13 };

// A code of the text, modules of whole pixels, centred on a white page of the given size.
[[nodiscard]] QImage codeImage(
    const QString &text, QSize page = QSize(1280, 720), Symbology symbology = Symbology::QrCode);
// The image as an NV12 frame (the Y plane and the interleaved chroma a phone camera sends),
// a YUYV frame, or a BGRX frame.
[[nodiscard]] QVideoFrame nv12(const QImage &image);
[[nodiscard]] QVideoFrame yuyv(const QImage &image);
[[nodiscard]] QVideoFrame bgrx(const QImage &image);
// The folder of sample pictures (tools/demo-server/qr), one subfolder a picture.
[[nodiscard]] QString sampleDir();
// The picture of a sample folder ("kostenstelle-2100"), and that picture at 1280×720.
[[nodiscard]] QString samplePicture(const QString &folder);
[[nodiscard]] QImage sample(const QString &folder, QSize size = QSize(1280, 720));

} // namespace QrFrames

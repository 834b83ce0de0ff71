/*
 * Builds test camera input for the scanner. codeImage draws a QR, Code 128 or EAN-13 symbol with
 * zxing-cpp onto a white page. nv12 and yuyv turn any image into a grey video frame: they write
 * the luma and fill the chroma with the neutral value 128. sample loads a stored picture and
 * scales it to a frame size. The RGB32 images these helpers return are meant to go into the frame
 * converters.
 */
#include "support/qrframes.h"

#include "scan/imagefoldersource.h"

#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cstring>

namespace QrFrames {

QImage codeImage(const QString &text, QSize page, Symbology symbology)
{
    const bool qr = symbology == Symbology::QrCode;
    const ZXing::BarcodeFormat format = qr ? ZXing::BarcodeFormat::QRCode
        : symbology == Symbology::Code128  ? ZXing::BarcodeFormat::Code128
                                           : ZXing::BarcodeFormat::EAN13;
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(format).setMargin(0).encode(
        text.toStdString(), qr ? 0 : 300, qr ? 0 : 120);
    // For QR the writer gets no size, and each module is scaled to whole pixels filling at most
    // half the page height. A 21-module code on a 720-high page gets 360 / 21 = 17 pixels per
    // module, 357 pixels across. Linear codes keep the writer's 300 × 120 pixels at scale 1.
    const int module = qr ? qMax(1, (page.height() / 2) / m.width()) : 1;
    QImage code(m.width() * module, m.height() * module, QImage::Format_Grayscale8);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            code.scanLine(y)[x] = m.get(x / module, y / module) ? 0 : 255;
    QImage img(page, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Integer division centres the code; an odd leftover pixel goes to the right and bottom
    // margins.
    p.drawImage(
        QPoint((page.width() - code.width()) / 2, (page.height() - code.height()) / 2), code);
    return img;
}

namespace {

inline uchar luma(QRgb c)
{
    // The weights sum to 256, so the shift divides by 256. White gives 255 · 256 >> 8 = 255 and
    // black gives 0.
    return uchar((qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8);
}

} // namespace

QVideoFrame nv12(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_NV12));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *dst = frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0);
        for (int x = 0; x < rgb.width(); ++x)
            dst[x] = luma(src[x]);
    }
    // Grey pictures: the chroma plane is neutral.
    const int chromaRows = (rgb.height() + 1) / 2;
    // The rows are rounded up so that an odd height still gets its last chroma row: 721 rows give
    // 361.
    std::memset(frame.bits(1), 128, size_t(frame.bytesPerLine(1)) * size_t(chromaRows));
    frame.unmap();
    return frame;
}

QVideoFrame yuyv(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_YUYV));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *dst = frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0);
        for (int x = 0; x < rgb.width(); ++x) {
            dst[2 * x] = luma(src[x]);
            // YUYV stores Y0 U Y1 V, so every odd byte is chroma; 128 keeps both U and V neutral.
            dst[2 * x + 1] = 128;
        }
    }
    frame.unmap();
    return frame;
}

QVideoFrame bgrx(const QImage &image)
{
    return bgrxFrame(image);
}

QString sampleDir()
{
    return QStringLiteral(VY_SOURCE_DIR "/tools/demo-server/qr");
}

QString samplePicture(const QString &folder)
{
    // The folder "x" gives sampleDir()/x/x.png: each sample picture is named after its own folder.
    return sampleDir() + QLatin1Char('/') + folder + QLatin1Char('/') + folder
        + QStringLiteral(".png");
}

QImage sample(const QString &folder, QSize size)
{
    const QImage img(samplePicture(folder));
    // The aspect ratio is ignored so that the result has exactly the requested frame size.
    return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace QrFrames

/*
 * Turns camera frames and images into GreyFrame, an owned 8-bit brightness buffer. formatInfo
 * sorts a pixel format into one of four layouts: formats whose first plane is the Y plane, packed
 * YUV with Y bytes at a fixed offset and stride, 32-bit RGB with the byte index of each colour,
 * and anything else. The video-frame greyCopy maps the frame, checks the plane is long enough for
 * its size, then copies the Y bytes as they lie or reduces RGB to grey. Other formats go through a
 * QImage, and each result passes isNull.
 */
#include "scan/greyframe.h"

#include <QImage>
#include <QVideoFrame>
#include <cstring>

bool GreyFrame::isNull() const
{
    // Each row must span its pixels: width 640 at pixStride 2 needs rowStride of at least 639 × 2
    // + 1 = 1279.
    if (width <= 0 || height <= 0 || pixStride < 1 || rowStride < (width - 1) * pixStride + 1)
        return true;
    // The last row need not be padded to a full stride: 640×480 with stride 1280 and pixStride 2
    // needs 479 × 1280 + 639 × 2 + 1 = 614399 bytes.
    const qint64 needed = qint64(height - 1) * rowStride + qint64(width - 1) * pixStride + 1;
    return bytes.size() < needed;
}

namespace {

enum class Layout { YPlane, Packed, Rgb, Other };

struct FormatInfo {
    Layout layout = Layout::Other;
    int offset = 0; // of the Y byte (packed) or unused
    int pixStride = 1; // bytes from one pixel to the next
    int r = 0, g = 0, b = 0; // byte index of each colour in an RGB pixel
};

FormatInfo formatInfo(QVideoFrameFormat::PixelFormat format)
{
    using F = QVideoFrameFormat;
    switch (format) {
    case F::Format_NV12:
    case F::Format_NV21:
    case F::Format_YUV420P:
    case F::Format_YUV422P:
    case F::Format_YV12:
    case F::Format_IMC1:
    case F::Format_IMC2:
    case F::Format_IMC3:
    case F::Format_IMC4:
    case F::Format_Y8:
        // Only the first plane is read, so how these formats store chroma does not matter.
        return {Layout::YPlane};
    case F::Format_YUYV:
        // YUYV has Y at bytes 0 and 2 of every 4, UYVY at 1 and 3, AYUV at byte 1 of each 4-byte
        // pixel.
        return {Layout::Packed, 0, 2};
    case F::Format_UYVY:
        return {Layout::Packed, 1, 2};
    case F::Format_AYUV:
    case F::Format_AYUV_Premultiplied:
        return {Layout::Packed, 1, 4};
    case F::Format_ARGB8888:
    case F::Format_ARGB8888_Premultiplied:
    case F::Format_XRGB8888:
        // r, g and b are byte positions within each 4-byte pixel as it lies in memory, e.g.
        // BGRA8888 has blue at byte 0.
        return {Layout::Rgb, 0, 4, 1, 2, 3};
    case F::Format_BGRA8888:
    case F::Format_BGRA8888_Premultiplied:
    case F::Format_BGRX8888:
        return {Layout::Rgb, 0, 4, 2, 1, 0};
    case F::Format_ABGR8888:
    case F::Format_XBGR8888:
        return {Layout::Rgb, 0, 4, 3, 2, 1};
    case F::Format_RGBA8888:
    case F::Format_RGBX8888:
        return {Layout::Rgb, 0, 4, 0, 1, 2};
    default:
        return {};
    }
}

// Integer luma, close enough to BT.601 for black modules on white paper.
inline uchar grey(uchar r, uchar g, uchar b)
{
    // The weights sum to 256, so white 255 maps back to exactly 255 and the largest sum, 65280,
    // fits easily in an int.
    return uchar((r * 77 + g * 150 + b * 29) >> 8);
}

GreyFrame reduceRgb(const uchar *bits, int stride, int width, int height, const FormatInfo &f)
{
    GreyFrame out;
    out.width = width;
    out.height = height;
    // The result is tightly packed: one byte per pixel, with pixStride left at 1.
    out.rowStride = width;
    out.bytes.resize(qsizetype(width) * height);
    auto *dst = reinterpret_cast<uchar *>(out.bytes.data());
    for (int y = 0; y < height; ++y) {
        const uchar *src = bits + qsizetype(y) * stride;
        uchar *line = dst + qsizetype(y) * width;
        for (int x = 0; x < width; ++x, src += 4)
            line[x] = grey(src[f.r], src[f.g], src[f.b]);
    }
    return out;
}

GreyFrame fromGreyImage(const QImage &image)
{
    // A format that cannot be converted gives a null image and so an empty, null GreyFrame.
    const QImage g = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    GreyFrame out;
    if (g.isNull())
        return out;
    out.width = g.width();
    out.height = g.height();
    // bytesPerLine includes any row padding, which is copied along and skipped through rowStride.
    out.rowStride = int(g.bytesPerLine());
    out.bytes = QByteArray(reinterpret_cast<const char *>(g.constBits()), g.sizeInBytes());
    return out;
}

} // namespace

GreyFrame greyCopy(const QImage &image)
{
    if (image.isNull())
        return {};
    // Only these two formats are read directly, alpha ignored; every other image goes through a
    // Grayscale8 conversion.
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        // Stored as B, G, R, X bytes on the little-endian machines we run on.
        FormatInfo bgrx{Layout::Rgb, 0, 4, 2, 1, 0};
        if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
            bgrx = {Layout::Rgb, 0, 4, 1, 2, 3};
        return reduceRgb(
            image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), bgrx);
    }
    return fromGreyImage(image);
}

GreyFrame greyCopy(const QVideoFrame &frame, QString *error)
{
    // The reason is written only when the caller asked for one; the returned frame is always null.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return GreyFrame();
    };
    if (!frame.isValid() || frame.width() <= 0 || frame.height() <= 0)
        return fail(QStringLiteral("error@scan: empty frame"));
    const FormatInfo f = formatInfo(frame.pixelFormat());
    if (f.layout == Layout::Other) {
        const GreyFrame out = fromGreyImage(frame.toImage());
        if (out.isNull())
            return fail(QStringLiteral("error@scan: unusable frame, pixel format %1")
                            .arg(int(frame.pixelFormat())));
        return out;
    }

    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly))
        return fail(QStringLiteral("error@scan: frame cannot be read"));
    const int width = mapped.width();
    const int height = mapped.height();
    const int stride = mapped.bytesPerLine(0);
    const uchar *bits = mapped.bits(0);
    const qsizetype planeBytes = mapped.mappedBytes(0);
    GreyFrame out;
    // For UYVY at 640×480 with stride 1280 the check needs 479 × 1280 + 639 × 2 + 1 + 1 = 614400
    // bytes, exactly 480 full rows.
    const qint64 lastPixel = f.layout == Layout::YPlane ? 0 : qint64(width - 1) * f.pixStride;
    if (!bits || stride <= 0
        || qint64(height - 1) * stride + lastPixel + f.offset + (f.layout == Layout::Rgb ? 4 : 1)
            > planeBytes) {
        mapped.unmap();
        return fail(QStringLiteral("error@scan: frame smaller than its size"));
    }
    switch (f.layout) {
    case Layout::YPlane:
        // The Y plane is the grey picture: one copy with its row stride.
        out.width = width;
        out.height = height;
        out.rowStride = stride;
        out.bytes = QByteArray(
            reinterpret_cast<const char *>(bits), qsizetype(height - 1) * stride + width);
        break;
    case Layout::Packed:
        out.width = width;
        out.height = height;
        out.rowStride = stride;
        out.pixStride = f.pixStride;
        // Starting at the offset makes byte 0 the first Y, and the length ends at the last row's
        // last Y byte.
        out.bytes = QByteArray(reinterpret_cast<const char *>(bits) + f.offset,
            qsizetype(height - 1) * stride + lastPixel + 1);
        break;
    case Layout::Rgb:
        out = reduceRgb(bits, stride, width, height, f);
        break;
    case Layout::Other:
        break;
    }
    // Everything needed is already copied into out's own bytes, so the mapping can be released
    // before the final check.
    mapped.unmap();
    if (out.isNull())
        return fail(QStringLiteral("error@scan: unusable frame"));
    return out;
}

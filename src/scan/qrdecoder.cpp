#include "scan/qrdecoder.h"

#include <ZXing/ReadBarcode.h>
#include <exception>

QrDecoder::Result QrDecoder::decode(const GreyFrame &frame) const noexcept
{
    Result out;
    if (frame.isNull()) {
        out.error = QStringLiteral("error@scan: unusable frame");
        return out;
    }
    try {
        // Every format the decoder knows, with its own defaults otherwise; the first code read
        // is the answer. No second try on the inverted picture.
        ZXing::DecodeHints hints;
        hints.setMaxNumberOfSymbols(1);
        const ZXing::ImageView view(reinterpret_cast<const uint8_t *>(frame.bytes.constData()),
            frame.width, frame.height, ZXing::ImageFormat::Lum, frame.rowStride, frame.pixStride);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (result.isValid())
            out.text = QString::fromStdString(result.text());
    } catch (const std::exception &e) {
        out.error = QStringLiteral("error@scan: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        out.error = QStringLiteral("error@scan: decoder failed");
    }
    return out;
}

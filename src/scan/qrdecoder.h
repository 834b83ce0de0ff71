#pragma once

#include "scan/greyframe.h"

#include <QString>
#include <optional>

// Reads the first code in a grey frame, of any format the decoder knows: QR codes, which the
// buttons are for, and barcodes such as Code 128 and EAN-13 alike, whose text is used exactly
// as a QR code's. A code the decoder sees but cannot read counts as none, like a frame without
// a code; a frame it cannot use, or a failure inside the decoder, comes back as a text for the
// log. Safe to call from any thread.
class QrDecoder {
public:
    struct Result {
        std::optional<QString> text; // the code's text, when one was read
        QString error; // why the frame could not be decoded
    };

    [[nodiscard]] Result decode(const GreyFrame &frame) const noexcept;
};

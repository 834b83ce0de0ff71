#pragma once

#include "scan/greyframe.h"

#include <QString>

#include <optional>

// Reads the QR code in a grey frame. It reads QR codes only: the buttons are for them, and a
// product barcode on a box in the picture must not become a cost centre. A code the decoder
// sees but cannot read counts as none, like a frame without a code; a frame it cannot use, or a
// failure inside the decoder, comes back as a text for the log. Safe to call from any thread.
class QrDecoder
{
public:
    struct Result
    {
        std::optional<QString> text; // the code's text, when one was read
        QString error;               // why the frame could not be decoded
    };

    [[nodiscard]] Result decode(const GreyFrame &frame) const noexcept;
};

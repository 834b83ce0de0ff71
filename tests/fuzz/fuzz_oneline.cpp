// OneLine on any text and length. Input: two bytes for the length (a signed 16-bit number:
// negative means uncut), then the text as UTF-16. The result holds no control character and
// no line or paragraph separator, is no longer than asked, and is never cut inside a pair.
#include "fuzzcheck.h"
#include "server/replyparsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto maxLength = qsizetype(int16_t(uint16_t(data[0] | (data[1] << 8))));
    const QString text = Fuzz::utf16(data + 2, size - 2);
    const QString out = OneLine(text, maxLength);
    for (const QChar c : out) {
        FUZZ_CHECK(c.category() != QChar::Other_Control);
        FUZZ_CHECK(c.category() != QChar::Separator_Line);
        FUZZ_CHECK(c.category() != QChar::Separator_Paragraph);
    }
    if (maxLength < 0) {
        FUZZ_CHECK(out.size() == text.size());
    } else {
        FUZZ_CHECK(out.size() <= maxLength);
        if (out.size() < text.size())
            FUZZ_CHECK(out.isEmpty() || !out.back().isHighSurrogate()
                || !text.at(out.size()).isLowSurrogate());
    }
    return 0;
}

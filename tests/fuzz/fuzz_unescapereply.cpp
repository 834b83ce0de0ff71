// UnescapeReply on any text: decoding "\u" escapes never makes a text longer.
#include "fuzzcheck.h"
#include "server/replyparsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::utf16(data, size);
    const QString out = UnescapeReply(text);
    FUZZ_CHECK(out.size() <= text.size());
    return 0;
}

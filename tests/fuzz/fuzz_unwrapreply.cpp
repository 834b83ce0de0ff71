// A response body as the server link takes it: decoded by its Content-Type, then unwrapped.
// Input: "content type\nbody"; without a line break no content type. Only a body with "OK_"
// unwraps, to a shorter payload; any other body is handed on whole.
#include "fuzzcheck.h"
#include "server/replyparsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [contentType, body] = Fuzz::splitLine(Fuzz::bytes(data, size));
    const QString text = DecodeBody(body, contentType);
    QString payload;
    const bool ok = UnwrapReply(text, &payload);
    FUZZ_CHECK(ok == text.contains(QLatin1StringView("OK_")));
    if (ok)
        FUZZ_CHECK(payload.size() <= text.size() - 3);
    else
        FUZZ_CHECK(payload == text);
    return 0;
}

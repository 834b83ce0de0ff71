// A response body as the server link takes it: decoded by its Content-Type, then unwrapped.
// Input: "content type\nbody"; without a line break no content type. Only a body
// that is the result envelope beginning with "OK_" unwraps, to a shorter payload; any other
// body, also one that merely mentions "OK_", is handed on whole.
#include "fuzzcheck.h"
#include "server/replyparsing.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [contentType, body] = Fuzz::splitLine(Fuzz::bytes(data, size));
    const QString text = DecodeBody(body, contentType);
    QString payload;
    const bool ok = UnwrapReply(text, &payload);
    // Success needs the envelope's opening: "{", "result", ":", "[" and the string's quote
    // right before "OK_", JSON white space between them, a byte-order mark in front.
    static const QRegularExpression envelope(
        QStringLiteral("\\A\\x{FEFF}?[ \\t\\r\\n]*\\{[ \\t\\r\\n]*\"result\"[ \\t\\r\\n]*:[ "
                       "\\t\\r\\n]*\\[[ \\t\\r\\n]*\"OK_"));
    FUZZ_CHECK(ok == envelope.match(text).hasMatch());
    if (ok)
        FUZZ_CHECK(payload.size() <= text.size() - 3);
    else
        FUZZ_CHECK(payload == text);
    return 0;
}

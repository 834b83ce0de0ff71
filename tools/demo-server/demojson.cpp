/*
 * Builds the demo server's JSON answer bodies: escape reduces text to printable ASCII JSON string
 * content, which envelope and error wrap in fixed objects.
 */
#include "demojson.h"

QByteArray DemoJson::escape(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + text.size() / 8 + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += "\\\"";
            // continue skips the rest of the loop body and goes to the next character, so an
            // escaped character is not written a second time below.
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (u >= 0x20 && u < 0x7f) {
            out += char(u);
        } else {
            out += "\\u";
            out += hex[(u >> 12) & 0xf];
            out += hex[(u >> 8) & 0xf];
            out += hex[(u >> 4) & 0xf];
            out += hex[u & 0xf];
        }
    }
    return out;
}

QByteArray DemoJson::envelope(const QString &text)
{
    return "{\"result\":[\"" + escape(text) + "\"]}";
}

QByteArray DemoJson::error(const QString &text)
{
    return "{\"error\":\"" + escape(text) + "\"}";
}

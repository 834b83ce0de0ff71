#pragma once

#include <QByteArray>
#include <QString>

// How a DataSnap server writes its answers: one text result in {"result":["..."]}, the text
// JSON-escaped with every character outside ASCII as a four-digit \u escape.
class DemoJson {
public:
    // The text as the inside of a JSON string: quote and backslash escaped, control characters and
    // everything outside ASCII as \u plus four lower-case hexadecimal digits (UTF-16 code units).
    [[nodiscard]] static QByteArray escape(const QString &text);

    // {"result":["<text>"]} with the text escaped.
    [[nodiscard]] static QByteArray envelope(const QString &text);

    // {"error":"<text>"}: the answer of a call the server could not carry out.
    [[nodiscard]] static QByteArray error(const QString &text);
};

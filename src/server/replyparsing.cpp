#include "server/replyparsing.h"

#include "base/log.h"

#include <QStringDecoder>
#include <QUrl>
#include <optional>

namespace {

bool isSchemeChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'+' || c == u'-' || c == u'.';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool startsWithScheme(const QString &text)
{
    if (text.isEmpty() || !isAsciiLetter(text.front()))
        return false;
    qsizetype i = 1;
    while (i < text.size() && isSchemeChar(text.at(i)))
        ++i;
    if (i >= text.size() || text.at(i) != u':')
        return false;
    // host:port rather than scheme:path (see the header).
    const qsizetype end = text.indexOf(u'/', i + 1);
    // With no "/" after the colon the port text runs to the end; otherwise its length is the
    // distance from the colon to that "/".
    const QStringView port = QStringView(text).mid(i + 1, end < 0 ? -1 : end - i - 1);
    if (port.isEmpty())
        return true;
    for (QChar c : port) {
        // isDigit also accepts non-ASCII digits, so the code-unit check sends those to the scheme
        // side as well.
        if (!c.isDigit() || c.unicode() > 127)
            return true;
    }
    return false;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at position i (the backslash), when four hex digits follow.
std::optional<char16_t> unicodeEscapeAt(const QString &text, qsizetype i)
{
    if (i + 6 > text.size() || text.at(i) != u'\\' || text.at(i + 1) != u'u')
        return std::nullopt;
    int value = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const int h = hexValue(text.at(k));
        if (h < 0)
            return std::nullopt;
        value = value * 16 + h;
    }
    // Four hex digits give at most 0xFFFF, so the value always fits one code unit; it may be a
    // lone surrogate, which UnescapeReply deals with.
    return char16_t(value);
}

// A decimal whole number, with an optional sign; anything else is "not a number".
std::optional<qint64> wholeNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    // A single leading sign is allowed; a sign alone fails the check below. For example "-07"
    // gives -7 and "+" gives nothing.
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}

// The number standing in the text where the letters first stand in the pattern.
qint64 stampField(const QString &pattern, const QString &text, QLatin1StringView letters)
{
    const qsizetype pos = pattern.indexOf(letters);
    // A field whose letters the pattern lacks, or that starts beyond the end of the text, counts
    // 0; mid clips a field cut short by the text's end, so "20240" read with "yyyymmdd" gives
    // month "0".
    if (pos < 0 || pos >= text.size())
        return 0;
    return wholeNumber(QStringView(text).mid(pos, letters.size())).value_or(0);
}

} // namespace

QString BaseAddressFromServerText(const QString &serverText)
{
    QString text = serverText.trimmed();
    if (text.isEmpty())
        return {};
    if (!startsWithScheme(text))
        text.prepend(QStringLiteral("http://"));
    if (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

bool HasDotSegment(const QString &path)
{
    for (const QStringView segment : QStringView(path).split(u'/')) {
        // Each segment is percent-decoded first, so "%2E%2E" counts as ".."; the empty segments
        // around a leading, trailing or doubled "/" decode to empty and pass.
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1StringView(".") || decoded == QLatin1StringView(".."))
            return true;
    }
    return false;
}

bool SameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower())
        return false;
    const int defaultPort = scheme == QLatin1StringView("https") ? 443 : 80;
    // An empty host never matches, not even another empty host.
    return !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort) == b.port(defaultPort);
}

namespace {

// JSON's white space: blank, tab, line feed, carriage return.
bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where the payload begins when the body opens with the result envelope whose first string
// begins with "OK_": `{"result":["OK_` with any JSON white space between the tokens and an
// optional byte-order mark in front. -1 for any other body.
qsizetype envelopePayloadStart(QStringView body)
{
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < body.size() && isJsonSpace(body.at(i)))
            ++i;
    };
    const auto expect = [&](QLatin1StringView token) {
        skipSpace();
        if (!body.mid(i).startsWith(token))
            return false;
        i += token.size();
        return true;
    };
    // The byte-order mark is skipped only as the very first character, before any white space.
    if (body.startsWith(QChar(0xFEFF)))
        ++i;
    if (!expect(QLatin1StringView("{")) || !expect(QLatin1StringView("\"result\""))
        || !expect(QLatin1StringView(":")) || !expect(QLatin1StringView("["))
        || !expect(QLatin1StringView("\"")))
        return -1;
    // The string itself: no white space may stand between its quote and "OK_".
    if (!body.mid(i).startsWith(QLatin1StringView("OK_")))
        return -1;
    // The returned index points just past "OK_", where the payload begins.
    return i + 3;
}

} // namespace

bool UnwrapReply(const QString &body, QString *payload)
{
    const qsizetype start = envelopePayloadStart(body);
    if (start < 0) {
        // On failure the caller still gets the whole body, for logging or showing.
        if (payload)
            *payload = body;
        return false;
    }
    QString rest = body.mid(start);
    // The marker is looked for only after "OK_"; removing four characters takes `"]}` plus the one
    // after it, and at the end of the text remove stops at the end. Example: rest `12;34"]}`
    // leaves "12;34", and `12;34"]}\n` leaves the same.
    const qsizetype marker = rest.indexOf(QLatin1StringView("\"]}"));
    if (marker >= 0)
        rest.remove(marker, 4);
    if (payload)
        *payload = rest;
    return true;
}

QString DecodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        // The parameter name is matched case-insensitively while the value keeps its case; a value
        // in double quotes loses them, so `charset="utf-8"` names utf-8.
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            break;
        }
    }
    if (!charset.isEmpty()) {
        // An unknown charset name gives an invalid decoder, and the body falls back to UTF-8.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QString UnescapeReply(const QString &text)
{
    if (!text.contains(QLatin1StringView("\\u")))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Anything but a backslash followed by "u" is copied one code unit at a time.
        if (c != u'\\' || i + 1 >= text.size() || text.at(i + 1) != u'u') {
            out.append(c);
            ++i;
            continue;
        }
        if (const auto unit = unicodeEscapeAt(text, i)) {
            const char16_t u = *unit;
            if (QChar::isHighSurrogate(u)) {
                const auto low = unicodeEscapeAt(text, i + 6);
                if (low && QChar::isLowSurrogate(*low)) {
                    out.append(QChar(u));
                    out.append(QChar(*low));
                    i += 12;
                    continue;
                }
                out.append(QChar(QChar::ReplacementCharacter));
            } else if (QChar::isLowSurrogate(u)) {
                out.append(QChar(QChar::ReplacementCharacter));
            } else {
                out.append(QChar(u));
            }
            i += 6;
            continue;
        }
        // "\u00" with up to two characters after it that are no hexadecimal number: a blank
        // in their place, as before. Any other "\u" stays as it is.
        if (QStringView(text).mid(i + 2, 2) == QLatin1StringView("00")) {
            const QStringView digits = QStringView(text).mid(i + 4, 2);
            bool valid = !digits.isEmpty();
            int value = 0;
            for (QChar d : digits) {
                const int h = hexValue(d);
                valid = valid && h >= 0;
                // qMax keeps an invalid digit from making the sum negative; the value is used only
                // when every digit was valid.
                value = value * 16 + qMax(h, 0);
            }
            out.append(valid ? QChar(char16_t(value)) : QChar(u' '));
            i += 4 + digits.size();
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

DayTime ParseStamp(const QString &pattern, const QString &text)
{
    // Example: with pattern "yyyymmddhhnn" and text "202403150930" the fields are read at
    // positions 6 ("15"), 4 ("03"), 0 ("2024"), 8 ("09") and 10 ("30").
    const qint64 day = stampField(pattern, text, QLatin1StringView("dd"));
    const qint64 month = stampField(pattern, text, QLatin1StringView("mm"));
    qint64 year = 0;
    // "yyyy" is tested first because "yy" also stands inside it.
    if (pattern.contains(QLatin1StringView("yyyy")))
        year = stampField(pattern, text, QLatin1StringView("yyyy"));
    else if (pattern.contains(QLatin1StringView("yy")))
        year = stampField(pattern, text, QLatin1StringView("yy")) + 2000;
    const qint64 hour = stampField(pattern, text, QLatin1StringView("hh"));
    const qint64 minute = stampField(pattern, text, QLatin1StringView("nn"));

    for (qint64 v : {day, month, year, hour, minute}) {
        // Values outside 0 to 65535 are refused before the int conversions below; a negative one
        // comes from a sign in the text, as in "-1".
        if (v < 0 || v > 65535)
            return DayTime::invalid();
    }
    if (hour > 23 || minute > 59)
        return DayTime::invalid();
    const QTime time{int(hour), int(minute)};
    // With year 0, day and month are not checked at all: only the time of day is returned.
    if (year == 0)
        return DayTime::fromTime(time);
    const QDate date{int(year), int(month), int(day)};
    // QDate rejects months and days that do not exist, such as 31 April; years above 9999 are
    // refused as well.
    if (!date.isValid() || year > 9999)
        return DayTime::invalid();
    return DayTime::fromDate(date, time);
}

bool FieldCursor::hasField(QStringView separator) const
{
    const QStringView r = rest();
    return !r.isEmpty() && r.contains(separator);
}

QString FieldCursor::take(QStringView separator)
{
    const QStringView r = rest();
    // An empty separator counts as not found, so take then returns an empty field and the position
    // stays where it was.
    const qsizetype at = separator.isEmpty() ? -1 : r.indexOf(separator);
    if (at < 0)
        return {};
    // The position moves past the field and its separator, and rest() starts after both.
    m_pos += at + separator.size();
    return r.left(at).toString();
}

QString OneLine(const QString &text, qsizetype maxLength)
{
    QString s = text;
    if (maxLength >= 0 && s.size() > maxLength) {
        s.truncate(maxLength);
        // A cut between the two halves of a surrogate pair would leave a lone high half, so it
        // goes too, and the result is then one shorter than maxLength.
        if (!s.isEmpty() && s.back().isHighSurrogate())
            s.chop(1);
    }
    for (QChar &c : s) {
        const QChar::Category cat = c.category();
        // Each code unit is tested and replaced in place, so the length stays the same.
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line
            || cat == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return s;
}

void LogReplyCut(Log &log, const QString &handler, const ReplyCut &cut)
{
    // Each line is written only when its count is above zero, so a reply that lost nothing logs
    // nothing.
    if (cut.skipped > 0)
        log.MemoAdd(QStringLiteral("skip@%1 %2").arg(handler).arg(cut.skipped));
    if (cut.dropped > 0)
        log.MemoAdd(QStringLiteral("cut@%1 %2").arg(handler).arg(cut.dropped));
}

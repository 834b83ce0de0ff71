#pragma once

#include "base/daytime.h"

#include <QByteArray>
#include <QString>

class Log;
class QUrl;

// Pure helpers of the server link: the base address, the reply envelope, escapes and stamps.
// None of them needs a network or a window.

// The base address from the text of the server field: blanks trimmed; an empty text gives
// none (an empty string); "http://" in front unless the text starts with a URI scheme and
// ":"; one trailing "/" removed.
//
// "192.168.1.10:5001", "localhost:5001" and "myhost:8080" are host and port, not a scheme
// "localhost" with the path "5001": by the URI grammar a name followed by ":" could be a
// scheme, but nobody types a server that way, while the usual server field is a name or an
// address with a port. So a name followed by ":" and digits only (up to the end or a "/")
// counts as host:port and gets "http://" in front.
[[nodiscard]] QString BaseAddressFromServerText(const QString &serverText);

// True when a segment of the path (the text between two "/"), its escapes decoded, is "." or
// "..": anyone on the way who resolves it would send the request to another resource.
[[nodiscard]] bool HasDotSegment(const QString &path);

// True when both addresses have the same scheme, host and port (the scheme's port when none is
// given). A redirect is followed only within one origin.
[[nodiscard]] bool SameOrigin(const QUrl &a, const QUrl &b);

// Unwraps the body of a server function's reply. A reply is a success only when its body is
// the result envelope whose first string begins with "OK_": `{"result":["OK_`, with JSON
// white space allowed between the tokens and a byte-order mark allowed in front. An error
// page or a portal's page that merely mentions "OK_" somewhere is a failure, whatever its
// HTTP status. On success everything up to and including that "OK_" goes, then the first
// closing marker `"]}` after it together with the one character that follows it (the end of
// the body, usually); any other text stays in the payload.
// Returns false for any other body; the payload is then the whole body.
[[nodiscard]] bool UnwrapReply(const QString &body, QString *payload);

// Decodes the body of a response by the charset its Content-Type names, else as UTF-8.
[[nodiscard]] QString DecodeBody(const QByteArray &body, const QByteArray &contentType);

// Decodes the "\u" escapes of a JSON-escaped payload: "M\u00fcller" is "Müller",
// "\u0141ukasz" is "Łukasz", a pair of surrogate escapes is one character. A "\u00"
// whose two digits are not hexadecimal becomes a blank. Other escapes ("\n", "\"") and a
// "\u" without four hexadecimal digits stay as they are. One pass from left to right, so a
// decoded backslash never starts a new escape.
[[nodiscard]] QString UnescapeReply(const QString &text);

// Reads a date-time from fixed positions of the text, the positions given by where the
// letters "yyyy" (or "yy", plus 2000), "mm", "dd", "hh", "nn" first stand in the pattern.
// A field whose letters the pattern lacks, or whose characters are not a whole number,
// counts 0. A year 0 gives the time of day alone (a value below 1). Numbers that make no
// valid date or time give DayTime::invalid() (-1). The server's stamps use "yyyymmddhhnn".
[[nodiscard]] DayTime ParseStamp(const QString &pattern, const QString &text);

// Reads a reply field by field. A field ends at its separator (";", ",", "_", "0|", "1|");
// the text after the last separator is no field. The cursor keeps the reply and a position,
// so splitting a long reply copies each field once and nothing else.
class FieldCursor {
public:
    explicit FieldCursor(QString text) : m_text(std::move(text)) { }

    // The rest is not empty and holds the separator: one more field is there to take.
    [[nodiscard]] bool hasField(QStringView separator) const;
    // The text before the first separator; it and the separator leave the rest. Without the
    // separator the field is empty and the rest stays as it is.
    QString take(QStringView separator);
    // What has not been taken yet.
    [[nodiscard]] QStringView rest() const { return QStringView(m_text).mid(m_pos); }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

// What a reply parser left out. A reply may be megabytes of separators: each parser keeps at
// most its limit of records and reads at most as many it cannot use; the records after that
// are only counted (counting millions of separators takes milliseconds).
struct ReplyCut {
    qsizetype dropped = 0; // records beyond the limit, counted, not read
    qsizetype skipped = 0; // records read and left out (no number, no valid stamp)
};

// The most records a parser keeps of one reply: far above real data.
namespace RecordLimit {
inline constexpr qsizetype Journal = 20000;
inline constexpr qsizetype TimeAccounts = 2000;
inline constexpr qsizetype VacationAccounts = 2000;
inline constexpr qsizetype Applications = 5000;
inline constexpr qsizetype MasterData
    = 50000; // each list: reasons, cost centres, projects, work types
} // namespace RecordLimit

// Counts the records a parser takes against its limit.
class RecordBudget {
public:
    explicit RecordBudget(qsizetype limit) : m_limit(limit) { }
    // True once the limit of kept records, or as many unusable ones, is reached.
    [[nodiscard]] bool spent() const { return m_kept >= m_limit || m_skipped >= m_limit; }
    void keep() { ++m_kept; }
    void skip() { ++m_skipped; }
    // The cut of a reply whose unread rest holds `restRecords` more records.
    [[nodiscard]] ReplyCut cut(qsizetype restRecords) const { return {restRecords, m_skipped}; }

private:
    qsizetype m_limit;
    qsizetype m_kept = 0;
    qsizetype m_skipped = 0;
};

// One log line for the records a reply lost, each only when there are some:
// "skip@<handler> <count>" for those read and left out, "cut@<handler> <count>" for those
// beyond the limit.
void LogReplyCut(Log &log, const QString &handler, const ReplyCut &cut);

// The longest employee name kept, from the server or the settings file.
inline constexpr qsizetype NameMaxLength = 100;

// A text from outside made fit for one line of the screen and of the settings file: every
// control character (and line or paragraph separator) becomes a blank, and the text is cut
// to maxLength characters (a negative maxLength: not cut), never inside a surrogate pair.
[[nodiscard]] QString OneLine(const QString &text, qsizetype maxLength = -1);

#pragma once

#include "server/replyparsing.h"

#include <QList>
#include <QString>
#include <QStringList>

// One workflow application: the server's number for it (read, never shown), the application's
// text and its progress, each possibly several lines.
struct Application {
    int number = 0;
    QString text;
    QString progress;

    friend bool operator==(const Application &, const Application &) = default;
};

// The records of a getAntrag payload. First the markup the server writes: every "<b>" and
// "</b>" goes, every "<br>" becomes a line break (exactly these, in lower case; every other
// tag, "<B>" or "&amp;" stays as it is: the texts are shown as plain text). Then the records,
// each ended by "1|"; text after the last "1|" is no record.
// At most `limit` records are split off; the rest is only counted in `cut`.
[[nodiscard]] QStringList SplitApplications(
    const QString &payload, ReplyCut *cut = nullptr, qsizetype limit = RecordLimit::Applications);

// The fields of one record, separated by "0|": the number, the text, the progress (all that
// follows the second "0|"). The number is 0 when it is not a whole number. A record without
// a "0|" is all progress; with one "0|", the text before it is the number and the rest the
// progress. Text and progress have their "\u00" escapes decoded after the split, so a decoded
// character is never taken for a separator or a tag.
[[nodiscard]] Application ParseApplication(const QString &record);

// Both: the applications of a payload, in the server's order.
[[nodiscard]] QList<Application> ParseApplicationsReply(
    const QString &payload, ReplyCut *cut = nullptr, qsizetype limit = RecordLimit::Applications);

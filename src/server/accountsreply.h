#pragma once

#include "server/replyparsing.h"

#include <QList>
#include <QString>

// One time account as the server computes it: its name and its values for the day, the week,
// the accounting period and the year.
struct TimeAccount {
    QString konto;
    QString tag;
    QString woche;
    QString abrech;
    QString jahr;

    friend bool operator==(const TimeAccount &, const TimeAccount &) = default;
};

// Splits the payload of getKonten: fields each ended by "_", five to an account (name, day,
// week, accounting period, year), the accounts one after the other. The name's "\u00"
// escapes are decoded; the values are kept as received, except that an empty value and
// "00:00" become ".". A last account cut short is kept, its missing values "."; text after
// the last "_" is no field.
// At most `limit` accounts are kept; the rest is only counted in `cut`.
[[nodiscard]] QList<TimeAccount> ParseAccountsReply(
    const QString &payload, ReplyCut *cut = nullptr, qsizetype limit = RecordLimit::TimeAccounts);

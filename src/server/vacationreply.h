#pragma once

#include "server/replyparsing.h"

#include <QList>
#include <QString>

// One vacation account: its name and its value (days, as the server writes them).
struct VacationAccount {
    QString text;
    QString wert;

    friend bool operator==(const VacationAccount &, const VacationAccount &) = default;
};

// Splits the payload of getUrlaub: fields each ended by ";", two to an account (name, value).
// The name's "\u00" escapes are decoded; the value is kept as received, "." when empty. A
// last account without its value's ";" is kept with "."; text after the last ";" is no field.
// At most `limit` accounts are kept; the rest is only counted in `cut`.
[[nodiscard]] QList<VacationAccount> ParseVacationReply(const QString &payload,
    ReplyCut *cut = nullptr, qsizetype limit = RecordLimit::VacationAccounts);

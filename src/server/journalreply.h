#pragma once

#include "server/replyparsing.h"

#include <QList>
#include <QString>

// One booking of the journal as the server sent it: the stamp "yyyymmddhhnn" as received and
// three display texts, "." where the server sent none.
struct JournalBooking {
    QString zeit;
    QString art;
    QString stat;
    QString kostSt;

    friend bool operator==(const JournalBooking &, const JournalBooking &) = default;
};

// Splits the payload of getZeitBuch: bookings each ended by ";", inside a booking the stamp,
// kind, status and cost centre separated by ",". The cost centre is all that follows the
// third ",", so it may hold commas itself; a booking with fewer fields has empty ones at
// the end ("stamp,Kommt,OK" is kind Kommt, no status, cost centre OK). Text after the last
// ";" is no booking.
//
// A booking is kept only when its stamp is twelve digits that make a date and a time of
// day: the journal shows a booking on the day and at the hour and minute its stamp spells,
// so a stamp of any other shape would be stored and never shown. The texts are kept as
// received (not unescaped); an empty one becomes ".".
//
// At most `limit` bookings are kept (and as many skipped); what follows is only counted in
// `cut`.
[[nodiscard]] QList<JournalBooking> ParseJournalReply(
    const QString &payload, ReplyCut *cut = nullptr, qsizetype limit = RecordLimit::Journal);

// Twelve ASCII digits that ParseStamp reads as a date with a time of day.
[[nodiscard]] bool IsJournalStamp(const QString &stamp);

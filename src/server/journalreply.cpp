/*
 * Turns a getZeitBuch payload into journal bookings. ParseJournalReply walks the ";"-ended
 * bookings with a FieldCursor and drops each whose stamp IsJournalStamp rejects. A RecordBudget
 * counts kept and skipped bookings, stops at the limit and turns the unread rest into the cut.
 */
#include "server/journalreply.h"

#include "server/replyparsing.h"

namespace {

QString orDot(QString text)
{
    return text.isEmpty() ? QStringLiteral(".") : text;
}

} // namespace

bool IsJournalStamp(const QString &stamp)
{
    if (stamp.size() != 12)
        return false;
    for (QChar c : stamp) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // A year 0 gives a time of day without a date: no day to show it on.
    return ParseStamp(QStringLiteral("yyyymmddhhnn"), stamp).days >= 1;
}

QList<JournalBooking> ParseJournalReply(const QString &payload, ReplyCut *cut, qsizetype limit)
{
    QList<JournalBooking> bookings;
    RecordBudget budget(limit);
    FieldCursor reply(payload);
    while (!budget.spent() && reply.hasField(u";")) {
        FieldCursor booking(reply.take(u";"));
        JournalBooking b;
        b.zeit = booking.take(u",");
        if (!IsJournalStamp(b.zeit)) {
            budget.skip();
            continue;
        }
        b.art = orDot(booking.take(u","));
        b.stat = orDot(booking.take(u","));
        b.kostSt = orDot(booking.rest().toString());
        bookings.append(std::move(b));
        budget.keep();
    }
    if (cut)
        *cut = budget.cut(reply.rest().count(u';'));
    return bookings;
}

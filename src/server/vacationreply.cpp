/*
 * Splits a getUrlaub payload into vacation accounts by reading ";"-ended fields in pairs, while a
 * RecordBudget caps how many accounts are kept.
 */
#include "server/vacationreply.h"

#include "server/replyparsing.h"

QList<VacationAccount> ParseVacationReply(const QString &payload, ReplyCut *cut, qsizetype limit)
{
    QList<VacationAccount> accounts;
    RecordBudget budget(limit);
    FieldCursor reply(payload);
    // Once the budget is spent the loop stops, and the fields left over are only counted: with 3
    // ";" left, (3+1)/2 = 2 accounts are reported as cut.
    while (!budget.spent() && reply.hasField(u";")) {
        VacationAccount a;
        a.text = UnescapeReply(reply.take(u";"));
        a.wert = reply.take(u";");
        if (a.wert.isEmpty())
            a.wert = QStringLiteral(".");
        accounts.append(std::move(a));
        budget.keep();
    }
    // Two fields an account; a last one cut short counts too.
    if (cut)
        *cut = budget.cut((reply.rest().count(u';') + 1) / 2);
    return accounts;
}

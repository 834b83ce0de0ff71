#include "server/vacationreply.h"

#include "server/replyparsing.h"

QList<VacationAccount> ParseVacationReply(const QString &payload)
{
    QList<VacationAccount> accounts;
    FieldCursor reply(payload);
    while (reply.hasField(u";")) {
        VacationAccount a;
        a.text = UnescapeReply(reply.take(u";"));
        a.wert = reply.take(u";");
        if (a.wert.isEmpty())
            a.wert = QStringLiteral(".");
        accounts.append(std::move(a));
    }
    return accounts;
}

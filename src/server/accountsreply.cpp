#include "server/accountsreply.h"

#include "server/replyparsing.h"

namespace {

// A value as the grid shows it: nothing to say is ".".
QString accountValue(QString value)
{
    if (value.isEmpty() || value == QLatin1String("00:00"))
        return QStringLiteral(".");
    return value;
}

} // namespace

QList<TimeAccount> ParseAccountsReply(const QString &payload, ReplyCut *cut, qsizetype limit)
{
    QList<TimeAccount> accounts;
    RecordBudget budget(limit);
    FieldCursor reply(payload);
    while (!budget.spent() && reply.hasField(u"_")) {
        TimeAccount a;
        a.konto = UnescapeReply(reply.take(u"_"));
        a.tag = accountValue(reply.take(u"_"));
        a.woche = accountValue(reply.take(u"_"));
        a.abrech = accountValue(reply.take(u"_"));
        a.jahr = accountValue(reply.take(u"_"));
        accounts.append(std::move(a));
        budget.keep();
    }
    // Five fields an account; a last one cut short counts too.
    if (cut)
        *cut = budget.cut((reply.rest().count(u'_') + 4) / 5);
    return accounts;
}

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

QList<TimeAccount> ParseAccountsReply(const QString &payload)
{
    QList<TimeAccount> accounts;
    FieldCursor reply(payload);
    while (reply.hasField(u"_")) {
        TimeAccount a;
        a.konto = UnescapeReply(reply.take(u"_"));
        a.tag = accountValue(reply.take(u"_"));
        a.woche = accountValue(reply.take(u"_"));
        a.abrech = accountValue(reply.take(u"_"));
        a.jahr = accountValue(reply.take(u"_"));
        accounts.append(std::move(a));
    }
    return accounts;
}

#include "server/servertime.h"

#include "base/clock.h"
#include "base/log.h"
#include "server/replyparsing.h"
#include "server/serverlink.h"

ServerTime::ServerTime(ServerLink &link, Clock &clock, Log &log)
    : m_link(link), m_clock(clock), m_log(log)
{
}

bool ServerTime::isPlausible(DayTime t) const
{
    const QDate today = m_clock.now().date();
    const DayTime first = DayTime::fromDate(today.addDays(-PlausibleDays));
    const DayTime last = DayTime::fromDate(today.addDays(PlausibleDays));
    return t >= first && t <= last;
}

QCoro::Task<ServerTime::TimeResult> ServerTime::getServertime()
{
    DayTime result;
    const ServerLink::Result r = co_await m_link.call(QString::fromLatin1(ServerFunction::GetTime));
    if (r.gone())
        co_return TimeResult{DayTime(), true, true};
    if (r.ok())
        result = ParseStamp(QStringLiteral("yyyymmddhhnn"), r.reply);
    // Offline, no answer, an unreadable stamp (-1), a time of day without a date, or a
    // server clock far off: the punch takes the device's time.
    const bool usePhone = !isPlausible(result);
    if (usePhone)
        result = DayTime::fromDateTime(m_clock.now());
    co_return TimeResult{result, usePhone};
}

QCoro::Task<ServerTime::NameResult> ServerTime::getName()
{
    const ServerLink::Result r
        = co_await m_link.call(QString::fromLatin1(ServerFunction::GetName), m_link.kennungArg());
    NameResult result;
    if (r.gone())
        co_return result;
    result.outcome = r.outcome;
    // The name goes into the settings file as one line: a line break in it would add keys.
    if (r.ok())
        result.name = OneLine(UnescapeReply(r.reply), NameMaxLength);
    else
        result.failure = r.detail;
    co_return result;
}

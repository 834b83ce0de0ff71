#include "server/servertime.h"

#include "app/clock.h"
#include "app/log.h"
#include "i18n/translator.h"
#include "server/replyparsing.h"
#include "server/serverlink.h"

ServerTime::ServerTime(ServerLink &link, Clock &clock, Log &log, Translator &translator)
    : m_link(link), m_clock(clock), m_log(log), m_translator(translator)
{
}

bool ServerTime::isPlausible(DayTime t) const
{
    const QDate today = m_clock.now().date();
    const DayTime first = DayTime::fromDate(today.addDays(-PlausibleDays));
    const DayTime last = DayTime::fromDate(today.addDays(PlausibleDays));
    return t >= first && t <= last;
}

DayTime ServerTime::getServertime(bool *phoneTime)
{
    DayTime result;
    const ServerLink::Result r = m_link.call(QString::fromLatin1(ServerFunction::GetTime));
    if (r.ok())
        result = ParseStamp(QStringLiteral("yyyymmddhhnn"), r.reply);
    // Offline, no answer, an unreadable stamp (-1), a time of day without a date, or a
    // server clock far off: the punch takes the device's time.
    const bool usePhone = !isPlausible(result);
    if (usePhone)
        result = DayTime::fromDateTime(m_clock.now());
    if (phoneTime)
        *phoneTime = usePhone;
    return result;
}

std::optional<QString> ServerTime::getName()
{
    const ServerLink::Result r =
            m_link.call(QString::fromLatin1(ServerFunction::GetName), m_link.kennungArg());
    switch (r.status) {
    case ServerLink::Status::Offline:
        m_log.MemoAdd(m_translator.getSprache(QStringLiteral("kein Internet")));
        return std::nullopt;
    case ServerLink::Status::Busy:
        return std::nullopt;
    case ServerLink::Status::Ok:
    case ServerLink::Status::Failed:
        break;
    }
    // The name goes into the settings file as one line: a line break in it would add keys.
    return OneLine(UnescapeReply(r.reply), NameMaxLength);
}

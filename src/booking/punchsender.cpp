#include "booking/punchsender.h"

#include "server/serverlink.h"
#include "store/punchqueue.h"

#include <QLocale>

PunchSender::PunchSender(ServerLink &link, PunchQueue &queue, PunchNotices &notices)
    : m_link(link), m_queue(queue), m_notices(notices)
{
}

void PunchSender::tell(
    PunchNotice::Kind kind, bool quiet, const Buchrec &punch, const QString &error)
{
    PunchNotice n;
    n.kind = kind;
    n.punch = punch;
    n.error = error;
    m_notices.notice(n, quiet);
}

QString PunchSender::savePunchArguments(const QString &kennungArg, const Buchrec &p)
{
    const QStringList fields{kennungArg, QStringLiteral("0"), p.Zeit.stamp(),
        QString::number(p.Art), QString::number(p.Stat), QString::number(p.KostSt),
        FormatCoord(p.Lon), FormatCoord(p.Lat)};
    return fields.join(QLatin1Char('_')) + QLatin1Char('_');
}

QString PunchSender::logTimeText(DayTime t)
{
    const QLocale locale;
    const QDateTime dt = t.toDateTime();
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    if (dt.time() != QTime(0, 0)) {
        // The long time format without the time zone name.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(dt.time(), format.trimmed());
    }
    return text;
}

QString PunchSender::localCoord(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 5);
}

bool PunchSender::linkBusy() const
{
    return m_link.isBusy();
}

PunchSender::Result PunchSender::SendPunch(Buchrec punch, bool offlineAllowed)
{
    return send(punch, offlineAllowed, false, true);
}

PunchSender::Result PunchSender::sendStored(const Buchrec &punch, bool quiet)
{
    return send(punch, false, quiet, false);
}

PunchSender::Result PunchSender::send(
    const Buchrec &punch, bool offlineAllowed, bool quiet, bool wordRejection)
{
    using Kind = PunchNotice::Kind;
    tell(Kind::Sending, quiet);
    if (!punch.Zeit.isValid()) {
        tell(Kind::InvalidTime, quiet);
        return NotSent;
    }

    const ServerLink::Result r = m_link.call(QString::fromLatin1(ServerFunction::SavePunch),
        savePunchArguments(m_link.kennungArg(), punch));
    if (r.status == ServerLink::Status::Offline)
        tell(Kind::Offline, quiet);
    if (r.ok()) {
        if (r.reply.contains(QLatin1String("ERR_IMSI"))) {
            if (wordRejection)
                tell(Kind::Rejected, quiet);
            return Rejected;
        }
        tell(Kind::Sent, quiet, punch);
        return Sent;
    }

    // Not sent (offline, no answer, refused, or another request under way): keep it.
    if (!offlineAllowed)
        return NotSent;
    return store(punch) ? Stored : NotSent;
}

bool PunchSender::store(const Buchrec &punch)
{
    const SqlResult r = m_queue.insert(
        {punch.Zeit.sqlText(), punch.Art, punch.Stat, punch.KostSt, punch.Lon, punch.Lat});
    if (!r.ok) {
        // Neither sent nor stored: the employee must know, and nothing may say "gebucht!".
        tell(PunchNotice::Kind::StoreFailed, false, punch, r.error);
        return false;
    }
    tell(PunchNotice::Kind::Stored, false, punch);
    return true;
}

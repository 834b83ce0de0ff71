#include "booking/punchsender.h"

#include "base/log.h"
#include "server/serverlink.h"
#include "store/punchqueue.h"

#include <QLocale>

PunchSender::PunchSender(ServerLink &link, PunchQueue &queue, PunchNotices &notices, Log &log)
    : m_link(link), m_queue(queue), m_notices(notices), m_log(log)
{
}

QCoro::Task<> PunchSender::tell(PunchNotice::Kind kind, bool quiet, Buchrec punch, QString error)
{
    PunchNotice n;
    n.kind = kind;
    n.punch = punch;
    n.error = error;
    co_await m_notices.notice(n, quiet);
}

QString PunchSender::savePunchArguments(const QString &kennungArg, const Buchrec &p)
{
    const QStringList fields{kennungArg, QStringLiteral("0"), p.Zeit.stamp(),
        QString::number(kindCode(p.Art)), QString::number(p.Stat), QString::number(p.KostSt),
        FormatCoord(p.Lon), FormatCoord(p.Lat)};
    return fields.join(QLatin1Char('_')) + QLatin1Char('_');
}

QString PunchSender::logTimeText(DayTime t)
{
    const QLocale locale;
    // The wall-clock digits: a time in the device's daylight-saving gap is still written.
    const QDate date = t.date();
    const QTime time = t.time();
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (time != QTime(0, 0)) {
        // The long time format without the time zone name.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(time, format.trimmed());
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

QCoro::Task<PunchSender::Result> PunchSender::SendPunch(Buchrec punch, bool offlineAllowed)
{
    co_return co_await send(punch, offlineAllowed, false, true);
}

QCoro::Task<PunchSender::Result> PunchSender::sendStored(Buchrec punch, bool quiet)
{
    co_return co_await send(punch, false, quiet, false);
}

QCoro::Task<PunchSender::Result> PunchSender::sendWritten(
    Buchrec punch, qint64 lnr, DayTime writtenTime)
{
    co_return co_await send(punch, true, false, true, Written{lnr, writtenTime});
}

void PunchSender::settleTaken(qint64 lnr)
{
    const SqlResult deleted = m_queue.settleTaken(lnr);
    if (deleted.ok)
        return;
    // The server has the punch, the row is still here: this life of the app leaves it alone,
    // the next start sends it once more. A copy on the server is better than a lost punch.
    m_log.MemoAdd(QStringLiteral("error@SendPunch ") + deleted.error);
    m_log.MemoAdd(QStringLiteral("kept@SendPunch %1 nach Neustart erneut gesendet").arg(lnr));
}

QCoro::Task<PunchSender::Result> PunchSender::send(Buchrec punch, bool offlineAllowed, bool quiet,
    bool wordRejection, std::optional<Written> written)
{
    using Kind = PunchNotice::Kind;
    co_await tell(Kind::Sending, quiet);
    if (!punch.Zeit.isValid()) {
        co_await tell(Kind::InvalidTime, quiet);
        co_return NotSent;
    }

    const ServerLink::Result r
        = co_await m_link.call(QString::fromLatin1(ServerFunction::SavePunch),
            savePunchArguments(m_link.kennungArg(), punch));
    if (r.gone())
        co_return NotSent; // a written row waits for the next start
    if (r.ok()) {
        // The server has dealt with the punch: its row goes before anything is shown.
        if (written)
            settleTaken(written->lnr);
        if (r.reply.contains(QLatin1String("ERR_IMSI"))) {
            if (wordRejection)
                co_await tell(Kind::Rejected, quiet);
            co_return Rejected;
        }
        co_await tell(Kind::Sent, quiet, punch);
        co_return Sent;
    }

    // Not sent (offline, no answer, refused, or another request under way): keep it, before
    // any box opens, so an app ended while the box is open has kept the punch.
    SqlResult stored;
    if (written) {
        // Written at the tap: it waits from now on, with the time it was sent with.
        const bool newTime = punch.Zeit.sqlText() != written->time.sqlText();
        stored = m_queue.settleWaiting(
            written->lnr, newTime ? std::optional(punch.Zeit.sqlText()) : std::nullopt);
        if (!stored.ok) {
            // It is on the disk all the same, with the time of its tap.
            m_log.MemoAdd(QStringLiteral("error@SendPunch ") + stored.error);
            punch.Zeit = written->time;
            stored.ok = true;
        }
    } else if (offlineAllowed) {
        stored = m_queue.insert(queueRow(punch));
    }
    if (r.outcome == CallOutcome::Offline)
        co_await tell(Kind::Offline, quiet);
    if (!offlineAllowed)
        co_return NotSent;
    if (!stored.ok) {
        // Neither sent nor stored: the employee must know, and nothing may say "gebucht!".
        co_await tell(Kind::StoreFailed, false, punch, stored.error);
        co_return NotSent;
    }
    co_await tell(Kind::Stored, false, punch);
    co_return Stored;
}

#include "booking/punchroad.h"

#include "base/clock.h"
#include "booking/positiontracker.h"
#include "server/servertime.h"
#include "store/punchqueue.h"

PunchRoad::PunchRoad(PunchQueue &queue, PunchSender &sender, ServerTime &serverTime,
    PositionTracker &position, Clock &clock)
    : m_queue(queue), m_sender(sender), m_serverTime(serverTime), m_position(position),
      m_clock(clock)
{
}

QCoro::Task<PunchSender::Result> PunchRoad::book(Tap tap)
{
    Buchrec punch = tap.punch;
    const bool area = bool(tap.flash);
    if (area) {
        punch.Zeit = DayTime::fromDateTime(m_clock.now());
        const Location here = m_position.location();
        punch.Lon = here.longitude;
        punch.Lat = here.latitude;
    }

    // Written first; a punch without a time goes to the sender, which says so and sends
    // nothing.
    std::optional<qint64> lnr;
    if (punch.Zeit.isValid())
        lnr = m_queue.writeOwned(queueRow(punch));
    const DayTime written = punch.Zeit;

    if (area) {
        // Nothing here may be touched once the window has gone: the services may have gone
        // with it.
        if (!co_await tap.flash())
            co_return PunchSender::NotSent;
        const ServerTime::TimeResult now = co_await m_serverTime.getServertime();
        if (now.gone)
            co_return PunchSender::NotSent;
        // No server time: the punch keeps the time of its tap, which is nearer to when the
        // employee punched than the device's time after the wait.
        if (!now.phoneTime)
            punch.Zeit = now.time;
    }
    if (!lnr)
        co_return co_await m_sender.SendPunch(punch, true);
    co_return co_await m_sender.sendWritten(punch, *lnr, written);
}

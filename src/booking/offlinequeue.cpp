#include "booking/offlinequeue.h"

#include "base/log.h"
#include "booking/buchrec.h"
#include "booking/punchnotices.h"
#include "booking/punchsender.h"
#include "store/punchqueue.h"

#include <QScopeGuard>

namespace {

// The punch of a stored row; an invalid time when ZEIT does not read back.
Buchrec punchOf(const PunchQueue::Row &row)
{
    Buchrec b;
    const QDateTime t = QDateTime::fromString(row.zeit, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    b.Zeit = t.isValid() ? DayTime::fromDateTime(t) : DayTime();
    b.Art = row.art;
    b.Stat = row.stat;
    b.KostSt = row.kostSt;
    b.Lon = row.lon;
    b.Lat = row.lat;
    return b;
}

} // namespace

OfflineQueue::OfflineQueue(
    PunchQueue &queue, PunchSender &sender, PunchNotices &notices, Log &log, QObject *parent)
    : QObject(parent), m_queue(queue), m_sender(sender), m_notices(notices), m_log(log)
{
}

OfflineQueue::Summary OfflineQueue::SendOfflinePunches()
{
    return run(false);
}

OfflineQueue::Summary OfflineQueue::sendQuietly()
{
    return run(true);
}

void OfflineQueue::networkBack()
{
    if (m_running || m_sender.linkBusy())
        return;
    // A count that cannot be read is no reason to wait: the run finds out what is there.
    if (const std::optional<int> waiting = m_queue.count(); waiting && *waiting == 0)
        return;
    (void)sendQuietly();
}

OfflineQueue::Summary OfflineQueue::run(bool quiet)
{
    const auto tell = [&](PunchNotice::Kind kind, const QString &error = {}, int count = 0) {
        PunchNotice n;
        n.kind = kind;
        n.error = error;
        n.count = count;
        m_notices.notice(n, quiet);
    };
    Summary summary;
    if (m_running) {
        m_log.MemoAdd(QStringLiteral("busy@SendOfflinePunches"));
        summary.stopped = true;
        return summary;
    }
    m_running = true;
    const auto done = qScopeGuard([this] {
        m_running = false;
        Q_EMIT runEnded();
    });

    qint64 last = -1;
    for (;;) {
        QString error;
        const std::optional<PunchQueue::Stored> next = m_queue.oldestAfter(last, &error);
        if (!error.isEmpty()) {
            m_log.MemoAdd(QStringLiteral("@timstart"));
            summary.stopped = true;
            return summary;
        }
        if (!next)
            return summary;
        last = next->lnr;
        const Buchrec punch = punchOf(next->row);
        if (!punch.Zeit.isValid()) {
            // Sending it could only fail, and would block every punch behind it.
            m_log.MemoAdd(
                QStringLiteral("skip@SendOfflinePunches %1 %2").arg(next->lnr).arg(next->row.zeit));
            continue;
        }
        const PunchSender::Result result = m_sender.sendStored(punch, quiet);
        if (result == PunchSender::Rejected) {
            tell(PunchNotice::Kind::RunRejected);
            summary.stopped = true;
            return summary;
        }
        if (result != PunchSender::Sent) {
            tell(PunchNotice::Kind::RunNoConnection);
            summary.stopped = true;
            return summary;
        }
        // The server has it: out of the table before anything else can happen.
        const SqlResult removed = m_queue.remove(next->lnr);
        if (!removed.ok) {
            m_log.MemoAdd(QStringLiteral("error@SendOfflinePunches ") + removed.error);
            tell(PunchNotice::Kind::RunDeleteFailed, removed.error);
            summary.stopped = true;
            return summary;
        }
        ++summary.sent;
        tell(PunchNotice::Kind::RunSent, {}, summary.sent);
    }
}

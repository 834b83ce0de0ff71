#include "booking/offlinequeue.h"

#include "base/log.h"
#include "booking/buchrec.h"
#include "booking/punchnotices.h"
#include "booking/punchsender.h"
#include "store/punchqueue.h"

#include <QPointer>
#include <QScopeGuard>

OfflineQueue::OfflineQueue(
    PunchQueue &queue, PunchSender &sender, PunchNotices &notices, Log &log, QObject *parent)
    : QObject(parent), m_queue(queue), m_sender(sender), m_notices(notices), m_log(log)
{
}

QCoro::Task<OfflineQueue::Summary> OfflineQueue::SendOfflinePunches()
{
    co_return co_await run(false);
}

QCoro::Task<OfflineQueue::Summary> OfflineQueue::sendQuietly()
{
    co_return co_await run(true);
}

void OfflineQueue::networkBack()
{
    if (m_running || m_sender.linkBusy())
        return;
    // A count that cannot be read is no reason to wait: the run finds out what is there.
    if (const std::optional<int> waiting = m_queue.count(); waiting && *waiting == 0)
        return;
    (void)sendQuietly(); // runs on by itself; nobody waits for its summary
}

QCoro::Task<OfflineQueue::Summary> OfflineQueue::run(bool quiet)
{
    const auto tell = [this, quiet](PunchNotice::Kind kind, const QString &error = {},
                          int count = 0) -> QCoro::Task<> {
        PunchNotice n;
        n.kind = kind;
        n.error = error;
        n.count = count;
        return m_notices.notice(n, quiet);
    };
    const QPointer<OfflineQueue> self(this);
    Summary summary;
    if (m_running) {
        m_log.MemoAdd(QStringLiteral("busy@SendOfflinePunches"));
        summary.stopped = true;
        co_return summary;
    }
    m_running = true;
    // Ends the run however it ends; not when the queue went away during a wait.
    const auto done = qScopeGuard([this, self] {
        if (!self)
            return;
        m_running = false;
        Q_EMIT runEnded();
    });

    // A sent punch whose row could not be deleted must not go a second time: its delete is
    // tried again first.
    m_queue.retryDeletes();
    // The run sends the rows that wait as it starts. A row still owned by its tap, and one
    // that starts waiting during the run, is left for the next trigger.
    QString error;
    const std::optional<qint64> upTo = m_queue.lastLnr(&error);
    if (!upTo) {
        m_log.MemoAdd(QStringLiteral("@timstart"));
        summary.stopped = true;
        co_return summary;
    }
    const QSet<qint64> passOver = m_queue.ownedNow();
    qint64 last = -1;
    for (;;) {
        const std::optional<PunchQueue::Stored> next
            = m_queue.oldestAfter(last, &error, *upTo, passOver);
        if (!error.isEmpty()) {
            m_log.MemoAdd(QStringLiteral("@timstart"));
            summary.stopped = true;
            co_return summary;
        }
        if (!next)
            co_return summary;
        last = next->lnr;
        const Buchrec punch = punchOf(next->row);
        if (!punch.Zeit.isValid()) {
            // Sending it could only fail, and would block every punch behind it.
            m_log.MemoAdd(
                QStringLiteral("skip@SendOfflinePunches %1 %2").arg(next->lnr).arg(next->row.zeit));
            continue;
        }
        const PunchSender::Result result = co_await m_sender.sendStored(punch, quiet);
        if (!self)
            co_return summary;
        if (result == PunchSender::Rejected) {
            co_await tell(PunchNotice::Kind::RunRejected);
            summary.stopped = true;
            co_return summary;
        }
        if (result != PunchSender::Sent) {
            co_await tell(PunchNotice::Kind::RunNoConnection);
            summary.stopped = true;
            co_return summary;
        }
        // The server has it: out of the table before anything else can happen.
        const SqlResult removed = m_queue.remove(next->lnr);
        if (!removed.ok) {
            m_log.MemoAdd(QStringLiteral("error@SendOfflinePunches ") + removed.error);
            co_await tell(PunchNotice::Kind::RunDeleteFailed, removed.error);
            summary.stopped = true;
            co_return summary;
        }
        ++summary.sent;
        co_await tell(PunchNotice::Kind::RunSent, {}, summary.sent);
        if (!self) // the count box was still open when the app ended
            co_return summary;
    }
}

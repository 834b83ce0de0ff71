#include "booking/offlinequeue.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "base/logdialogs.h"
#include "booking/buchrec.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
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

OfflineQueue::OfflineQueue(PunchQueue &queue, PunchSender &sender, Translator &translator,
                           Dialogs &dialogs, Log &log, QObject *parent)
    : QObject(parent),
      m_queue(queue),
      m_sender(sender),
      m_translator(translator),
      m_dialogs(dialogs),
      m_log(log)
{
}

OfflineQueue::Summary OfflineQueue::SendOfflinePunches()
{
    return run(m_dialogs);
}

OfflineQueue::Summary OfflineQueue::sendQuietly()
{
    LogDialogs toLog(m_log);
    return run(toLog);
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

OfflineQueue::Summary OfflineQueue::run(Dialogs &messages)
{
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
            m_log.MemoAdd(QStringLiteral("skip@SendOfflinePunches %1 %2").arg(next->lnr).arg(next->row.zeit));
            continue;
        }
        const PunchSender::Result result = m_sender.sendStored(punch, messages);
        if (result == PunchSender::Rejected) {
            messages.showMessage(m_translator.getSprache(QStringLiteral("Kennung nicht im Personalstamm")));
            summary.stopped = true;
            return summary;
        }
        if (result != PunchSender::Sent) {
            messages.showMessage(m_translator.getSprache(QStringLiteral("Keine Verbindung ..")));
            summary.stopped = true;
            return summary;
        }
        // The server has it: out of the table before anything else can happen.
        const SqlResult removed = m_queue.remove(next->lnr);
        if (!removed.ok) {
            const QString text = m_translator.getSprache(QStringLiteral("Buchung konnte nicht gelöscht werden"));
            m_log.MemoAdd(QStringLiteral("error@SendOfflinePunches ") + removed.error);
            messages.showMessage(text + QLatin1Char('\n') + removed.error);
            summary.stopped = true;
            return summary;
        }
        ++summary.sent;
        messages.showMessage(QString::number(summary.sent) + QLatin1Char(' ')
                             + m_translator.getSprache(QStringLiteral("Buchung(en) gesendet")));
    }
}

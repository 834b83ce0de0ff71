#pragma once

#include <QCoroTask>
#include <QObject>

class Log;
class PunchNotices;
class PunchQueue;
class PunchSender;

// Sends the punches that wait in the offline table, oldest first, each once per run.
//
// A punch leaves the table as soon as the server's answer that it took it has been read,
// before anything is shown: a tap or a crash while the count message is open cannot send it
// twice. A run stops at the first punch that cannot be sent ("Keine Verbindung .."), at a
// punch whose identifier the server rejects (kept: the identifier is the one of the settings
// now, not the punch's, so a mistyped identifier must not delete every waiting punch), and at
// a database failure ("@timstart"). A row whose time does not read back is kept, logged and
// passed over. One run at a time: a trigger during a run is logged as "busy@SendOfflinePunches"
// and does nothing. A run sends the rows that wait as it starts, oldest first, reading one at
// a time: a row owned by a tap on its way is passed over, and a row that starts waiting during
// the run is left for the next trigger.
//
// If the server took a punch but its answer was lost, the punch is sent again by a later run
// and the server has it twice: a duplicate the employee can see is better than a lost punch.
class OfflineQueue : public QObject {
    Q_OBJECT
public:
    OfflineQueue(PunchQueue &queue, PunchSender &sender, PunchNotices &notices, Log &log,
        QObject *parent = nullptr);

    [[nodiscard]] bool isRunning() const { return m_running; }

    // What a run did.
    struct Summary {
        int sent = 0;
        bool stopped = false; // ended before the table was through
    };

public Q_SLOTS:
    // A run whose messages are shown in boxes. Awaited: each count box is closed before the
    // next punch is sent.
    QCoro::Task<Summary> SendOfflinePunches();
    // A run nobody asked for at that moment: every message goes to the log only.
    QCoro::Task<Summary> sendQuietly();
    // The network is back: one quiet run when punches wait and nothing else is under way.
    void networkBack();

Q_SIGNALS:
    // A run is over, however it ended: what shows the waiting count reads it again.
    void runEnded();

private:
    QCoro::Task<Summary> run(bool quiet);

    PunchQueue &m_queue;
    PunchSender &m_sender;
    PunchNotices &m_notices;
    Log &m_log;
    bool m_running = false;
};

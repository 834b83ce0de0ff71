#pragma once

#include "booking/buchrec.h"
#include "booking/punchnotices.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class Log;
class PunchNotices;
class PunchQueue;
class ServerLink;

// Brings a punch to the server, or into the offline table when the server cannot take it. It
// reports each step to `notices` as it happens; it words nothing itself.
class PunchSender {
public:
    PunchSender(ServerLink &link, PunchQueue &queue, PunchNotices &notices, Log &log);

    enum Result {
        Rejected = 0, // the server does not know the identifier: dropped
        NotSent = 1, // neither sent nor stored
        Stored = 2, // waits in VYAPPBUCH
        Sent = 3, // the server took it
    };

    // Whether another server request is being awaited (a punch now would be refused).
    [[nodiscard]] bool linkBusy() const;

    // Sends one punch; when that fails and offlineAllowed, stores it for later.
    // Awaited: it ends when the punch is sent, stored or refused and its notices are through.
    // Deleted during the wait (the app tears down), it ends with NotSent and touches nothing.
    QCoro::Task<Result> SendPunch(Buchrec punch, bool offlineAllowed);
    // Sends a punch that its tap wrote to the offline table first (row `lnr`, owned by the
    // tap), and settles the row by the outcome before any notice is awaited: deleted when the
    // server took the punch or refused its identifier, released to wait otherwise, then with
    // the time the punch was sent with when that is not `writtenTime` (the server's time in
    // place of the tap's). Never NotSent for a punch that was written, but when the link went
    // away during the wait: the row is then left as it is, and waits for the next start.
    QCoro::Task<Result> sendWritten(Buchrec punch, qint64 lnr, DayTime writtenTime);
    // Sends a punch that waited in the offline table: never stored again, and a rejected
    // identifier is only reported (the queue words it). `quiet`: its notices open no box.
    QCoro::Task<Result> sendStored(Buchrec punch, bool quiet);

    // "SavePunch/" arguments: identifier, 0, time, kind, status, cost centre, lon, lat,
    // each followed by "_".
    [[nodiscard]] static QString savePunchArguments(const QString &kennungArg, const Buchrec &p);
    // The punch time as the log shows it: the device's short date, a blank, its long time
    // (no time at exactly midnight).
    [[nodiscard]] static QString logTimeText(DayTime t);
    // A coordinate with five decimals and the device's decimal separator.
    [[nodiscard]] static QString localCoord(double value);

private:
    // The row a tap wrote for the punch, with the time it was written with.
    struct Written {
        qint64 lnr = 0;
        DayTime time;
    };
    QCoro::Task<Result> send(Buchrec punch, bool offlineAllowed, bool quiet, bool wordRejection,
        std::optional<Written> written = std::nullopt);
    // The server has the punch of a written row: the row goes. A failed delete keeps it from
    // this life's runs, and the log says it may reach the server twice.
    void settleTaken(qint64 lnr);
    QCoro::Task<> tell(PunchNotice::Kind kind, bool quiet, Buchrec punch = {}, QString error = {});

    ServerLink &m_link;
    PunchQueue &m_queue;
    PunchNotices &m_notices;
    Log &m_log;
};

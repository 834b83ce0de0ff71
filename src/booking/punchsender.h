#pragma once

#include "booking/buchrec.h"

#include <QString>

class PunchQueue;
class Dialogs;
class Log;
class ServerLink;
class Translator;

// Brings a punch to the server, or into the offline table when the server cannot take it.
class PunchSender
{
public:
    PunchSender(ServerLink &link, PunchQueue &queue, Translator &translator, Dialogs &dialogs,
                Log &log);

    enum Result {
        Rejected = 0,  // the server does not know the identifier: dropped
        NotSent = 1,   // neither sent nor stored
        Stored = 2,    // waits in VYAPPBUCH
        Sent = 3,      // the server took it
    };

    // Whether another server request is being awaited (a punch now would be refused).
    [[nodiscard]] bool linkBusy() const;

    // Sends one punch; when that fails and offlineAllowed, stores it for later.
    Result SendPunch(Buchrec punch, bool offlineAllowed);
    // Sends a punch that waited in the offline table: never stored again, its messages go to
    // `messages`, and a rejected identifier is only reported (the caller words it).
    Result sendStored(const Buchrec &punch, Dialogs &messages);

    // "SavePunch/" arguments: identifier, 0, time, kind, status, cost centre, lon, lat,
    // each followed by "_".
    [[nodiscard]] static QString savePunchArguments(const QString &kennungArg, const Buchrec &p);
    // The punch time as the log shows it: the device's short date, a blank, its long time
    // (no time at exactly midnight).
    [[nodiscard]] static QString logTimeText(DayTime t);
    // A coordinate with five decimals and the device's decimal separator.
    [[nodiscard]] static QString localCoord(double value);

private:
    Result send(const Buchrec &punch, bool offlineAllowed, Dialogs &messages, bool wordRejection);
    bool store(const Buchrec &punch);

    ServerLink &m_link;
    PunchQueue &m_queue;
    Translator &m_translator;
    Dialogs &m_dialogs;
    Log &m_log;
};

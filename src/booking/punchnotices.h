#pragma once

#include "booking/buchrec.h"

#include <QCoroTask>
#include <QString>

// What happens to a punch on its way, as the sender and the offline queue report it, each at
// the moment it happens (so the count box of a sent punch comes before the next send). The
// window side words it: the texts, the message boxes and the translated log lines. The tagged
// log lines ("busy@…", "skip@…", "error@…") are the core's own.
struct PunchNotice {
    enum class Kind {
        Sending, // a send starts
        InvalidTime, // the punch has no valid time: nothing sent
        Offline, // the device has no network: nothing sent
        Rejected, // the server does not know the identifier: the punch is dropped
        Sent, // the server took it
        Stored, // it waits in the offline table
        StoreFailed, // neither sent nor stored (error)
        RunRejected, // a run stopped at a rejected identifier
        RunNoConnection, // a run stopped at a punch the server did not take
        RunDeleteFailed, // a run stopped: a sent punch could not leave the table (error)
        RunSent, // a run sent one more punch (count: how many so far)
    };
    Kind kind = Kind::Sending;
    Buchrec punch; // Sent, Stored
    QString error; // StoreFailed, RunDeleteFailed
    int count = 0; // RunSent
};

class PunchNotices {
public:
    virtual ~PunchNotices() = default;
    // `quiet`: nobody asked at this moment (the network came back), so nothing may open a box.
    // Awaited: the sender goes on when a box the notice opened is closed.
    virtual QCoro::Task<> notice(PunchNotice notice, bool quiet) = 0;
};

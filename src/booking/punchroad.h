#pragma once

#include "booking/buchrec.h"
#include "booking/punchsender.h"

#include <QCoroTask>
#include <functional>

class Clock;
class PositionTracker;
class PunchQueue;
class ServerTime;

// The one road of a tapped punch, for the first tab's booking area, the project tab's area and
// the correction.
//
// The punch is written to the offline table first, in one commit, before the flash and before
// any request: from the tap on, whatever ends the app (the end button, a closed window, a
// signal, a kill, a crash, a power cut) leaves the punch on the disk, and the next start sends
// it. Its row belongs to the tap until the punch settles (see PunchQueue). Then the road the
// areas always took: the flash, the server's time (the areas), SavePunch, and the outcome
// settles the row: deleted when the server took the punch or refused its identifier, released
// to wait otherwise, with the server's time when it was had.
//
// A punch without a valid time is not written and not sent. When the write fails (a locked or
// full database) the punch goes the old way: sent, or stored at its outcome, or the message
// that it could not be stored.
class PunchRoad {
public:
    PunchRoad(PunchQueue &queue, PunchSender &sender, ServerTime &serverTime,
        PositionTracker &position, Clock &clock);

    struct Tap {
        // The punch as composed: kind, status and cost centre (the correction also its time,
        // and -1/-1 as its position).
        Buchrec punch;
        // A booking area: the tap's device time and position go into the row, the area
        // flashes, and the punch is sent with the server's time when it can be had (else with
        // the tap's). The flash answers whether its area is still there; when it is not, the
        // window is going and the road stops, touching nothing: the row waits for the next
        // start. Empty for the correction, which is sent as composed.
        std::function<QCoro::Task<bool>()> flash;
    };

    // Awaited until the punch is settled and its notices are through. NotSent when the window
    // or the link went away on the way (the written row then waits for the next start).
    QCoro::Task<PunchSender::Result> book(Tap tap);

private:
    PunchQueue &m_queue;
    PunchSender &m_sender;
    ServerTime &m_serverTime;
    PositionTracker &m_position;
    Clock &m_clock;
};

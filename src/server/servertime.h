#pragma once

#include "base/daytime.h"
#include "server/serverlink.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class Clock;
class Log;

// The server's clock for punches, and the employee's name for the identifier.
class ServerTime {
public:
    ServerTime(ServerLink &link, Clock &clock, Log &log);

    static constexpr int PlausibleDays = 1000;

    // The server's time, or the device's when the server cannot tell it or tells one more
    // than 1000 days away from today; phoneTime says which clock answered.
    struct TimeResult {
        DayTime time;
        bool phoneTime = false;
        // The link went away during the wait (the app is tearing down): no time at all.
        bool gone = false;
    };
    QCoro::Task<TimeResult> getServertime();

    // The name the server holds for the identifier, unescaped and made one line, with how the
    // request went. Only a reply with "OK_" gives a name: a time-out or a refusal is no name.
    struct NameResult {
        CallOutcome outcome = CallOutcome::Gone;
        QString name; // Ok: the name; otherwise empty
        // A failed call: the log's first line for it ("Timeout..." or the server's refusal).
        QString failure;
    };
    QCoro::Task<NameResult> getName();

    // Is the time inside the window today-1000 .. today+1000 (00:00, both ends included)?
    [[nodiscard]] bool isPlausible(DayTime t) const;

private:
    ServerLink &m_link;
    Clock &m_clock;
    Log &m_log;
};

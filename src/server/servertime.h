#pragma once

#include "server/daytime.h"

#include <QString>

#include <optional>

class Clock;
class Log;
class ServerLink;
class Translator;

// The server's clock for punches, and the employee's name for the identifier.
class ServerTime
{
public:
    ServerTime(ServerLink &link, Clock &clock, Log &log, Translator &translator);

    static constexpr int PlausibleDays = 1000;

    // The server's time, or the device's when the server cannot tell it or tells one more
    // than 1000 days away from today; phoneTime says which clock answered.
    [[nodiscard]] DayTime getServertime(bool *phoneTime = nullptr);

    // The name the server holds for the identifier, unescaped; whatever the request layer
    // left when it failed ("Timeout...", the server's reply). Control characters become
    // blanks and at most NameMaxLength characters are kept. Nothing when offline or when
    // another request is under way: the name label then stays as it is.
    [[nodiscard]] std::optional<QString> getName();

    // Is the time inside the window today-1000 .. today+1000 (00:00, both ends included)?
    [[nodiscard]] bool isPlausible(DayTime t) const;

private:
    ServerLink &m_link;
    Clock &m_clock;
    Log &m_log;
    Translator &m_translator;
};

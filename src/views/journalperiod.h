#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

// The days of the booking journal: which days one refresh fetches, which days a period
// shows, how the step buttons move the reference day, and how a day and a time are written
// in the grid. Plain functions of dates and a locale.
namespace JournalPeriod {

// The three period buttons; the value is the button's tag.
enum class Mode { Day = 0, Week = 1, Month = 2 };

// A tag other than 1 (week) or 2 (month) is the day.
[[nodiscard]] Mode modeFromTag(int tag);

// From first to last, both included.
struct DayRange {
    QDate first;
    QDate last;
    friend bool operator==(const DayRange &, const DayRange &) = default;
};

// What one refresh asks for, whatever period is shown: from the first day of the month two
// months back to the day after the last day of the current month moved one month on (its day
// number kept, or the month's last day when the month is shorter). 20 May 2024 gives
// 1 March to 1 July 2024; 10 February 2024 gives 1 December 2023 to 30 March 2024.
[[nodiscard]] DayRange fetchWindow(QDate today);

// The arguments of getZeitBuch: identifier, first and last day ("yyyymmdd"), each ended by
// "_". The identifier is passed as the caller prepared it for the path.
[[nodiscard]] QString fetchArguments(const QString &kennungArg, DayRange window);

// The days shown for a reference day: the day itself; Monday to Sunday of its week; the
// first to the last of its month.
[[nodiscard]] DayRange periodDays(QDate reference, Mode mode);

// The longest period shown: a month.
inline constexpr int MaxPeriodDays = 31;

// The days of a range in order, at most MaxPeriodDays of them; none when either end is not a
// valid date or the range runs backwards. Whatever the dates hold, a walk over them ends.
[[nodiscard]] QList<QDate> daysOf(DayRange range);

// The reference day one period back (direction -1) or on (+1). A month keeps the day number
// or, when the target month is shorter, takes its last day: 31 March 2024 back is
// 29 February 2024.
[[nodiscard]] QDate step(QDate reference, Mode mode, int direction);

// "yyyymmddhhnn" of midnight at the start of the day: the bound a day's bookings start at.
[[nodiscard]] QString dayStartStamp(QDate day);

// The day column of a journal row: short weekday name, day and month ("Mo. 20.05").
[[nodiscard]] QString dayLabel(QDate day, const QLocale &locale);

} // namespace JournalPeriod

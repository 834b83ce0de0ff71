/*
 * Turns a reference day and a period mode into the days a refresh fetches, the days the grid shows
 * and the next reference day, and writes days as the strings the server, the cache and the grid
 * use. Every function is pure: the caller keeps the reference day and the mode, and feeds each
 * result back in.
 */
#include "views/journalperiod.h"

namespace JournalPeriod {

Mode modeFromTag(int tag)
{
    // Tag 0 and any unknown tag, such as 3 or -1, fall to the day.
    switch (tag) {
    case 1:
        return Mode::Week;
    case 2:
        return Mode::Month;
    default:
        return Mode::Day;
    }
}

DayRange fetchWindow(QDate today)
{
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate monthEnd = monthStart.addDays(today.daysInMonth() - 1);
    // A month start moved back keeps day 1, and the month end moved on is clamped. 15 January 2024
    // gives 1 November 2023 and 31 January, which moves on to 29 February; adding one day ends the
    // window on 1 March 2024.
    return {monthStart.addMonths(-2), monthEnd.addMonths(1).addDays(1)};
}

QString fetchArguments(const QString &kennungArg, DayRange window)
{
    const QString pattern = QStringLiteral("yyyyMMdd");
    // A window from 1 March to 1 July 2024 appends "_20240301_20240701_" to the identifier.
    return kennungArg + QLatin1Char('_') + window.first.toString(pattern) + QLatin1Char('_')
        + window.last.toString(pattern) + QLatin1Char('_');
}

DayRange periodDays(QDate reference, Mode mode)
{
    switch (mode) {
    case Mode::Week: {
        // Qt numbers the weekdays 1 (Monday) to 7 (Sunday), so a Wednesday moves back 2 days and a
        // Sunday moves back 6.
        const QDate monday = reference.addDays(1 - reference.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case Mode::Month: {
        const QDate first(reference.year(), reference.month(), 1);
        return {first, first.addDays(reference.daysInMonth() - 1)};
    }
    case Mode::Day:
        break;
    }
    return {reference, reference};
}

QList<QDate> daysOf(DayRange range)
{
    QList<QDate> days;
    if (!range.first.isValid() || !range.last.isValid())
        return days;
    // The cap and the validity check end the walk even on a range that is too long or that runs
    // off the calendar. A first day after the last adds nothing.
    for (QDate day = range.first; day.isValid() && day <= range.last && days.size() < MaxPeriodDays;
         day = day.addDays(1))
        days.append(day);
    return days;
}

QDate step(QDate reference, Mode mode, int direction)
{
    // Any negative direction steps back, and zero or any positive direction steps on.
    const int d = direction < 0 ? -1 : 1;
    switch (mode) {
    case Mode::Week:
        return reference.addDays(7 * d);
    case Mode::Month:
        return reference.addMonths(d); // clamps to the target month's last day
    case Mode::Day:
        break;
    }
    return reference.addDays(d);
}

QString dayStartStamp(QDate day)
{
    // For example, 20 May 2024 gives "202405200000".
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
}

QString dayLabel(QDate day, const QLocale &locale)
{
    // The weekday name comes from the locale, and the day and month always come as "dd.MM".
    return locale.dayName(day.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
        + day.toString(QStringLiteral("dd.MM"));
}

} // namespace JournalPeriod

/*
 * Converts Qt dates and times to a day count since 30 December 1899 and back. Every reading
 * (date(), time(), toDateTime(), format()) goes through parts(), which splits the count into a
 * Julian day offset and a millisecond time of day, so all of them round the same way. fromSqlText
 * reads the date and the time apart and builds the value through fromDate.
 */
#include "base/daytime.h"

#include <cmath>

namespace {
// Milliseconds in a day (86 400 000); a time of day is its milliseconds divided by this.
constexpr qint64 MsecsPerDay = 24LL * 60 * 60 * 1000;

// Julian day number of the epoch, computed once; every whole-day part is an offset from it.
qint64 epochJulianDay()
{
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}
} // namespace

DayTime DayTime::fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return DayTime();
    // The value counts local wall-clock digits, so a QDateTime of any zone is shifted to local
    // time before its digits are taken.
    const QDateTime local = dt.toLocalTime();
    return fromDate(local.date(), local.time());
}

DayTime DayTime::fromDate(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return DayTime();
    // Example: 1 January 1900 at 12:00 gives a whole part of 2 and 43 200 000 ms, so 2.5; an
    // invalid time counts as midnight.
    const qint64 whole = date.toJulianDay() - epochJulianDay();
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return DayTime(double(whole) + double(ms) / double(MsecsPerDay));
}

DayTime DayTime::fromTime(const QTime &time)
{
    if (!time.isValid())
        return DayTime();
    return DayTime(double(time.msecsSinceStartOfDay()) / double(MsecsPerDay));
}

DayTime DayTime::fromSqlText(const QString &text)
{
    // Date and time are read apart: as one local QDateTime, a time in the daylight-saving
    // gap would not read back at all.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return DayTime();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return DayTime();
    const DayTime t = fromDate(date, time);
    // A date on or before the epoch gives 0 or less, and one after 9999 reaches EndDays; both fail
    // isValid and read as not set.
    return t.isValid() ? t : DayTime();
}

DayTime::Parts DayTime::parts() const
{
    if (!isValid())
        return {};
    // floor keeps the day, and llround of the fraction to whole milliseconds lets a value stored
    // slightly below 12:30 still read as 12:30.
    double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * double(MsecsPerDay));
    if (ms >= MsecsPerDay) { // 23:59:59.9996 rounds into the next day
        whole += 1;
        ms -= MsecsPerDay;
    }
    return {QDate::fromJulianDay(epochJulianDay() + qint64(whole)),
        QTime::fromMSecsSinceStartOfDay(int(ms))};
}

QDate DayTime::date() const
{
    return parts().date;
}

QTime DayTime::time() const
{
    return parts().time;
}

QDateTime DayTime::toDateTime() const
{
    const Parts p = parts();
    if (!p.date.isValid())
        return {};
    return QDateTime(p.date, p.time);
}

QString DayTime::format(const QString &qtPattern, const QLocale &locale) const
{
    const Parts p = parts();
    if (!p.date.isValid())
        return {};
    // In UTC every date and time exists once, so the digits come out as they are.
    return locale.toString(QDateTime(p.date, p.time, Qt::UTC), qtPattern);
}

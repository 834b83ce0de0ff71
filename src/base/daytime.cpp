#include "base/daytime.h"

#include <cmath>

namespace {
constexpr qint64 MsecsPerDay = 24LL * 60 * 60 * 1000;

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
    const QDateTime local = dt.toLocalTime();
    return fromDate(local.date(), local.time());
}

DayTime DayTime::fromDate(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return DayTime();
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

QDateTime DayTime::toDateTime() const
{
    if (!(days > 0) || !std::isfinite(days))
        return {};
    double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * double(MsecsPerDay));
    if (ms >= MsecsPerDay) { // 23:59:59.9996 rounds into the next day
        whole += 1;
        ms -= MsecsPerDay;
    }
    const QDate date = QDate::fromJulianDay(epochJulianDay() + qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString DayTime::format(const QString &qtPattern, const QLocale &locale) const
{
    const QDateTime dt = toDateTime();
    if (!dt.isValid())
        return {};
    return locale.toString(dt, qtPattern);
}

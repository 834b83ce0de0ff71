#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <compare>

// A point in time as the whole system counts it: days since 30 December 1899, with the time
// of day as the fraction, in local time. 0 means "not set"; ParseStamp gives -1 for a text
// that holds no valid date. A value between 0 and 1 is a time of day without a date.
//
// A double holds a day count of today with a resolution far below a microsecond, so a
// conversion from a QDateTime and back is exact to the millisecond; toDateTime() rounds to
// the millisecond so that 12:30 never comes back as 12:29:59.999.
struct DayTime {
    double days = 0;

    constexpr DayTime() = default;
    constexpr explicit DayTime(double d) : days(d) { }

    [[nodiscard]] static DayTime fromDateTime(const QDateTime &dt);
    [[nodiscard]] static DayTime fromDate(const QDate &date, const QTime &time = QTime(0, 0));
    // A time of day without a date (a value below 1).
    [[nodiscard]] static DayTime fromTime(const QTime &time);
    [[nodiscard]] static constexpr DayTime invalid() { return DayTime(-1); }

    // Local time, rounded to the millisecond. A time of day without a date comes back on
    // 30 December 1899. A value of 0 or below (not set, invalid) gives an invalid QDateTime.
    [[nodiscard]] QDateTime toDateTime() const;
    [[nodiscard]] QDate date() const { return toDateTime().date(); }
    [[nodiscard]] QTime time() const { return toDateTime().time(); }

    [[nodiscard]] constexpr bool isSet() const { return days != 0; }
    [[nodiscard]] constexpr bool isValid() const { return days > 0; }

    // "yyyymmddhhnn": the 12 digits of a server time stamp.
    [[nodiscard]] QString stamp() const { return format(QStringLiteral("yyyyMMddHHmm")); }
    // "yyyy-mm-dd hh:nn:ss": the text the local tables store and sort.
    [[nodiscard]] QString sqlText() const { return format(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    // A QDateTime pattern ("dd.MM.", "HH:mm"); an empty text when the value is not valid.
    [[nodiscard]] QString format(
        const QString &qtPattern, const QLocale &locale = QLocale::c()) const;

    friend constexpr bool operator==(DayTime a, DayTime b) { return a.days == b.days; }
    friend constexpr std::partial_ordering operator<=>(DayTime a, DayTime b)
    {
        return a.days <=> b.days;
    }
};

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <compare>

// A point in time as the whole system counts it: days since 30 December 1899, with the time
// of day as the fraction, in local time. 0 means "not set"; ParseStamp gives -1 for a text
// that holds no valid date. A value between 0 and 1 is a time of day without a date.
//
// The value is a wall-clock reading: the date and time digits the server or the device
// showed, not an instant. A punch's stamps are made, formatted and read back from those
// digits alone, never through the device's time zone: a server time that falls into the
// device's daylight-saving gap (02:30 on the last Sunday of March in Berlin) has no local
// instant, and one in the repeated hour has two, yet both keep their digits.
//
// A double holds a day count of today with a resolution far below a microsecond, so a
// conversion from a QDateTime and back is exact to the millisecond; date(), time() and
// toDateTime() round to the millisecond so that 12:30 never comes back as 12:29:59.999.
struct DayTime {
    double days = 0;

    constexpr DayTime() = default;
    constexpr explicit DayTime(double d) : days(d) { }

    [[nodiscard]] static DayTime fromDateTime(const QDateTime &dt);
    [[nodiscard]] static DayTime fromDate(const QDate &date, const QTime &time = QTime(0, 0));
    // A time of day without a date (a value below 1).
    [[nodiscard]] static DayTime fromTime(const QTime &time);
    [[nodiscard]] static constexpr DayTime invalid() { return DayTime(-1); }

    // "yyyy-mm-dd hh:nn:ss" as the local tables store it, read back digit for digit. A text
    // of another shape, or one that names no real date and time, gives "not set" (0).
    [[nodiscard]] static DayTime fromSqlText(const QString &text);

    // The local-time instant of the value, rounded to the millisecond. A time of day without
    // a date comes back on 30 December 1899. A value of 0 or below (not set, invalid) gives
    // an invalid QDateTime, and so does a time in the device's daylight-saving gap: use
    // date(), time() and format() for a punch's digits.
    [[nodiscard]] QDateTime toDateTime() const;
    // The wall-clock date and time, rounded to the millisecond; invalid when the value is
    // not valid. A time of day without a date is on 30 December 1899.
    [[nodiscard]] QDate date() const;
    [[nodiscard]] QTime time() const;

    // A stamp's year has four digits: the last valid value is 31 December 9999, up to the
    // half millisecond that rounds to 1 January 10000 (day 2958466).
    static constexpr double EndDays = 2958466.0 - 0.5 / (24.0 * 60 * 60 * 1000);

    [[nodiscard]] constexpr bool isSet() const { return days != 0; }
    // A valid value always formats: its stamp() is 12 digits (NaN fails both comparisons).
    [[nodiscard]] constexpr bool isValid() const { return days > 0 && days < EndDays; }

    // "yyyymmddhhnn": the 12 digits of a server time stamp.
    [[nodiscard]] QString stamp() const { return format(QStringLiteral("yyyyMMddHHmm")); }
    // "yyyy-mm-dd hh:nn:ss": the text the local tables store and sort.
    [[nodiscard]] QString sqlText() const { return format(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    // A QDateTime pattern of the wall-clock digits ("dd.MM.", "HH:mm"); an empty text when
    // the value is not valid. The pattern names no time zone: the digits have none ("t"
    // would say "UTC").
    [[nodiscard]] QString format(
        const QString &qtPattern, const QLocale &locale = QLocale::c()) const;

    friend constexpr bool operator==(DayTime a, DayTime b) { return a.days == b.days; }
    friend constexpr std::partial_ordering operator<=>(DayTime a, DayTime b)
    {
        return a.days <=> b.days;
    }

private:
    struct Parts {
        QDate date;
        QTime time;
    };
    // The wall-clock date and time of a valid value; both invalid otherwise.
    [[nodiscard]] Parts parts() const;
};

/*
 * Builds the rows of the journal grid and gives each row's text by column. journalRows puts the
 * optional stamp row first. It then walks the period's days in order while one index moves forward
 * through the bookings, so the bookings must come sorted by their "yyyymmddhhnn" time. waitingRows
 * writes a title row and one row per stored offline punch. Each row starts from freshRow, so any
 * cell that is never filled shows ".".
 */
#include "views/journalrows.h"

#include "base/daytime.h"
#include "base/timeformat.h"
#include "server/replyparsing.h"

namespace {

const QString &dot()
{
    // One shared "." string, handed out by reference to every placeholder cell.
    static const QString text = QStringLiteral(".");
    return text;
}

JournalRow freshRow(const QString &day)
{
    // Only the day column gets real text; the other four cells start as ".".
    return {day, dot(), dot(), dot(), dot()};
}

// "hh:nn" with the locale's separator.
QString clockText(const DayTime &t, const QString &separator)
{
    // The hours and the minutes are formatted separately, so the locale's separator goes between
    // them instead of a fixed colon.
    return t.format(QStringLiteral("HH")) + separator + t.format(QStringLiteral("mm"));
}

} // namespace

const QList<ReportColumn> &journalColumns()
{
    // The order of these columns is the order of the cases in journalCell.
    static const QList<ReportColumn> columns{{QStringLiteral("Tag"), Qt::AlignRight},
        {QStringLiteral("Zeit"), Qt::AlignRight}, {QStringLiteral("Art"), Qt::AlignLeft},
        {QStringLiteral("Status"), Qt::AlignLeft}, {QStringLiteral("Kostenstelle"), Qt::AlignLeft}};
    return columns;
}

QString journalCell(const JournalRow &row, int column)
{
    switch (column) {
    case 0:
        return row.day;
    case 1:
        return row.time;
    case 2:
        return row.art;
    case 3:
        return row.stat;
    case 4:
        return row.kostSt;
    default:
        // A column past the fifth gives an empty string.
        return {};
    }
}

QList<JournalRow> journalRows(JournalPeriod::DayRange period, const JournalCopy &copy,
    const QLocale &locale, const QString &standText)
{
    const QString separator = TimeSeparator(locale);
    QList<JournalRow> rows;
    if (copy.stamp) {
        // The fetch stamp puts its day and month after the label and its clock time in the time
        // column.
        const DayTime fetched = ParseStamp(QStringLiteral("yyyymmddhhnn"), *copy.stamp);
        JournalRow stand = freshRow(standText + fetched.format(QStringLiteral("dd.MM.")));
        stand.time = clockText(fetched, separator);
        rows.append(stand);
    }
    const QList<QDate> days = JournalPeriod::daysOf(period);
    // This reserves the most rows possible: the stamp row, one row per day and one per booking.
    rows.reserve(rows.size() + days.size() + copy.bookings.size());
    const QList<JournalBooking> &bookings = copy.bookings;
    qsizetype next = 0;
    for (const QDate day : days) {
        rows.append(freshRow(JournalPeriod::dayLabel(day, locale)));
        const QString key = day.toString(QStringLiteral("yyyyMMdd"));
        // The first 8 characters of a booking time are its "yyyyMMdd" day. Fixed-width digits
        // compare as strings in date order, so "20240519" < "20240520" skips a booking from the
        // day before.
        while (next < bookings.size() && QStringView(bookings.at(next).zeit).left(8) < key)
            ++next;
        bool first = true;
        // The index is never reset, so across the whole period each booking is looked at once.
        // Bookings after the last day are never read.
        for (; next < bookings.size() && QStringView(bookings.at(next).zeit).left(8) == key;
             ++next) {
            const JournalBooking &b = bookings.at(next);
            // The second and each later booking of a day opens a row whose day cell is "."; the
            // first booking fills the day's own row.
            if (!first)
                rows.append(freshRow(dot()));
            first = false;
            JournalRow &row = rows.last();
            // Characters 8 to 11 are the hour and the minute, so "202405200745" with ":" gives
            // "07:45".
            row.time = b.zeit.mid(8, 2) + separator + b.zeit.mid(10, 2);
            row.art = b.art;
            row.stat = b.stat;
            row.kostSt = b.kostSt;
        }
    }
    return rows;
}

QList<JournalRow> waitingRows(
    const QList<PunchQueue::Stored> &waiting, const QLocale &locale, const QString &title)
{
    const QString separator = TimeSeparator(locale);
    QList<JournalRow> rows;
    rows.reserve(waiting.size() + 1);
    rows.append(freshRow(title));
    for (const PunchQueue::Stored &s : waiting) {
        const DayTime t = DayTime::fromSqlText(s.row.zeit);
        // A time that does not read back is shown raw in the day column, and its time cell keeps
        // ".".
        JournalRow row = freshRow(t.isValid() ? t.format(QStringLiteral("dd.MM.")) : s.row.zeit);
        if (t.isValid())
            row.time = clockText(t, separator) + QLatin1Char('.');
        // Kind, status and cost centre are numbers in the queue and are written as plain decimals.
        row.art = QString::number(s.row.art);
        row.stat = QString::number(s.row.stat);
        row.kostSt = QString::number(s.row.kostSt);
        rows.append(row);
    }
    return rows;
}

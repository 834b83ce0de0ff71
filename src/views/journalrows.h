#pragma once

#include "server/journalreply.h"
#include "server/reportrefresh.h"
#include "store/punchqueue.h"
#include "views/journalperiod.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

// One row of the journal's grid SGBuch as it is shown: day (or the stamp's label), time, kind,
// status, cost centre. A cell with nothing to show holds ".", as every cell of a new row.
struct JournalRow {
    QString day;
    QString time;
    QString art;
    QString stat;
    QString kostSt;

    friend bool operator==(const JournalRow &, const JournalRow &) = default;
};

// The grid's columns: day (or the fetch stamp), time, kind, status, cost centre.
[[nodiscard]] const QList<ReportColumn> &journalColumns();

// The text of a journal row in one of its columns.
[[nodiscard]] QString journalCell(const JournalRow &row, int column);

// The local copy of the journal as one period reads it: the stamp of the fetch
// ("yyyymmddhhnn"; none when the copy was never filled) and the period's bookings by time.
struct JournalCopy {
    std::optional<QString> stamp;
    QList<JournalBooking> bookings;
};

// The rows of a period (a day, a week, a month): first the "Stand:" row when the copy has a
// stamp ("Stand: " + day and month, then the time), then each day of the period in order
// with its bookings: the day's first booking on the day's row, every further one on a row of
// its own whose day column keeps ".". A day without bookings is its row alone. Bookings
// outside the period are left out. `standText` is the label of the stamp in the language of
// this run; times are written with the locale's time separator.
[[nodiscard]] QList<JournalRow> journalRows(JournalPeriod::DayRange period, const JournalCopy &copy,
    const QLocale &locale, const QString &standText);

// The list of the punches waiting offline, in the order given (their time): a title row,
// then day "dd.mm.", time "hh:nn." and the bare kind, status and cost-centre numbers. A time
// that does not read back is shown as it is stored (its time column "."), so it is not
// hidden; the digits are shown as stored, also for a time in the daylight-saving gap.
[[nodiscard]] QList<JournalRow> waitingRows(
    const QList<PunchQueue::Stored> &waiting, const QLocale &locale, const QString &title);

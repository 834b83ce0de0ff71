#pragma once

#include "demostore.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the server answers about an employee's time: the journal, the time and vacation accounts and
// the workflow applications. Bookings are the stored punches plus a made-up history of the last
// three months (weekday mornings and evenings, a few absences and cost-centre bookings), the same
// for the same identifier and day, so the demo always has something to show.
class DemoReports {
public:
    explicit DemoReports(const DemoStore &store);

    // First day of the made-up history: three months before today.
    [[nodiscard]] static QDate historyStart(QDate today);
    // The made-up punches of one employee from first to last (never today or later), oldest first.
    [[nodiscard]] QList<DemoPunch> history(
        const QString &kennung, QDate first, QDate last, QDate today) const;
    // History and stored punches together, oldest first.
    [[nodiscard]] QList<DemoPunch> bookings(
        const QString &kennung, QDate first, QDate last, QDate today) const;

    // "stamp,kind,status,cost centre;" per booking.
    [[nodiscard]] QString journal(
        const QString &kennung, QDate first, QDate last, const QDateTime &now) const;
    // "name_day_week_period_year_" per account, values as hh:mm.
    [[nodiscard]] QString accounts(const QString &kennung, const QDateTime &now) const;
    // "name;days;" per vacation account, days with a decimal comma.
    [[nodiscard]] QString vacation(const QString &kennung, const QDateTime &now) const;
    // "number0|text0|progress1|" per application.
    [[nodiscard]] QString applications(const QString &kennung, const QDateTime &now) const;

    // Minutes as hh:mm ("-01:30", "520:00").
    [[nodiscard]] static QString hoursMinutes(int minutes);

private:
    struct DayFigures {
        int soll = 0;
        int net = 0;
        int pause = 0;
        int absence = 0;
    };
    struct Leave {
        QDate first;
        QDate last;
    };

    [[nodiscard]] DayFigures figures(
        const QList<DemoPunch> &dayPunches, QDate day, const QDateTime &now) const;
    [[nodiscard]] static Leave approvedLeave(QDate today);
    [[nodiscard]] static Leave pendingLeave(QDate today);

    const DemoStore &m_store;
};

// The booking journal with 5,000 bookings in its fetch window (40 a day, from the first day
// of the window on): a refresh from the tap until the week is shown (the reply from the
// loopback FakeServer, the local copy replaced, the grid drawn), and a month of that copy
// (about 1,250 rows) drawn again. Each call is timed on its own; median_ms is the median.
// A copy of 20,000 bookings (160 a day over the whole fetch window): a month (about 4,960
// rows) and a week shown from ShowJournal to the first paint of the grid, wall and thread CPU
// time each.
#include "base/log.h"
#include "benchutil.h"
#include "store/database.h"
#include "store/reportcache.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "views/journalperiod.h"
#include "views/journaltab.h"
#include "widgets/cornerbutton.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

namespace {

constexpr int Bookings = 5000;
constexpr int PerDay = 40;

// 40 bookings a day, every 15 minutes from 06:00, from the first day of the window on.
QString journalPayload(QDate firstDay)
{
    QString out;
    out.reserve(Bookings * 48);
    for (int i = 0; i < Bookings; ++i) {
        const QDateTime at(firstDay.addDays(i / PerDay), QTime(6, 0).addSecs((i % PerDay) * 900));
        out += at.toString(QStringLiteral("yyyyMMddHHmm"))
            + (i % 2 ? QStringLiteral(",Geht,,4711 Lager Nord;")
                     : QStringLiteral(",Kommt,Dienstgang,;"));
    }
    return out;
}

struct JournalWindow {
    FakeServer fake;
    FormFixture f;
    TabbedForm *form = nullptr;
    JournalTab *tab = nullptr;

    JournalWindow()
    {
        const QDate today = f.clock.now().date();
        fake.setDefault(QStringLiteral("getZeitBuch"),
            FakeServer::Reply::envelope(
                QStringLiteral("OK_") + journalPayload(JournalPeriod::fetchWindow(today).first)));
        form = &f.startFor(fake.address());
        tab = tabPage<JournalTab>(*form, "TIBuchungen");
    }
    int cachedBookings()
    {
        const SqlResult r = form->services().db.run(
            QStringLiteral("select count(*) from VYAPPBUCH2 where LNR>0"));
        return r.rows.isEmpty() ? -1 : r.rows.first().value(0).toInt();
    }
};

void BM_Journal_Store5000(benchmark::State &state)
{
    quietLog();
    JournalWindow w;
    QCoro::waitFor(w.tab->BtnGetBuchClick()); // the first request loads the network-state backend
    if (w.cachedBookings() != Bookings) {
        state.SkipWithError("warm-up refresh did not store 5,000 bookings");
        return;
    }
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        putMarker(gridOf(w.tab));
        t.start();
        QCoro::waitFor(w.tab->BtnGetBuchClick());
        nanos.push_back(t.nsecsElapsed());
        // The fixture's week (9 to 15 December 2024): the stamp and 40 bookings a day.
        if (rowCount(gridOf(w.tab)) != 1 + 7 * PerDay) {
            state.SkipWithError("week not shown");
            return;
        }
    }
    if (w.cachedBookings() != Bookings) {
        state.SkipWithError("not 5,000 bookings stored");
        return;
    }
    report(state, QStringLiteral("BM_Journal_Store5000 (tap to week shown, 5,000 bookings)"), nanos,
        50);
}

void BM_Journal_ShowMonth(benchmark::State &state)
{
    quietLog();
    JournalWindow w;
    QCoro::waitFor(w.tab->BtnGetBuchClick());
    if (w.cachedBookings() != Bookings) {
        state.SkipWithError("refresh did not store 5,000 bookings");
        return;
    }
    // The month with the most bookings: the window's first.
    w.tab->BtnBuchTagClick(2); // month
    for (int i = 0; i < 2; ++i)
        w.tab->BtnBuchMinClick(); // December back to October 2024
    const int rows = rowCount(gridOf(w.tab));
    if (rows < 1000) {
        state.SkipWithError(qPrintable(QStringLiteral("month shows %1 rows").arg(rows)));
        return;
    }
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        w.tab->ShowJournal();
        nanos.push_back(t.nsecsElapsed());
    }
    report(state, QStringLiteral("BM_Journal_ShowMonth (a month of the copy, %1 rows)").arg(rows),
        nanos, 30);
}

// 160 bookings a day, every 5 minutes from 06:00, from the first day of the fetch window on.
QList<ReportCache::Row> manyBookings(QDate firstDay, int count, int perDay)
{
    QList<ReportCache::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDateTime at(firstDay.addDays(i / perDay), QTime(6, 0).addSecs((i % perDay) * 300));
        rows.append({at.toString(QStringLiteral("yyyyMMddHHmm")),
            i % 2 ? QStringLiteral("Geht") : QStringLiteral("Kommt"),
            i % 2 ? QStringLiteral(".") : QStringLiteral("Dienstgang"),
            i % 2 ? QStringLiteral("4711 Lager Nord") : QStringLiteral(".")});
    }
    return rows;
}

// The CPU time of the calling thread so far, in nanoseconds: on a busy machine the wall time
// of a few milliseconds mostly measures the other processes.
qint64 threadCpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct ShowTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

// Times ShowJournal until the grid has painted once, `runs` times; the medians in ms.
ShowTimes showToPaint(JournalTab *tab, QWidget *viewport, int runs)
{
    std::vector<qint64> wall;
    std::vector<qint64> cpu;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        const qint64 cpuStart = threadCpuNanos();
        t.start();
        tab->ShowJournal();
        QCoreApplication::sendPostedEvents(); // the layout the view asked for
        viewport->repaint();
        wall.push_back(t.nsecsElapsed());
        cpu.push_back(threadCpuNanos() - cpuStart);
    }
    return {medianMs(wall), medianMs(cpu)};
}

void BM_Journal_Show20000(benchmark::State &state)
{
    constexpr int Many = 20000;
    constexpr int ManyPerDay = 160;
    quietLog();
    JournalWindow w;
    const QDate first = JournalPeriod::fetchWindow(w.f.clock.now().date()).first;
    QString error;
    if (!ReportCache(w.form->services().db)
             .replace(ReportCache::Table::Journal, {QStringLiteral("202412090815"), ".", ".", "."},
                 manyBookings(first, Many, ManyPerDay), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    auto *tabs = control<QTabWidget>(*w.form, "TC1");
    tabs->setCurrentIndex(tabs->indexOf(w.tab));
    w.form->show();
    auto *grid = gridOf(w.tab);
    if (!QTest::qWaitForWindowExposed(w.form) || !grid->isVisible()) {
        state.SkipWithError("the grid is not shown");
        return;
    }
    // The week of the fixture's day, then the window's first month (October 2024).
    w.tab->BtnBuchTagClick(1);
    const int weekRows = grid->model()->rowCount();
    w.tab->BtnBuchTagClick(2);
    for (int i = 0; i < 2; ++i)
        w.tab->BtnBuchMinClick();
    const int monthRows = grid->model()->rowCount();
    if (weekRows != 1 + 7 * ManyPerDay || monthRows != 1 + 31 * ManyPerDay) {
        state.SkipWithError(
            qPrintable(QStringLiteral("week %1, month %2 rows").arg(weekRows).arg(monthRows)));
        return;
    }
    ShowTimes month;
    ShowTimes week;
    for (auto _ : state) {
        month = showToPaint(w.tab, grid->viewport(), 20);
        for (int i = 0; i < 2; ++i)
            w.tab->BtnBuchplusClick(); // back to December
        w.tab->BtnBuchTagClick(1);
        week = showToPaint(w.tab, grid->viewport(), 20);
    }
    state.counters["month_ms"] = month.wallMs;
    state.counters["month_cpu_ms"] = month.cpuMs;
    state.counters["month_rows"] = monthRows;
    state.counters["week_ms"] = week.wallMs;
    state.counters["week_cpu_ms"] = week.cpuMs;
    state.counters["week_rows"] = weekRows;
    std::printf("BM_Journal_Show20000 month (%d rows): median %.3f ms, CPU %.3f ms (goal <= 15 ms) "
                "%s\n",
        monthRows, month.wallMs, month.cpuMs, month.wallMs <= 15 ? "met" : "MISSED");
    std::printf("BM_Journal_Show20000 week (%d rows): median %.3f ms, CPU %.3f ms (goal <= 3 ms) "
                "%s\n",
        weekRows, week.wallMs, week.cpuMs, week.wallMs <= 3 ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_Journal_Show20000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal_Store5000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal_ShowMonth)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

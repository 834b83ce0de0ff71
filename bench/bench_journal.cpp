// The booking journal with 5,000 bookings in its fetch window (40 a day, from the first day
// of the window on): a refresh from the tap until the week is shown (the reply from the
// loopback FakeServer, the local copy replaced, the grid drawn), and a month of that copy
// (about 1,250 rows) drawn again. Each call is timed on its own; median_ms is the median.
#include "base/log.h"
#include "benchutil.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "views/journalperiod.h"
#include "views/journaltab.h"
#include "widgets/cornerbutton.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTableWidget>
#include <benchmark/benchmark.h>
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
        gridOf(w.tab)->setRowCount(0);
        t.start();
        QCoro::waitFor(w.tab->BtnGetBuchClick());
        nanos.push_back(t.nsecsElapsed());
        // The fixture's week (9 to 15 December 2024): the stamp and 40 bookings a day.
        if (gridOf(w.tab)->rowCount() != 1 + 7 * PerDay) {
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
    const int rows = gridOf(w.tab)->rowCount();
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

} // namespace

BENCHMARK(BM_Journal_Store5000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal_ShowMonth)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// One repaint of each report grid as the user sees it, with one cell of 4 M characters (a
// booking status, an account name, a vacation account, an application text) beside the same
// grid with short texts only. The window is shown offscreen at its desktop size; each
// iteration repaints the grid's visible cells once. median_ms is the median repaint.
#include "benchutil.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Grid picks the tab, the seeding path and the report label; its order must match the short names
// array in BM_Grid_PaintHugeCell, which is indexed by int(which).
enum class Grid { Journal, Accounts, Vacation, Applications };

// 4 * 1024 * 1024 = 4,194,304 characters, the length of the one huge cell text.
constexpr qsizetype HugeLength = 4 * 1024 * 1024;

QString cellText(bool huge)
{
    // Each call with huge set builds a new 4,194,304-character run of 'W'; the benchmark calls
    // this twice, once for the fake reply and once for the database text.
    return huge ? QString(HugeLength, QLatin1Char('W')) : QStringLiteral("Gleitzeit");
}

// Seeds one row holding the long or short text, opens the chosen tab, checks that the grid has at
// least one row, brings the tab to the front, shows the window, repaints once untimed and then
// times each synchronous repaint of the grid's viewport.
void BM_Grid_PaintHugeCell(benchmark::State &state, Grid which, bool huge)
{
    quietLog();
    FakeServer fake;
    // The getAntrag reply carries the cell text, so it only shapes the Applications grid; the
    // other three grids read a row inserted into the local database below.
    fake.setDefault(QStringLiteral("getAntrag"),
        FakeServer::Reply::envelope(
            QStringLiteral("OK_10000|") + cellText(huge) + QStringLiteral("0|in Bearbeitung1|")));
    FormFixture f;
    TabbedForm &form = f.startFor(fake.address());
    Database &db = form.services().db;
    const QString text = cellText(huge);
    QWidget *tab = nullptr;
    bool ok = true;
    switch (which) {
    case Grid::Journal:
        // The text is bound as a parameter, so the 4 M characters never become part of the SQL
        // text.
        ok = db.run(QStringLiteral("insert into VYAPPBUCH2 (ZEIT,ART,STAT,KOSTST,LNR) "
                                   "values ('202412090700','Kommt',?,'4711',1)"),
                   {text})
                 .ok;
        tab = tabPage<JournalTab>(form, "TIBuchungen");
        tabPage<JournalTab>(form, "TIBuchungen")->ShowJournal();
        break;
    case Grid::Accounts:
        ok = db.run(QStringLiteral("insert into VYAPPKONTO (KONTO,TAG,WOCHE,ABRECH,JAHR,LNR) "
                                   "values (?,'01:00','.','.','12:45',1)"),
                   {text})
                 .ok;
        tab = tabPage<AccountsTab>(form, "TIKonto");
        tabPage<AccountsTab>(form, "TIKonto")->TIKontoClick();
        break;
    case Grid::Vacation:
        ok = db.run(
                   QStringLiteral("insert into VYAPPURL (TEXT,JAHR,LNR) values (?,'30',1)"), {text})
                 .ok;
        tab = tabPage<VacationTab>(form, "TIUrlaub");
        tabPage<VacationTab>(form, "TIUrlaub")->TIUrlaubClick();
        break;
    case Grid::Applications:
        tab = tabPage<WorkflowTab>(form, "TIWorkFlow");
        // waitFor runs the coroutine to its end, so the grid already holds the reply's rows when
        // they are counted below.
        QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        break;
    }
    // The first QTableView under the tab is taken as the grid; with no tab the grid stays null and
    // the benchmark is skipped.
    auto *grid = tab ? tab->findChild<QTableView *>() : nullptr;
    if (!ok || !grid || rowCount(grid) < 1) {
        state.SkipWithError("the grid does not show the text");
        return;
    }
    // The tab page can sit inside a page of TC1, so the page that holds it is made current;
    // otherwise the grid would not be visible and would not paint.
    for (int i = 0; i < control<QTabWidget>(form, "TC1")->count(); ++i) {
        if (control<QTabWidget>(form, "TC1")->widget(i)->isAncestorOf(tab))
            control<QTabWidget>(form, "TC1")->setCurrentIndex(i);
    }
    form.show();
    // A repaint only paints once the window is exposed, so the timing would measure nothing
    // without this wait.
    if (!QTest::qWaitForWindowExposed(&form) || !grid->isVisible()) {
        state.SkipWithError("the grid is not shown");
        return;
    }
    grid->viewport()->repaint(); // warm-up: fonts and glyphs
    std::vector<qint64> nanos;
    QElapsedTimer t;
    // Each of the 10 iterations restarts the timer and records the time of one repaint in
    // nanoseconds.
    for (auto _ : state) {
        t.start();
        grid->viewport()->repaint();
        nanos.push_back(t.nsecsElapsed());
    }
    static const char *const names[] = {"BU", "KO", "UR", "WF"};
    // The last argument is 5 for the huge text and 0 for short texts.
    report(state,
        QStringLiteral("BM_Grid_PaintHugeCell %1 %2 (one repaint)")
            .arg(QLatin1String(names[int(which)]),
                huge ? QStringLiteral("4 M characters") : QStringLiteral("short texts")),
        nanos, huge ? 5 : 0);
}

} // namespace

// Every grid is registered twice, with the 4 M text and with short texts, each with 10 iterations
// timed by the wall clock.
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, BU_huge, Grid::Journal, true)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, BU_short, Grid::Journal, false)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, KO_huge, Grid::Accounts, true)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, KO_short, Grid::Accounts, false)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, UR_huge, Grid::Vacation, true)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, UR_short, Grid::Vacation, false)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, WF_huge, Grid::Applications, true)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid_PaintHugeCell, WF_short, Grid::Applications, false)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

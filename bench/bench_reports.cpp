// The report tabs from the tap on the refresh button to the redrawn grid, the reply from the
// loopback FakeServer: 200 time accounts and 200 vacation accounts, each copy replaced in one
// transaction; 500 workflow applications of three lines each, the two text columns fitted to
// their widest line. Each call is timed on its own; median_ms is the median.
#include "benchutil.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "views/accountstab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

namespace {

constexpr int Accounts = 200;
constexpr int Applications = 500;

QString accountsPayload()
{
    QString out;
    for (int i = 0; i < Accounts; ++i)
        out += QStringLiteral("Konto %1 \\u00fc_%2:30_00:00_1.000_-12:45_")
                   .arg(i)
                   .arg(i % 24, 2, 10, QLatin1Char('0'));
    return out;
}

QString vacationPayload()
{
    QString out;
    for (int i = 0; i < Accounts; ++i)
        out += QStringLiteral("Urlaubskonto %1 \\u00e4;%2,5;").arg(i).arg(i % 30);
    return out;
}

QString applicationsPayload()
{
    QString out;
    for (int i = 0; i < Applications; ++i)
        out += QStringLiteral("%1"
                              "0|<b>Urlaubsantrag %1</b><br>%2.01.2025 - %2.02.2025<br>5 Tage"
                              "0|in Bearbeitung<br>beim Vorgesetzten f\\u00fcr Abteilung %1"
                              "1|")
                   .arg(1000 + i)
                   .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    return out;
}

struct ReportWindow {
    FakeServer fake;
    FormFixture f;
    TabbedForm *form = nullptr;

    ReportWindow()
    {
        fake.setDefault(QStringLiteral("getKonten"),
            FakeServer::Reply::envelope(QStringLiteral("OK_") + accountsPayload()));
        fake.setDefault(QStringLiteral("getUrlaub"),
            FakeServer::Reply::envelope(QStringLiteral("OK_") + vacationPayload()));
        fake.setDefault(QStringLiteral("getAntrag"),
            FakeServer::Reply::envelope(QStringLiteral("OK_") + applicationsPayload()));
        form = &f.startFor(fake.address());
    }
};

// Taps `refresh` once to warm up (the first request loads the network-state backend), then
// once per iteration; every tap must leave `rows` rows in the grid.
void measure(benchmark::State &state, const QString &name, double goalMs,
    const std::function<void()> &refresh, QTableView *grid, int rows)
{
    refresh();
    if (rowCount(grid) != rows) {
        state.SkipWithError(
            qPrintable(QStringLiteral("warm-up shows %1 rows").arg(rowCount(grid))));
        return;
    }
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        putMarker(grid);
        t.start();
        refresh();
        nanos.push_back(t.nsecsElapsed());
        if (rowCount(grid) != rows) {
            state.SkipWithError("grid not redrawn");
            return;
        }
    }
    report(state, name, nanos, goalMs);
}

void BM_Accounts_Refresh200(benchmark::State &state)
{
    quietLog();
    ReportWindow w;
    AccountsTab *tab = tabPage<AccountsTab>(*w.form, "TIKonto");
    measure(
        state, QStringLiteral("BM_Accounts_Refresh200 (tap to redrawn grid, 200 accounts)"), 30,
        [tab] { QCoro::waitFor(tab->BtnGetKontenClick()); }, gridOf(tab), 1 + Accounts);
}

void BM_Vacation_Refresh200(benchmark::State &state)
{
    quietLog();
    ReportWindow w;
    VacationTab *tab = tabPage<VacationTab>(*w.form, "TIUrlaub");
    measure(
        state, QStringLiteral("BM_Vacation_Refresh200 (tap to redrawn grid, 200 accounts)"), 30,
        [tab] { QCoro::waitFor(tab->BtbGetUrlaubClick()); }, gridOf(tab), 1 + Accounts);
}

void BM_Applications_Refresh500(benchmark::State &state)
{
    quietLog();
    ReportWindow w;
    WorkflowTab *tab = tabPage<WorkflowTab>(*w.form, "TIWorkFlow");
    measure(
        state, QStringLiteral("BM_Applications_Refresh500 (tap to fitted grid, 500 applications)"),
        40, [tab] { QCoro::waitFor(tab->BtnGetAntragClick()); }, gridOf(tab), 1 + Applications);
}

} // namespace

BENCHMARK(BM_Accounts_Refresh200)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vacation_Refresh200)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Applications_Refresh500)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

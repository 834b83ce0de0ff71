// Master data at scale: 10,000 cost centres downloaded from a loopback server and stored,
// the picker refilled with them, and the code typed into the cost-centre edit. Beside the
// store, the same rows stored one commit per row (1,000 of them), the way that leaves the
// window frozen for seconds.
#include "app/clock.h"
#include "app/log.h"
#include "app/tabbedform.h"
#include "booking/punchtab.h"
#include "i18n/translator.h"
#include "server/masterdata.h"
#include "server/serverlink.h"
#include "settings/livesettings.h"
#include "store/database.h"
#include "store/picker.h"
#include "store/schema.h"
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"

#include "benchutil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 10000;

QString costCentrePayload(int rows)
{
    QString payload;
    payload.reserve(rows * 32);
    for (int i = 1; i <= rows; ++i)
        payload += QStringLiteral("Kostenstelle %1;K%1;%1;").arg(i);
    return payload;
}

struct Store
{
    QTemporaryDir dir;
    Log log;
    Database db{QStringLiteral("bench-masterdata")};
    Store()
    {
        (void)db.open(dir.filePath(QStringLiteral("VYAPP.s3db")));
        QString error;
        (void)Schema::checkTables(db, log, &error);
    }
};

void BM_MasterData_Store10k(benchmark::State &state)
{
    quietLog();
    FakeServer fake;
    fake.setDefault(QStringLiteral("getKostST"),
                    FakeServer::Reply::envelope(QStringLiteral("OK_") + costCentrePayload(Rows)));
    Store s;
    StaticSettings settings;
    settings.server = fake.address();
    settings.timeout = 10;
    ServerLink link(settings, s.log);
    Translator translator(s.db, s.log);
    DialogRecorder dialogs;
    MasterDataDownload download(link, s.db, translator, dialogs, s.log);
    const QList<MasterData::Record> records =
            MasterData::parse(MasterData::CostCentres, costCentrePayload(Rows)).records;

    std::vector<qint64> storeNanos;
    std::vector<qint64> totalNanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const auto outcome = download.fetchAndStore(MasterData::CostCentres);
        totalNanos.push_back(t.nsecsElapsed());
        if (outcome != MasterDataDownload::Outcome::Stored) {
            state.SkipWithError("download failed");
            break;
        }
        t.start();
        if (!MasterData::store(s.db, MasterData::CostCentres, records)) {
            state.SkipWithError("store failed");
            break;
        }
        storeNanos.push_back(t.nsecsElapsed());
    }
    state.counters["median_ms"] = medianMs(storeNanos);          // the store alone
    state.counters["download_and_store_ms"] = medianMs(totalNanos); // request, parse, store
}

// One autocommitted statement per row: every insert waits for the disk (100 rows; the
// figure per row times 10,000 is what a whole list would cost).
void BM_MasterData_StorePerRowCommit100(benchmark::State &state)
{
    quietLog();
    Store s;
    const QList<MasterData::Record> records =
            MasterData::parse(MasterData::CostCentres, costCentrePayload(100)).records;
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        (void)s.db.run(QStringLiteral("delete from VYAPPAWG where TYP=1"));
        for (const MasterData::Record &r : records)
            (void)s.db.run(QStringLiteral("Insert into VYAPPAWG values (?,?,?,1)"),
                           {r.text, r.kurz, r.lnr});
        nanos.push_back(t.nsecsElapsed());
    }
    state.counters["median_ms"] = medianMs(nanos);
    state.counters["per_row_ms"] = medianMs(nanos) / 100;
}

struct Window
{
    QTemporaryDir dir;
    DialogRecorder dialogs;
    Clock clock;
    std::unique_ptr<TabbedForm> form;

    Window()
    {
        QFile ini(dir.filePath(QStringLiteral("VYAPP.INI")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[vyapp]\nkennung=0001\nconn=127.0.0.1:9\ntimeout=2\nlocation=0\n");
        ini.close();
        AppOptions o;
        o.documentsDir = dir.path();
        o.workDir = dir.path();
        o.layout = AppOptions::Layout::Desktop;
        form = std::make_unique<TabbedForm>(o, dialogs, clock);
        form->FormCreate();
        const auto records =
                MasterData::parse(MasterData::CostCentres, costCentrePayload(Rows)).records;
        (void)MasterData::store(form->database(), MasterData::CostCentres, records);
    }
};

void BM_MasterData_Fill10k(benchmark::State &state)
{
    quietLog();
    Window w;
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const bool ok = w.form->punchTab->fillCostCentres();
        nanos.push_back(t.nsecsElapsed());
        if (!ok || w.form->punchTab->CboKostSt->count() != Rows + 1) {
            state.SkipWithError("fill failed");
            break;
        }
    }
    state.counters["median_ms"] = medianMs(nanos);
}

// One keystroke: a code found only at the end of the list, and one found nowhere.
void BM_MasterData_Typing10k(benchmark::State &state)
{
    quietLog();
    Window w;
    PunchTab *tab = w.form->punchTab;
    (void)tab->fillCostCentres();
    tab->BtnKOGEClick();
    const QString typed = state.range(0) == 0 ? QStringLiteral("k9999") : QStringLiteral("xyz");
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        tab->CboKostSt->setCurrentIndex(0);
        tab->EdtKostSt->setText(typed);
        t.start();
        tab->EdtKostStTyping();
        nanos.push_back(t.nsecsElapsed());
    }
    state.SetLabel(state.range(0) == 0 ? "match near the end" : "no match");
    state.counters["median_ms"] = medianMs(nanos);
}

} // namespace

BENCHMARK(BM_MasterData_Store10k)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasterData_StorePerRowCommit100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasterData_Fill10k)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasterData_Typing10k)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

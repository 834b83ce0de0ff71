// 10,000 cost centres: downloaded from the loopback demo server and stored, stored alone (on a
// file database, not in memory), beside the same rows committed one by one; the picker refilled
// from them; a keystroke in the code field searching them. Every benchmark times each call on
// its own and reports the median as median_ms.
#include "base/livesettings.h"
#include "base/log.h"
#include "benchutil.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "i18n/translator.h"
#include "server/masterdata.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/schema.h"
#include "support/controls.h"
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "widgets/picker.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

// The demo server's fill, every local store and every row check use this count; the picker is
// expected to hold one entry more.
constexpr int CostCentreCount = 10000;

// "Name i" with code "Ki" and number i, i = 1..count.
QList<MasterData::Record> costCentres(int count)
{
    // For count 3 the list is ("Name 1", "K1", 1), ("Name 2", "K2", 2), ("Name 3", "K3", 3);
    // reserving the size first avoids repeated growth while 10,000 records are appended.
    QList<MasterData::Record> records;
    records.reserve(count);
    for (int i = 1; i <= count; ++i)
        records.append({QStringLiteral("Name %1").arg(i), QStringLiteral("K%1").arg(i), i});
    return records;
}

// The app's database as a file in a temporary folder, with its tables.
struct FileDatabase {
    // Members are built in declaration order, so the folder exists before the database is opened
    // in it. They are destroyed in reverse order, so the database object goes before the folder is
    // removed.
    QTemporaryDir dir;
    Log log;
    Database db{QStringLiteral("bench-masterdata")};
    bool ok = false;

    FileDatabase()
    {
        QString error;
        // Short-circuit evaluation skips the open when the folder is invalid and skips the table
        // check when the open fails; ok is true only if all three steps succeed.
        ok = dir.isValid() && db.open(dir.filePath(QStringLiteral("VYAPP.s3db")))
            && Schema::checkTables(db, log, &error);
    }
    int rowsOfKind(int typ)
    {
        const SqlResult r
            = db.run(QStringLiteral("select count(*) from VYAPPAWG where TYP=?"), {typ});
        // A failed query yields -1, which never equals CostCentreCount, so the checks that follow
        // treat it as a wrong count.
        return r.rows.isEmpty() ? -1 : r.rows.first().value(0).toInt();
    }
};

// The demo server on its own file, its cost centres replaced by 10,000 (through a second
// connection to the server's file, before the first request).
struct DemoWithCostCentres {
    QTemporaryDir dir;
    DemoServer server;
    QString error;
    bool ok = false;

    DemoWithCostCentres()
    {
        const QString file = dir.filePath(QStringLiteral("demo.s3db"));
        // The server's file is opened first, then filled through a second connection, and only
        // then listened on. Port 0 lets the system choose a free port, which address() reads back;
        // a failure in any step leaves ok false.
        ok = server.openDatabase(file, true, &error) && fill(file)
            && server.listen(QHostAddress::LocalHost, 0, &error);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

private:
    // Qt requires every QSqlDatabase handle to a named connection to be gone before
    // removeDatabase, so the handle lives in an inner scope that closes before the connection is
    // removed.
    bool fill(const QString &file)
    {
        const QString name = QStringLiteral("bench-demo-fill");
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            // The delete and all 10,000 inserts run in one transaction; a failed step sets done to
            // false, which ends the loop and skips the commit.
            if (db.open() && db.transaction()) {
                QSqlQuery q(db);
                // The existing typ=1 rows are deleted first, so the server holds exactly the
                // 10,000 rows written here.
                done = q.exec(QStringLiteral("delete from demo_master where typ=1"))
                    && q.prepare(QStringLiteral("insert into demo_master (typ, lnr, kurz, "
                                                "text, pos) values (1, ?, ?, ?, ?)"));
                for (int i = 1; done && i <= CostCentreCount; ++i) {
                    // The four values bind in the order of the placeholders (lnr, kurz, text,
                    // pos): for i = 7 that is 7, "K7", "Name 7", 7.
                    q.addBindValue(i);
                    q.addBindValue(QStringLiteral("K%1").arg(i));
                    q.addBindValue(QStringLiteral("Name %1").arg(i));
                    q.addBindValue(i);
                    done = q.exec();
                }
                done = done && db.commit();
            }
            // The message comes from this connection's last error, which may be empty when the
            // failure was a false step without a driver error.
            if (!done)
                error = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return done;
    }
};

void BM_MasterData_DownloadStore10k(benchmark::State &state)
{
    quietLog();
    DemoWithCostCentres demo;
    FileDatabase target;
    if (!demo.ok || !target.ok) {
        state.SkipWithError(
            qPrintable(QStringLiteral("set-up failed: ") + demo.error + target.db.lastError()));
        return;
    }
    // The download runs on its own settings, log and ServerLink, with no window, so only the fetch
    // and the store are timed.
    LiveSettings settings;
    settings.server = demo.address();
    settings.timeout = 5;
    Log log;
    DialogRecorder dialogs;
    Translator translator(target.db, log);
    ServerLink link(settings, log);
    MasterDataDownload download(link, target.db);
    // The first request loads the network-state backend.
    if (QCoro::waitFor(download.fetchAndStore(MasterData::CostCentres)).outcome
        != MasterDataDownload::Outcome::Stored) {
        state.SkipWithError("warm-up download failed");
        return;
    }

    std::vector<qint64> nanos;
    QElapsedTimer t;
    // Each timed call downloads and stores all 10,000 rows again; the first call that does not end
    // in Stored skips the benchmark.
    for (auto _ : state) {
        t.start();
        const auto outcome
            = QCoro::waitFor(download.fetchAndStore(MasterData::CostCentres)).outcome;
        nanos.push_back(t.nsecsElapsed());
        if (outcome != MasterDataDownload::Outcome::Stored) {
            state.SkipWithError("download not stored");
            return;
        }
    }
    // After 20 replacements exactly 10,000 rows must remain, which shows that each store replaced
    // the rows of this kind and did not add to them.
    if (target.rowsOfKind(MasterData::CostCentres) != CostCentreCount) {
        state.SkipWithError("not 10,000 cost centres stored");
        return;
    }
    report(state, QStringLiteral("BM_MasterData_DownloadStore10k (download + store)"), nanos, 0);
}

void BM_MasterData_Store10k(benchmark::State &state)
{
    quietLog();
    FileDatabase target;
    if (!target.ok) {
        state.SkipWithError("database not opened");
        return;
    }
    // The records are built once, outside the timing, so each iteration measures only
    // MasterData::store.
    const QList<MasterData::Record> records = costCentres(CostCentreCount);

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        QString error;
        t.start();
        const bool stored = MasterData::store(target.db, MasterData::CostCentres, records, &error);
        nanos.push_back(t.nsecsElapsed());
        if (!stored) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    if (target.rowsOfKind(MasterData::CostCentres) != CostCentreCount) {
        state.SkipWithError("not 10,000 cost centres stored");
        return;
    }
    report(state, QStringLiteral("BM_MasterData_Store10k (store, one transaction)"), nanos, 150);
}

// The rows of a kind replaced with one committed statement per row.
bool storePerRowCommit(Database &db, int typ, const QList<MasterData::Record> &records)
{
    // A failing statement returns false at once and leaves the rows inserted so far in place.
    if (!db.run(QStringLiteral("delete from VYAPPAWG where TYP=?"), {typ}).ok)
        return false;
    for (const MasterData::Record &rec : records) {
        // The insert names no columns, so it depends on VYAPPAWG's column order matching text,
        // kurz, lnr, typ.
        if (!db.run(QStringLiteral("Insert into VYAPPAWG values (?,?,?,?)"),
                   {rec.text, rec.kurz, rec.lnr, typ})
                 .ok)
            return false;
    }
    return true;
}

void BM_MasterData_StorePerRowCommit1k(benchmark::State &state)
{
    quietLog();
    FileDatabase target;
    if (!target.ok) {
        state.SkipWithError("database not opened");
        return;
    }
    // The row count comes from Arg(1000) in the registration.
    const int count = int(state.range(0));
    const QList<MasterData::Record> records = costCentres(count);

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const bool stored = storePerRowCommit(target.db, MasterData::CostCentres, records);
        nanos.push_back(t.nsecsElapsed());
        if (!stored) {
            state.SkipWithError("per-row store failed");
            return;
        }
    }
    // For example, 1,000 rows with a median of 2,000 ms give 1,000 * 1000.0 / 2,000 = 500 rows per
    // second; a zero median gives 0 so the division never runs.
    state.counters["rows_per_s"] = medianMs(nanos) > 0 ? count * 1000.0 / medianMs(nanos) : 0;
    report(state,
        QStringLiteral("BM_MasterData_StorePerRowCommit1k (%1 rows, a commit per row)").arg(count),
        nanos, 0);
}

// A window whose cost-centre table holds 10,000 rows (no server needed).
struct WindowWithCostCentres {
    FormFixture f;
    TabbedForm *form = nullptr;
    bool ok = false;

    // The tab keeps its controls; the benchmark finds them by name, once, outside the timing.
    [[nodiscard]] Picker *costCentrePicker() const
    {
        // findChild searches by object name and returns null when no Picker of that name exists.
        return tabPage<PunchTab>(*form, "TIVY")->findChild<Picker *>(QStringLiteral("CboKostSt"));
    }
    [[nodiscard]] QLineEdit *costCentreCode() const
    {
        return tabPage<PunchTab>(*form, "TIVY")
            ->findChild<QLineEdit *>(QStringLiteral("EdtKostSt"));
    }

    WindowWithCostCentres()
    {
        // The ini points the connection at a closed port, so the window starts without a reachable
        // server.
        f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                       .arg(closedPortAddress())
                       .toUtf8());
        form = &f.start();
        QString error;
        // ok also needs the picker to hold 10,001 entries, one beyond the 10,000 stored cost
        // centres.
        ok = MasterData::store(
                 f.services().db, MasterData::CostCentres, costCentres(CostCentreCount), &error)
            && tabPage<PunchTab>(*form, "TIVY")->fillCostCentres(&error)
            && costCentrePicker()->count() == CostCentreCount + 1;
    }
};

void BM_MasterData_Fill10k(benchmark::State &state)
{
    quietLog();
    WindowWithCostCentres w;
    if (!w.ok) {
        state.SkipWithError("window not filled");
        return;
    }
    PunchTab *tab = tabPage<PunchTab>(*w.form, "TIVY");
    Picker *picker = w.costCentrePicker();

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        QString error;
        t.start();
        // Every iteration refills from the same 10,000 rows; the count check shows each refill
        // replaced the entries rather than appending to them.
        const bool filled = tab->fillCostCentres(&error);
        nanos.push_back(t.nsecsElapsed());
        if (!filled || picker->count() != CostCentreCount + 1) {
            state.SkipWithError("picker not refilled");
            return;
        }
    }
    report(state, QStringLiteral("BM_MasterData_Fill10k (CboKostSt refilled)"), nanos, 50);
}

// One keystroke: the code field gets its new text, the typing handler searches the picker.
// expectedIndex is where the search must land (-1: the selection stays as it was).
void BM_MasterData_Typing10k(benchmark::State &state, const char *search, int expectedIndex)
{
    quietLog();
    WindowWithCostCentres w;
    if (!w.ok) {
        state.SkipWithError("window not filled");
        return;
    }
    PunchTab *tab = tabPage<PunchTab>(*w.form, "TIVY");
    QLineEdit *code = w.costCentreCode();
    const QString text = QString::fromUtf8(search);
    // This first search runs untimed, and where it lands is checked before the loop.
    code->setText(text);
    tab->EdtKostStTyping(); // first search after the fill
    const int landed = w.costCentrePicker()->currentIndex();
    // With no expected match the selection must stay on entry 0; with late_match it must land on
    // entry 10,000, the last of the 10,001.
    if ((expectedIndex >= 0 && landed != expectedIndex) || (expectedIndex < 0 && landed != 0)) {
        state.SkipWithError(qPrintable(QStringLiteral("search landed on %1").arg(landed)));
        return;
    }

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        // Each iteration sets the same text and calls the handler directly, so each timed call
        // repeats the same search.
        code->setText(text);
        tab->EdtKostStTyping();
        nanos.push_back(t.nsecsElapsed());
    }
    control<QTimer>(*w.form, "Timer1")->stop();
    report(state,
        QStringLiteral("BM_MasterData_Typing10k (\"%1\", %2)")
            .arg(text,
                expectedIndex < 0 ? QStringLiteral("no match")
                                  : QStringLiteral("match at entry %1").arg(landed)),
        nanos, 2);
}

} // namespace

BENCHMARK(BM_MasterData_DownloadStore10k)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterData_Store10k)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
// Only 3 iterations of 1,000 rows are run.
BENCHMARK(BM_MasterData_StorePerRowCommit1k)
    ->Arg(1000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterData_Fill10k)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
// The last entry is the only one holding "Name 10000"; the search ignores the case of a to z.
BENCHMARK_CAPTURE(BM_MasterData_Typing10k, late_match, "name 10000", CostCentreCount)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// "QQ" matches no entry, so the expected index of -1 requires the picker to stay on entry 0.
BENCHMARK_CAPTURE(BM_MasterData_Typing10k, no_match, "QQ", -1)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The project tab, the correction and the position:
// - BM_Project_Sent: a tap on the project area until it shows its final state, against the
//   loopback demo server (server time, then the punch; the 100 ms flash included);
// - BM_Project_Fill10k: both lists refilled with 10,000 projects and 1,000 work types;
// - BM_Correction_Booked: from the Yes of the question until the day grid shows the refreshed
//   journal, against the demo server (the punch, then the journal fetched and stored);
// - BM_Position_Update: a fix delivered by the position source until the first tab shows the
//   new preview, with 10,000 cost centres stored (a log line and two master-data lookups per
//   fix); side by side without the index on the master data, and through Qt's NMEA reader.
// Each call is timed on its own; median_ms is the median.
#include "app/services.h"
#include "base/log.h"
#include "benchutil.h"
#include "booking/correctionpanel.h"
#include "booking/positiontracker.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "settings/settingscontroller.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/nmea.h"
#include "support/scriptedsource.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/picker.h"
#include "widgets/timefield.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <optional>
#include <vector>

namespace {

constexpr int Runs = 20;
const QDateTime Now(QDate(2024, 12, 9), QTime(8, 15, 42)); // the fixture's clock

// The demo server in-process on a fresh database, its clock at the fixture's time.
struct Demo {
    QTemporaryDir dir;
    DemoServer server;
    QString error;
    bool start()
    {
        server.setClock([] { return Now; });
        return server.openDatabase(dir.filePath(QStringLiteral("demo.s3db")), true, &error)
            && server.listen(QHostAddress::LocalHost, 0, &error);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

TabbedForm &startWindow(FormFixture &f, const QString &server, bool location = false)
{
    f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=%2\n")
                   .arg(server, location ? QStringLiteral("1") : QStringLiteral("0"))
                   .toUtf8());
    return f.start();
}

// Rows of one kind in one transaction: "<prefix><i> - <text> <i>" with LNR first + i.
bool addRows(Database &db, int typ, int count, const QString &prefix, int first)
{
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << QVariantList{
            QStringLiteral("Eintrag %1").arg(i), prefix + QString::number(i), first + i, typ};
    Transaction t(db);
    return db.runMany({QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)")},
                 rows)
               .ok
        && t.commit();
}

void BM_Project_Sent(benchmark::State &state)
{
    quietLog();
    Demo demo;
    if (!demo.start()) {
        state.SkipWithError(qPrintable(QStringLiteral("demo server: ") + demo.error));
        return;
    }
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address());
    if (!f.services()
             .db
             .run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values "
                                 "('Neubau Halle','P100',100,2),('Maurerarbeiten','MA',1,3)"))
             .ok) {
        state.SkipWithError("master data not stored");
        return;
    }
    tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects();
    tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes();
    ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
    QListWidget *workTypes = tab->findChild<QListWidget *>(QStringLiteral("LbxArbeit"));
    const BookingArea *area = tab->findChild<BookingArea *>(QStringLiteral("BtnPRBuch"));
    if (!workTypes || !area) {
        state.SkipWithError("project tab without its lists");
        return;
    }
    const auto timedTap = [&](std::vector<qint64> &nanos) {
        workTypes->setCurrentRow(1);
        tab->LbxProjekteItemClick();
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(tab->BtnPRBuchClick());
        nanos.push_back(t.nsecsElapsed());
        control<QTimer>(form, "Timer1")->stop();
        return area->fill() == BookingArea::SpringGreen
            && area->text() == QLatin1String("gebucht!");
    };
    std::vector<qint64> warmUp; // the first request loads the network-state backend
    if (!timedTap(warmUp)) {
        state.SkipWithError("warm-up project punch not booked");
        return;
    }
    std::vector<qint64> nanos;
    for (auto _ : state) {
        if (!timedTap(nanos)) {
            state.SkipWithError("project punch not booked");
            return;
        }
    }
    if (!f.services().db.run(QStringLiteral("select * from VYAPPBUCH")).rows.isEmpty()) {
        state.SkipWithError("a punch went to the offline table instead of the server");
        return;
    }
    report(state, QStringLiteral("BM_Project_Sent (tap to \"gebucht!\", demo server)"), nanos,
        100 + 15);
}

void BM_Project_Fill10k(benchmark::State &state)
{
    quietLog();
    FormFixture f;
    TabbedForm &form = startWindow(f, closedPortAddress());
    if (!addRows(f.services().db, 2, 10000, QStringLiteral("P"), 1)
        || !addRows(f.services().db, 3, 1000, QStringLiteral("A"), 1)) {
        state.SkipWithError("master data not stored");
        return;
    }
    form.show();
    control<QTabWidget>(form, "TC1")->setCurrentWidget(tabPage<ProjectTab>(form, "TIPROJEKT"));
    const QListWidget *projects = tabPage<ProjectTab>(form, "TIPROJEKT")
                                      ->findChild<QListWidget *>(QStringLiteral("LbxProjekte"));
    const QListWidget *workTypes = tabPage<ProjectTab>(form, "TIPROJEKT")
                                       ->findChild<QListWidget *>(QStringLiteral("LbxArbeit"));
    if (!projects || !workTypes) {
        state.SkipWithError("project tab without its lists");
        return;
    }
    std::vector<qint64> nanos;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects()
            && tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes();
        nanos.push_back(t.nsecsElapsed());
        if (!ok || projects->count() != 10000 || workTypes->count() != 1001) {
            state.SkipWithError("lists not filled");
            return;
        }
        QCoreApplication::processEvents(); // the lists are laid out and drawn between fills
    }
    report(
        state, QStringLiteral("BM_Project_Fill10k (10,000 projects, 1,000 work types)"), nanos, 50);
}

void BM_Correction_Booked(benchmark::State &state)
{
    quietLog();
    Demo demo;
    if (!demo.start()) {
        state.SkipWithError(qPrintable(QStringLiteral("demo server: ") + demo.error));
        return;
    }
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address());
    // The reasons come from the demo server, as after "Aktualisieren".
    QCoro::waitFor(control<SettingsController>(form, "SettingsController")->Btn_UpdateAWGClick());
    tabPage<JournalTab>(form, "TIBuchungen")
        ->BtnBuchTagClick(0); // the day view, with the correction panel
    auto *types = form.findChild<Picker *>(QStringLiteral("CboBTyp"));
    auto *entries = form.findChild<Picker *>(QStringLiteral("CboKStat"));
    auto *time = form.findChild<TimeField *>(QStringLiteral("EdtTime"));
    CorrectionPanel *panel = tabPage<CorrectionPanel>(form, "RectBuchKorr");
    if (entries->count() < 2) {
        state.SkipWithError("no absence reasons from the demo server");
        return;
    }
    QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
    const auto timedYes = [&](std::vector<qint64> &nanos, int minute) {
        types->setCurrentIndex(0);
        entries->setCurrentIndex(1);
        time->setTime(QTime(7, minute));
        QCoro::waitFor(
            panel->cbBuchClick()); // the fixture answers No: the question is asked, nothing sent
        putMarker(grid);
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(panel->AddBuch(true));
        // The journal's refresh the correction starts ends with its call: no polling delay.
        while (ServerLink::awaitedCalls() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        nanos.push_back(t.nsecsElapsed());
        return rowCount(grid) > 1;
    };
    std::vector<qint64> warmUp;
    if (!timedYes(warmUp, 0)) {
        state.SkipWithError("warm-up correction not shown");
        return;
    }
    std::vector<qint64> nanos;
    int minute = 1;
    for (auto _ : state) {
        if (!timedYes(nanos, minute++)) {
            state.SkipWithError("correction not shown");
            return;
        }
    }
    const SqlResult copy
        = f.services().db.run(QStringLiteral("select count(*) from VYAPPBUCH2 where LNR>0"));
    const int rows = copy.rows.isEmpty() ? -1 : copy.rows.first().value(0).toInt();
    state.counters["journal_rows"] = rows;
    if (!f.services().db.run(QStringLiteral("select * from VYAPPBUCH")).rows.isEmpty()) {
        state.SkipWithError("a correction went to the offline table instead of the server");
        return;
    }
    report(state,
        QStringLiteral("BM_Correction_Booked (Yes to the refreshed day, %1 journal rows)")
            .arg(rows),
        nanos, 60);
}

enum class Feed { Source, SourceNoIndex, Nmea };

// A fix delivered by the position source until the first tab shows the new preview. Feed::Nmea
// writes the sentence into Qt's NMEA reader instead, which gathers the sentences of one fix
// for about 20 ms before it delivers it.
void positionUpdate(benchmark::State &state, Feed feed)
{
    quietLog();
    FormFixture f;
    TabbedForm &form = startWindow(f, closedPortAddress(), true);
    Database &db = f.services().db;
    if (!addRows(db, 1, 10000, QStringLiteral("K"), 1)
        || !addRows(db, 0, 50, QStringLiteral("G"), 1)
        || (feed == Feed::SourceNoIndex
            && !db.run(QStringLiteral("drop index VYAPPAWG_TYP_LNR")).ok)) {
        state.SkipWithError("master data not prepared");
        return;
    }
    ScriptedSource *scripted = nullptr;
    std::optional<Nmea::BufferSource> nmea;
    if (feed == Feed::Nmea) {
        nmea.emplace();
        f.services().position.setSource(nmea->source);
    } else {
        scripted = new ScriptedSource;
        f.services().position.setSource(scripted);
    }
    PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
    const BookingArea *area = tab->findChild<BookingArea *>(QStringLiteral("BtnBuchenOK"));
    if (!area) {
        state.SkipWithError("no booking area");
        return;
    }
    tab->BtnKOGEClick();
    // A reason and a cost centre far down the table: two lookups per preview.
    tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat = 40;
    tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt = 9876;
    tab->PreparePunch();
    int step = 0;
    const auto timedFix = [&](std::vector<qint64> &nanos) {
        ++step;
        const QString before = area->text();
        const double latitude = Nmea::north(50.11092, 10.0 * step);
        const QByteArray sentence = Nmea::rmc(latitude, 8.68245, step);
        QElapsedTimer t;
        t.start();
        if (scripted)
            scripted->deliver(latitude, 8.68245);
        else
            nmea->write(sentence);
        while (area->text() == before && t.elapsed() < 1000)
            QCoreApplication::processEvents();
        nanos.push_back(t.nsecsElapsed());
        return area->text() != before;
    };
    std::vector<qint64> warmUp;
    if (!timedFix(warmUp)) {
        state.SkipWithError("warm-up fix not shown");
        return;
    }
    std::vector<qint64> nanos;
    for (auto _ : state) {
        if (!timedFix(nanos)) {
            state.SkipWithError("fix not shown");
            return;
        }
    }
    if (!area->text().contains(QStringLiteral("K9875 - Eintrag 9875"))) {
        state.SkipWithError("the preview lacks the cost centre");
        return;
    }
    switch (feed) {
    case Feed::Source:
        report(state, QStringLiteral("BM_Position_Update (fix to preview, 10,000 cost centres)"),
            nanos, 1);
        break;
    case Feed::SourceNoIndex:
        report(state, QStringLiteral("BM_Position_Update_NoIndex (the same without the index)"),
            nanos);
        break;
    case Feed::Nmea:
        report(state, QStringLiteral("BM_Position_Update_Nmea (through Qt's NMEA reader)"), nanos);
        break;
    }
}

void BM_Position_Update(benchmark::State &state)
{
    positionUpdate(state, Feed::Source);
}

void BM_Position_Update_NoIndex(benchmark::State &state)
{
    positionUpdate(state, Feed::SourceNoIndex);
}

void BM_Position_Update_Nmea(benchmark::State &state)
{
    positionUpdate(state, Feed::Nmea);
}

} // namespace

BENCHMARK(BM_Project_Sent)->Iterations(Runs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project_Fill10k)->Iterations(Runs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Correction_Booked)->Iterations(Runs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Position_Update)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Position_Update_NoIndex)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Position_Update_Nmea)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

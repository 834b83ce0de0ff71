// One tap on the booking area, from the tap until the area shows its final state: against the
// loopback demo server (server time, then the punch), and with the server's port closed (the
// punch stored for later). Each tap is timed on its own; median_ms is the median of 20 taps.
// Each is measured against its floor in the same run: the area's flash plus what the tap
// cannot do without (sent: the server's time and the punch, two round trips; stored: a refused
// connect and one commit). The stored tap also counts the disk syncs of the client's files.
#include "base/log.h"
#include "benchfloor.h"
#include "benchutil.h"
#include "booking/punchtab.h"
#include "countingvfs.h"
#include "demoserver.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "widgets/bookingarea.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int Taps = 20;

// A window on a folder of its own, for identifier 0001 and the given server.
TabbedForm &startWindow(FormFixture &f, const QString &server)
{
    f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                   .arg(server)
                   .toUtf8());
    return f.start();
}

// The flash of the booking area alone, on an area of its own. Nanoseconds.
qint64 flashNanos()
{
    BookingArea area(QStringLiteral("FloorArea"), QStringLiteral("FloorLabel"));
    area.resize(200, 60);
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(FlashRect(&area));
    return t.nsecsElapsed();
}

int storedPunches(TabbedForm &form)
{
    return int(form.services().db.run(QStringLiteral("select * from VYAPPBUCH")).rows.size());
}

// Prepares a coming/going punch and times the tap on the area until the handler has set the
// area's final state. False when the area was not bookable or does not say "gebucht!".
bool timedTap(TabbedForm &form, std::vector<qint64> &nanos)
{
    PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
    const BookingArea *area = tab->findChild<BookingArea *>(QStringLiteral("BtnBuchenOK"));
    tab->BtnKOGEClick();
    if (!area || !area->isEnabled())
        return false;
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(tab->BtnBuchenOKClick());
    nanos.push_back(t.nsecsElapsed());
    // The reset timer would clear the area ten seconds later; the next tap prepares afresh.
    control<QTimer>(form, "Timer1")->stop();
    return area->fill() == BookingArea::SpringGreen && area->text() == QLatin1String("gebucht!");
}

void BM_Punch_Sent(benchmark::State &state)
{
    quietLog();
    QTemporaryDir serverDir;
    DemoServer server;
    QString error;
    if (!server.openDatabase(serverDir.filePath(QStringLiteral("demo.s3db")), true, &error)
        || !server.listen(QHostAddress::LocalHost, 0, &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("demo server: ") + error));
        return;
    }
    FormFixture f;
    TabbedForm &form = startWindow(f, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // The first request loads the network-state backend; that is start-up, not a tap.
    std::vector<qint64> warmUp;
    if (!timedTap(form, warmUp)) {
        state.SkipWithError("warm-up punch not booked");
        return;
    }

    std::vector<qint64> nanos;
    std::vector<qint64> floors;
    ServerLink &link = form.services().link;
    for (auto _ : state) {
        if (!timedTap(form, nanos)) {
            state.SkipWithError("punch not booked");
            return;
        }
        state.PauseTiming();
        const qint64 time = Floor::serverTime(link);
        const qint64 punch = Floor::savePunches(link, 1);
        if (time < 0 || punch < 0) {
            state.SkipWithError("the floor could not be measured");
            return;
        }
        floors.push_back(flashNanos() + time + punch);
        state.ResumeTiming();
    }
    if (storedPunches(form) != 0) {
        state.SkipWithError("a punch went to the offline table instead of the server");
        return;
    }
    reportAgainstFloor(state, QStringLiteral("BM_Punch_Sent"), nanos, medianMs(floors), 1.5);
}

void BM_Punch_StoredRefused(benchmark::State &state)
{
    quietLog();
    FormFixture f;
    TabbedForm &form = startWindow(f, closedPortAddress());
    std::vector<qint64> warmUp;
    if (!timedTap(form, warmUp)) {
        state.SkipWithError("warm-up punch not stored");
        return;
    }
    const int before = storedPunches(form);

    std::vector<qint64> nanos;
    std::vector<qint64> floors;
    long long syncs = 0;
    Floor::Commits floorCommits(f.dir.path());
    ServerLink &link = form.services().link;
    for (auto _ : state) {
        const long long syncsBefore = CountingVfs::syncs(f.dbPath());
        if (!timedTap(form, nanos)) {
            state.SkipWithError("punch not stored");
            return;
        }
        syncs += CountingVfs::syncs(f.dbPath()) - syncsBefore;
        state.PauseTiming();
        QElapsedTimer refused;
        refused.start();
        const bool answered
            = QCoro::waitFor(link.call(QString::fromLatin1(ServerFunction::GetTime))).ok();
        const qint64 connect = refused.nsecsElapsed();
        const qint64 commit = floorCommits.run(1);
        if (answered || commit < 0) {
            state.SkipWithError("the floor could not be measured");
            return;
        }
        floors.push_back(flashNanos() + connect + commit);
        state.ResumeTiming();
    }
    const int stored = storedPunches(form) - before;
    if (stored != int(nanos.size())) {
        state.SkipWithError("not every tap left a row in VYAPPBUCH");
        return;
    }
    state.counters["stored_rows"] = stored;
    reportAgainstFloor(
        state, QStringLiteral("BM_Punch_StoredRefused"), nanos, medianMs(floors), 1.5);
    reportSyncs(state, "syncs_per_stored", syncs, stored);
}

} // namespace

BENCHMARK(BM_Punch_Sent)->Iterations(Taps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Punch_StoredRefused)->Iterations(Taps)->UseRealTime()->Unit(benchmark::kMillisecond);

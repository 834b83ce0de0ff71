// One tap on the booking area, through the first tab's real tap handler, from the tap until the
// area shows its final state: against the loopback demo server (server time, then the punch),
// and with the server's port closed (the punch stored for later). The tap writes its punch to
// the offline table before the flash; a sent punch's row is then deleted, a stored one's
// released to wait. Each tap is timed on its own; median_ms is the median of 20 taps. Each is
// measured against its floor in the same run: the area's flash plus the exchanges the tap
// cannot do without (sent: the server's time and the punch, two round trips; stored: a refused
// connect and the one commit that keeps the punch). The written row and its delete are not in
// the floor: they must fit in the goal of 1.10 times the floor.
//
// Both also count the client's commits and disk syncs during the taps (through the counting
// VFS: a commit is a sync of the write-ahead log after a frame with the commit mark; see
// countingvfs.h): syncs_per_commit (goal at most 1.05), commits_per_sent (the write and the
// delete: 2) and commits_per_stored (the write, and the server's time with the release when
// it was had: 1 or 2).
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
#include <QEventLoop>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Taps = 20;
constexpr double Goal = 1.10;

// The client's commits and disk syncs, added up over the taps.
struct DiskCounts {
    QString dbPath;
    long long syncs = 0;
    long long commits = 0;

    // Runs `step` and adds what it committed and synced to the client's files.
    template <typename Step>
    auto count(Step step)
    {
        const long long syncsBefore = CountingVfs::syncs(dbPath);
        const long long commitsBefore = CountingVfs::commits(dbPath);
        const auto result = step();
        syncs += CountingVfs::syncs(dbPath) - syncsBefore;
        commits += CountingVfs::commits(dbPath) - commitsBefore;
        return result;
    }
};

// The counting VFS sees the commits of a file of the fixture's folder as they are made; a
// benchmark whose commit counters would be wrong stops.
bool commitsCountable(benchmark::State &state, FormFixture &f)
{
    Floor::Commits probe(f.dir.path());
    if (probe.run(2) < 0 || !probe.countedAsMade()) {
        state.SkipWithError("the counting VFS does not count commits (no write-ahead log?)");
        return false;
    }
    return true;
}

// A window on a folder of its own, for identifier 0001 and the given server.
TabbedForm &startWindow(FormFixture &f, const QString &server)
{
    f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                   .arg(server)
                   .toUtf8());
    return f.start();
}

// Qt lets a 100 ms timer such as the flash's fire up to 5 % early or late, so that it wakes on
// a 100 ms mark of the monotonic clock: one that starts between 5 and 50 ms after a mark fires
// after 95 ms, one that starts between 50 and 95 ms after a mark fires after 105 ms. Left to
// chance, the median of 20 flashes is 95, 100 or 105 ms, and a ratio against the floor moves
// by up to 10 %. So the tap and the floor's flash both start 15 ms after a mark (the waiting
// is not timed), and both flashes last 95 ms: the tap's write before its flash may take up to
// 30 ms before its flash would start in the other half.
void startOnFlashGrid()
{
    using namespace std::chrono;
    const auto sinceMark
        = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 100;
    const auto wait = (115 - sinceMark) % 100;
    QEventLoop loop;
    QTimer::singleShot(milliseconds(wait), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The flash of the booking area alone, on an area of its own. Nanoseconds.
qint64 flashNanos()
{
    BookingArea area(QStringLiteral("FloorArea"), QStringLiteral("FloorLabel"));
    area.resize(200, 60);
    startOnFlashGrid();
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(FlashRect(&area));
    return t.nsecsElapsed();
}

int storedPunches(FormFixture &f)
{
    return int(f.services().db.run(QStringLiteral("select * from VYAPPBUCH")).rows.size());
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
    startOnFlashGrid();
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

    if (!commitsCountable(state, f))
        return;

    std::vector<qint64> nanos;
    std::vector<qint64> floors;
    DiskCounts disk{f.dbPath()};
    ServerLink &link = f.services().link;
    for (auto _ : state) {
        if (!disk.count([&] { return timedTap(form, nanos); })) {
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
    if (storedPunches(f) != 0) {
        state.SkipWithError("a punch went to the offline table instead of the server");
        return;
    }
    reportAgainstFloor(state, QStringLiteral("BM_Punch_Sent"), nanos, medianMs(floors), Goal);
    reportSyncs(state, "syncs_per_commit", disk.syncs, disk.commits);
    reportCommits(state, "commits_per_sent", disk.commits, (long long)(nanos.size()), 2, 2);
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
    const int before = storedPunches(f);

    std::vector<qint64> nanos;
    std::vector<qint64> floors;
    DiskCounts disk{f.dbPath()};
    Floor::Commits floorCommits(f.dir.path());
    ServerLink &link = f.services().link;
    for (auto _ : state) {
        if (!disk.count([&] { return timedTap(form, nanos); })) {
            state.SkipWithError("punch not stored");
            return;
        }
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
    const int stored = storedPunches(f) - before;
    if (stored != int(nanos.size())) {
        state.SkipWithError("not every tap left a row in VYAPPBUCH");
        return;
    }
    if (!floorCommits.countedAsMade()) {
        state.SkipWithError("the counting VFS did not count the floor's commits");
        return;
    }
    state.counters["stored_rows"] = stored;
    reportAgainstFloor(
        state, QStringLiteral("BM_Punch_StoredRefused"), nanos, medianMs(floors), Goal);
    reportSyncs(state, "syncs_per_commit", disk.syncs, disk.commits);
    reportCommits(state, "commits_per_stored", disk.commits, stored, 1, 2);
}

} // namespace

BENCHMARK(BM_Punch_Sent)->Iterations(Taps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Punch_StoredRefused)->Iterations(Taps)->UseRealTime()->Unit(benchmark::kMillisecond);

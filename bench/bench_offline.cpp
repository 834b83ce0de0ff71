// The offline queue: 200 stored punches sent to the loopback demo server, from the start of
// the run until the table is empty. Each punch is one request, one delete and one message.
// Measured against its floor in the same run: 200 SavePunch round trips to the same server
// (its own commit included) plus 200 one-row commits on the same disk. Also counted: the disk
// syncs of the client's files per resent punch.
#include "app/services.h"
#include "benchfloor.h"
#include "benchutil.h"
#include "booking/offlinequeue.h"
#include "countingvfs.h"
#include "demoserver.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/formfixture.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Stored = 200;

void BM_Offline_Resend200(benchmark::State &state)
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
    f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=127.0.0.1:%1\ntimeout=2\nlocation=0\n")
                   .arg(server.port())
                   .toUtf8());
    f.start();
    AppServices &s = f.services();

    std::vector<qint64> nanos;
    std::vector<qint64> floors;
    Floor::Commits floorCommits(f.dir.path());
    long long syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Transaction t(s.db);
            for (int i = 0; i < Stored; ++i)
                (void)s.queue.insert({QStringLiteral("2024-12-09 %1:%2:00")
                                          .arg(7 + i / 60, 2, 10, QLatin1Char('0'))
                                          .arg(i % 60, 2, 10, QLatin1Char('0')),
                    0, 0, 0, 8.68245, 50.11092});
            if (!t.commit()) {
                state.SkipWithError("punches not stored");
                return;
            }
        }
        f.dialogs.messages.clear();
        state.ResumeTiming();
        const long long syncsBefore = CountingVfs::syncs(f.dbPath());
        QElapsedTimer timer;
        timer.start();
        const OfflineQueue::Summary sent = QCoro::waitFor(s.offline.SendOfflinePunches());
        nanos.push_back(timer.nsecsElapsed());
        syncs += CountingVfs::syncs(f.dbPath()) - syncsBefore;
        if (sent.sent != Stored || s.queue.count() != 0) {
            state.SkipWithError("not every stored punch was sent and deleted");
            return;
        }
        state.PauseTiming();
        const qint64 trips = Floor::savePunches(s.link, Stored);
        const qint64 commits = floorCommits.run(Stored);
        if (trips < 0 || commits < 0) {
            state.SkipWithError("the floor could not be measured");
            return;
        }
        floors.push_back(trips + commits);
        state.ResumeTiming();
    }
    reportAgainstFloor(state, QStringLiteral("BM_Offline_Resend200"), nanos, medianMs(floors), 1.5);
    reportSyncs(state, "syncs_per_resent", syncs, (long long)(nanos.size()) * Stored);
}

} // namespace

BENCHMARK(BM_Offline_Resend200)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

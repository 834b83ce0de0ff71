// One server function through the server link against a loopback FakeServer, beside the bare
// HTTP round trip to the same server, and a refused connection. Each benchmark reports the
// median of its calls as the counter median_ms.
#include "base/log.h"
#include "server/serverlink.h"
#include "base/livesettings.h"
#include "support/fakeserver.h"

#include "benchutil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The layer's median, kept for the comparison printed with the raw round trip that follows it.
double s_callMedianMs = 0;

void BM_ServerCall_Loopback(benchmark::State &state)
{
    quietLog();
    FakeServer fake;
    fake.setDefault(
        QStringLiteral("getTime"), FakeServer::Reply::envelope(QStringLiteral("OK_202401051230")));
    LiveSettings settings;
    settings.server = fake.address();
    settings.timeout = 5;
    Log log;
    ServerLink link(settings, log); // IsOnline asked for real: part of every call
    (void)link.call(QStringLiteral("getTime")); // loads the network-state backend once

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const ServerLink::Result r = link.call(QString::fromLatin1(ServerFunction::GetTime));
        nanos.push_back(t.nsecsElapsed());
        if (!r.ok()) {
            state.SkipWithError("call failed");
            break;
        }
    }
    s_callMedianMs = medianMs(nanos);
    report(state, QStringLiteral("BM_ServerCall_Loopback (one call through the layer)"), nanos);
}

void BM_RawHttp_Loopback(benchmark::State &state)
{
    FakeServer fake;
    fake.setDefault(
        QStringLiteral("getTime"), FakeServer::Reply::envelope(QStringLiteral("OK_202401051230")));
    QNetworkAccessManager nam;
    const QNetworkRequest request(
        QUrl(fake.baseUrl() + QStringLiteral("/datasnap/rest/VYKURest/getTime")));

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        QNetworkReply *reply = nam.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        nanos.push_back(t.nsecsElapsed());
        reply->deleteLater();
        if (body.isEmpty()) {
            state.SkipWithError("no body");
            break;
        }
        benchmark::DoNotOptimize(body);
    }
    report(state, QStringLiteral("BM_RawHttp_Loopback (bare HTTP round trip)"), nanos);
    const double added = s_callMedianMs - medianMs(nanos);
    state.counters["layer_added_ms"] = added;
    std::printf("the layer adds %.3f ms per call (goal <= 2 ms) %s\n", added,
                added <= 2 ? "met" : "MISSED");
    std::fflush(stdout);
}

void BM_ServerCall_Refused(benchmark::State &state)
{
    quietLog();
    LiveSettings settings;
    settings.server = closedPortAddress();
    settings.timeout = 2;
    Log log;
    ServerLink link(settings, log);
    (void)link.IsOnline();

    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const ServerLink::Result r = link.call(QString::fromLatin1(ServerFunction::GetTime));
        nanos.push_back(t.nsecsElapsed());
        if (r.ok() || !r.timedOut()) {
            state.SkipWithError("refused call not reported as failure");
            break;
        }
    }
    report(state, QStringLiteral("BM_ServerCall_Refused (connection refused)"), nanos, 10);
}

} // namespace

// Fixed counts, so each benchmark runs (and prints its line) once.
BENCHMARK(BM_ServerCall_Loopback)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_RawHttp_Loopback)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_ServerCall_Refused)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

// One server function through the server link against a loopback FakeServer, beside the bare
// libcurl round trip to the same server, and a refused connection. Each benchmark reports the
// median of its calls as the counter median_ms.
//
// The bare round trip is the same exchange on a worker, awaited the same way (the server
// answers from this thread's event loop), without the link's reset, online check, redirect
// check and unwrapping. Link calls and bare round trips take turns in one loop, so a change
// in the machine's load weighs on both alike. The Qt network round trip is for comparison.
#include "base/livesettings.h"
#include "base/log.h"
#include "benchutil.h"
#include "server/curlexchange.h"
#include "server/serverlink.h"
#include "support/fakeserver.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// One GET through the exchange the link uses, on a worker, awaited in a local event loop.
HttpResult bareRoundTrip(HttpExchange &exchange, const HttpRequest &request)
{
    static const std::atomic_bool notCancelled{false};
    QFuture<HttpResult> future
        = QtConcurrent::run([&] { return exchange.get(request, notCancelled); });
    QEventLoop loop;
    QFutureWatcher<HttpResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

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
    (void)QCoro::waitFor(
        link.call(QStringLiteral("getTime"))); // loads the network-state backend once

    CurlExchange exchange;
    HttpRequest request;
    request.url = (fake.baseUrl() + QStringLiteral("/datasnap/rest/VYKURest/getTime")).toUtf8();
    request.headers = {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
        {"Accept-Charset", "utf-8, *;q=0.8"}, {"User-Agent", "VY.app"}};
    request.timeoutMs = 5000;

    std::vector<qint64> linkNanos;
    std::vector<qint64> bareNanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const ServerLink::Result r
            = QCoro::waitFor(link.call(QString::fromLatin1(ServerFunction::GetTime)));
        linkNanos.push_back(t.nsecsElapsed());
        t.start();
        const HttpResult bare = bareRoundTrip(exchange, request);
        bareNanos.push_back(t.nsecsElapsed());
        if (!r.ok() || !bare.complete || bare.body.isEmpty()) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(bare);
    }
    report(state, QStringLiteral("BM_ServerCall_Loopback (one call through the layer)"), linkNanos);
    const double bareMs = medianMs(bareNanos);
    std::printf("bare libcurl round trip, awaited the same way: median of %zu runs %.3f ms\n",
        bareNanos.size(), bareMs);
    const double added = medianMs(linkNanos) - bareMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["layer_added_ms"] = added;
    std::printf("the layer adds %.3f ms per call (goal <= 0.1 ms) %s\n", added,
        added <= 0.1 ? "met" : "MISSED");
    std::fflush(stdout);
}

void BM_RawQt_Loopback(benchmark::State &state)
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
    report(
        state, QStringLiteral("BM_RawQt_Loopback (Qt network round trip, for comparison)"), nanos);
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
        const ServerLink::Result r
            = QCoro::waitFor(link.call(QString::fromLatin1(ServerFunction::GetTime)));
        nanos.push_back(t.nsecsElapsed());
        if (r.ok() || r.outcome != CallOutcome::Refused) {
            state.SkipWithError("refused call not reported as failure");
            break;
        }
    }
    report(state, QStringLiteral("BM_ServerCall_Refused (connection refused)"), nanos, 1);
}

} // namespace

// Fixed counts, so each benchmark runs (and prints its line) once.
BENCHMARK(BM_ServerCall_Loopback)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_RawQt_Loopback)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_ServerCall_Refused)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

// The start of the real program: `vyapp --self-test` as a child process on a folder of its own,
// with the server down (a closed port), until it has printed the window's state and ended.
// Reported from the child's own resource usage: cpu_ms (user + system time) and peak_rss_mb
// (its largest resident set), medians of the runs. Goal: at most 100 ms and 40 MB. The app is
// started through vyapp-startmeter: a child started straight from this program would report
// this program's peak memory, not its own (see bench/startmeter/startmeter.cpp).
// Each run also starts the floor, vyapp-startfloor: a bare Qt Widgets window of seven tabs with
// a table each and a label, an SQLite file opened, one turn of the event loop. Its medians are
// floor_cpu_ms and floor_rss_mb; cpu_ratio and rss_ratio say how far the app is above it.
// VYAPP_BENCH_PROGRAM names another build of the app to start instead (an earlier one, to
// compare against the same floor in the same run).
#include "benchutil.h"
#include "support/fakeserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

struct Usage {
    double cpuMs = 0;
    double peakMb = 0;
};

QByteArray appProgram()
{
    const QByteArray other = qgetenv("VYAPP_BENCH_PROGRAM");
    return other.isEmpty() ? QByteArray(VY_APP_BIN) : other;
}

// Starts the program through the meter and waits for it; its usage, or nothing when it did not
// end with 0.
std::optional<Usage> runChild(
    const QByteArray &program, const QStringList &args, const QString &home)
{
    QTemporaryDir resultDir;
    const QByteArray resultFile = resultDir.filePath(QStringLiteral("usage")).toLocal8Bit();
    std::vector<QByteArray> argBytes{QByteArray(VY_STARTMETER_BIN), resultFile, program};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("HOME=") && !entry.startsWith("XDG_RUNTIME_DIR="))
            envBytes.push_back(entry);
    }
    envBytes.push_back("HOME=" + home.toLocal8Bit());
    envBytes.push_back("XDG_RUNTIME_DIR=" + home.toLocal8Bit());
    envBytes.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    QFile result(QString::fromLocal8Bit(resultFile));
    if (!result.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = result.readAll().simplified().split(' ');
    if (fields.size() != 3 || fields.at(2) != "0")
        return std::nullopt;
    return Usage{fields.at(0).toDouble(), fields.at(1).toDouble() / 1024.0}; // kilobytes
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One start of the app on a folder of its own, the server down.
std::optional<Usage> startApp(const QTemporaryDir &dir)
{
    const QString docs = dir.filePath(QStringLiteral("documents"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(docs);
    QDir().mkpath(home);
    QFile ini(docs + QStringLiteral("/VYAPP.INI"));
    if (!ini.open(QIODevice::WriteOnly))
        return std::nullopt;
    ini.write(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=1\n")
                  .arg(closedPortAddress())
                  .toUtf8());
    ini.close();
    return runChild(appProgram(),
        {QStringLiteral("--self-test"), QStringLiteral("--documents"), docs,
            QStringLiteral("--workdir"), dir.filePath(QStringLiteral("work"))},
        home);
}

// One start of the floor in a folder of its own.
std::optional<Usage> startFloor(const QTemporaryDir &dir)
{
    const QString home = dir.filePath(QStringLiteral("floorhome"));
    QDir().mkpath(home);
    return runChild(
        QByteArray(VY_STARTFLOOR_BIN), {dir.filePath(QStringLiteral("floor.s3db"))}, home);
}

void BM_Startup(benchmark::State &state)
{
    std::vector<double> cpu;
    std::vector<double> rss;
    std::vector<double> floorCpu;
    std::vector<double> floorRss;
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::optional<Usage> usage = startApp(dir);
        if (!usage) {
            state.SkipWithError("vyapp --self-test did not end with 0");
            return;
        }
        const std::optional<Usage> floor = startFloor(dir);
        if (!floor) {
            state.SkipWithError("vyapp-startfloor did not end with 0");
            return;
        }
        cpu.push_back(usage->cpuMs);
        rss.push_back(usage->peakMb);
        floorCpu.push_back(floor->cpuMs);
        floorRss.push_back(floor->peakMb);
    }
    const double cpuMs = median(cpu);
    const double rssMb = median(rss);
    const double floorCpuMs = median(floorCpu);
    const double floorRssMb = median(floorRss);
    state.counters["cpu_ms"] = cpuMs;
    state.counters["peak_rss_mb"] = rssMb;
    state.counters["floor_cpu_ms"] = floorCpuMs;
    state.counters["floor_rss_mb"] = floorRssMb;
    state.counters["cpu_ratio"] = floorCpuMs > 0 ? cpuMs / floorCpuMs : 0;
    state.counters["rss_ratio"] = floorRssMb > 0 ? rssMb / floorRssMb : 0;
    std::printf("BM_Startup: median of %zu starts %.1f ms CPU (goal <= 100) %s, peak %.1f MB "
                "(goal <= 40) %s; floor %.1f ms, %.1f MB: %.2fx CPU, %.2fx memory\n",
        cpu.size(), cpuMs, cpuMs <= 100 ? "met" : "MISSED", rssMb, rssMb <= 40 ? "met" : "MISSED",
        floorCpuMs, floorRssMb, floorCpuMs > 0 ? cpuMs / floorCpuMs : 0,
        floorRssMb > 0 ? rssMb / floorRssMb : 0);
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_Startup)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

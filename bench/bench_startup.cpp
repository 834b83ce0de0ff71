// The start of the real program: `vyapp --self-test` as a child process on a folder of its own,
// with the server down (a closed port), until it has printed the window's state and ended.
// Reported from the child's own resource usage: cpu_ms (user + system time) and peak_rss_mb
// (its largest resident set), medians of the runs. Goal: at most 100 ms and 40 MB.
#include "benchutil.h"
#include "support/fakeserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// Starts the program and waits for it; its rusage, or false when it did not end with 0.
bool runChild(const QStringList &args, const QString &home, rusage *usage)
{
    std::vector<QByteArray> argBytes{QByteArray(VY_APP_BIN)};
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
        return false;
    int status = 0;
    if (wait4(pid, &status, 0, usage) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_Startup(benchmark::State &state)
{
    std::vector<double> cpu;
    std::vector<double> rss;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString docs = dir.filePath(QStringLiteral("documents"));
        const QString home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(docs);
        QDir().mkpath(home);
        QFile ini(docs + QStringLiteral("/VYAPP.INI"));
        if (!ini.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no settings file");
            return;
        }
        ini.write(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=1\n")
                      .arg(closedPortAddress())
                      .toUtf8());
        ini.close();
        rusage usage{};
        if (!runChild({QStringLiteral("--self-test"), QStringLiteral("--documents"), docs,
                          QStringLiteral("--workdir"), dir.filePath(QStringLiteral("work"))},
                home, &usage)) {
            state.SkipWithError("vyapp --self-test did not end with 0");
            return;
        }
        const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        cpu.push_back(ms(usage.ru_utime) + ms(usage.ru_stime));
        rss.push_back(usage.ru_maxrss / 1024.0); // kilobytes on Linux
    }
    const double cpuMs = median(cpu);
    const double rssMb = median(rss);
    state.counters["cpu_ms"] = cpuMs;
    state.counters["peak_rss_mb"] = rssMb;
    std::printf("BM_Startup: median of %zu starts %.1f ms CPU (goal <= 100) %s, peak %.1f MB "
                "(goal <= 40) %s\n",
        cpu.size(), cpuMs, cpuMs <= 100 ? "met" : "MISSED", rssMb, rssMb <= 40 ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_Startup)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

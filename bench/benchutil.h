#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

// The median of the measured calls, in milliseconds: the figure each benchmark reports as
// its counter "median_ms" (the mean suffers from whatever else the machine is doing).
inline double medianMs(std::vector<qint64> nanos)
{
    if (nanos.empty())
        return 0;
    std::sort(nanos.begin(), nanos.end());
    const size_t n = nanos.size();
    const double mid
        = n % 2 ? double(nanos[n / 2]) : (double(nanos[n / 2 - 1]) + double(nanos[n / 2])) / 2;
    return mid / 1e6;
}

// The debug log stays quiet while a benchmark runs.
inline void quietLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("vyapp.debug=false"));
}

// Sets median_ms and floor_ms, the least the same work can cost on this machine in this run
// (the round trips and commits it cannot do without), and prints the ratio against the goal:
// "name: median of 5 runs 812.000 ms, floor 640.000 ms: 1.27x (goal <= 1.5x) met". A ratio
// holds on a busy disk, where an absolute time does not.
inline void reportAgainstFloor(benchmark::State &state, const QString &name,
    const std::vector<qint64> &nanos, double floorMs, double goalRatio)
{
    const double median = medianMs(nanos);
    state.counters["median_ms"] = median;
    state.counters["floor_ms"] = floorMs;
    const double ratio = floorMs > 0 ? median / floorMs : 0;
    state.counters["ratio"] = ratio;
    std::printf("%s: median of %zu runs %.3f ms, floor %.3f ms: %.2fx (goal <= %gx) %s\n",
        qPrintable(name), nanos.size(), median, floorMs, ratio, goalRatio,
        ratio <= goalRatio ? "met" : "MISSED");
    std::fflush(stdout);
}

// Sets the counter `counter` to the client's disk syncs per commit and prints it against
// the goal of about one sync per commit (checkpoints add a few); no commit at all misses it.
inline void reportSyncs(
    benchmark::State &state, const char *counter, long long syncs, long long commits)
{
    constexpr double goal = 1.05;
    const double perCommit = commits > 0 ? double(syncs) / double(commits) : 0;
    state.counters[counter] = perCommit;
    std::printf("%s: %lld syncs of the client's files for %lld commits: %.3f (goal <= %g) %s\n",
        counter, syncs, commits, perCommit, goal,
        commits > 0 && perCommit <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

// Sets the counter `counter` to the client's commits per punch and prints it against what the
// punch's road should commit ("expected 2", "expected 1 or 2").
inline void reportCommits(benchmark::State &state, const char *counter, long long commits,
    long long punches, double least, double most)
{
    const double perPunch = punches > 0 ? double(commits) / double(punches) : 0;
    state.counters[counter] = perPunch;
    const bool met = perPunch >= least && perPunch <= most;
    if (least == most)
        std::printf(
            "%s: %lld commits of the client's file for %lld punches: %.3f (expected %g) %s\n",
            counter, commits, punches, perPunch, least, met ? "met" : "MISSED");
    else
        std::printf(
            "%s: %lld commits of the client's file for %lld punches: %.3f (expected %g to %g) %s\n",
            counter, commits, punches, perPunch, least, most, met ? "met" : "MISSED");
    std::fflush(stdout);
}

// Sets median_ms (and goal_ms when there is a goal) and prints one line a reader can take in
// at a glance: "name: median of 20 runs 103.9 ms (goal <= 115 ms) met".
inline void report(benchmark::State &state, const QString &name, const std::vector<qint64> &nanos,
    double goalMs = 0)
{
    const double median = medianMs(nanos);
    state.counters["median_ms"] = median;
    if (goalMs > 0) {
        state.counters["goal_ms"] = goalMs;
        std::printf("%s: median of %zu runs %.3f ms (goal <= %g ms) %s\n", qPrintable(name),
            nanos.size(), median, goalMs, median <= goalMs ? "met" : "MISSED");
    } else {
        std::printf("%s: median of %zu runs %.3f ms\n", qPrintable(name), nanos.size(), median);
    }
    std::fflush(stdout);
}

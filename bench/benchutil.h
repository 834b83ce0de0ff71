#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <algorithm>
#include <vector>

// The median of the measured calls, in milliseconds: the figure each benchmark reports as
// its counter "median_ms" (the mean suffers from whatever else the machine is doing).
inline double medianMs(std::vector<qint64> nanos)
{
    if (nanos.empty())
        return 0;
    std::sort(nanos.begin(), nanos.end());
    const size_t n = nanos.size();
    const double mid = n % 2 ? double(nanos[n / 2])
                             : (double(nanos[n / 2 - 1]) + double(nanos[n / 2])) / 2;
    return mid / 1e6;
}

// The debug log stays quiet while a benchmark runs.
inline void quietLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("vyapp.debug=false"));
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

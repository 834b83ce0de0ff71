#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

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

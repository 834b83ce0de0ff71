// ParseStamp on any pattern and text. Input: "pattern\ntext"; without a line break the
// server's pattern "yyyymmddhhnn" and the whole input as text. The result is -1 (no valid date
// or time) or a day from the years 1 to 9999 (before 30 December 1899 below 0; a year 0 gives
// a time of day, from 0 to below 1) at a whole minute.
#include "fuzzcheck.h"
#include "server/replyparsing.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const double first = DayTime::fromDate(QDate(1, 1, 1)).days;
    static const double end = DayTime::fromDate(QDate(10000, 1, 1)).days;
    const auto [pattern, text] = Fuzz::splitLine(Fuzz::bytes(data, size));
    const QString p
        = pattern.isNull() ? QStringLiteral("yyyymmddhhnn") : QString::fromUtf8(pattern);
    const DayTime t = ParseStamp(p, QString::fromUtf8(text));
    if (t == DayTime::invalid())
        return 0;
    FUZZ_CHECK(std::isfinite(t.days) && t.days >= first && t.days < end);
    const double minutes = (t.days - std::floor(t.days)) * 24 * 60;
    FUZZ_CHECK(std::abs(minutes - std::round(minutes)) < 1e-3);
    return 0;
}

// The master-data parser on any payload. Input: one byte for the kind (modulo 4), then the
// payload. Every record or skipped line takes at least one ";" of the payload.
#include "fuzzcheck.h"
#include "server/masterdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto kind = MasterData::Kind(data[0] % 4);
    const QString payload = Fuzz::utf8(data + 1, size - 1);
    const MasterData::Parsed parsed = MasterData::parse(kind, payload);
    FUZZ_CHECK(parsed.records.size() + parsed.cut.skipped <= payload.count(QLatin1Char(';')));
    return 0;
}

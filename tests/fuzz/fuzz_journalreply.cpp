// The journal parser on any payload: every booking kept has a stamp the journal can show and
// no empty text, and every booking takes a ";" of the payload.
#include "fuzzcheck.h"
#include "server/journalreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString payload = Fuzz::utf8(data, size);
    const QList<JournalBooking> bookings = ParseJournalReply(payload);
    FUZZ_CHECK(bookings.size() <= payload.count(QLatin1Char(';')));
    for (const JournalBooking &b : bookings) {
        FUZZ_CHECK(IsJournalStamp(b.zeit));
        FUZZ_CHECK(!b.art.isEmpty() && !b.stat.isEmpty() && !b.kostSt.isEmpty());
    }
    return 0;
}

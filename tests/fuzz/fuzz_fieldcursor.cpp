// The field cursor as the reply loops use it: take fields while there is one. Input: one byte
// for the separator (";", ",", "_", "0|", "1|"), then the reply. The loop always ends, and
// fields, separators and the rest add up to the reply.
#include "fuzzcheck.h"
#include "server/replyparsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char16_t *const separators[] = {u";", u",", u"_", u"0|", u"1|"};
    const QStringView separator(separators[data[0] % 5]);
    const QString text = Fuzz::utf16(data + 1, size - 1);
    FieldCursor cursor(text);
    qsizetype taken = 0;
    while (cursor.hasField(separator)) {
        const qsizetype before = cursor.rest().size();
        const QString field = cursor.take(separator);
        FUZZ_CHECK(!field.contains(separator));
        FUZZ_CHECK(cursor.rest().size() == before - field.size() - separator.size());
        taken += field.size() + separator.size();
    }
    FUZZ_CHECK(taken + cursor.rest().size() == text.size());
    FUZZ_CHECK(cursor.take(separator).isEmpty());
    return 0;
}

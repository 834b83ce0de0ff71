// The field cursor that splits the server's replies: one take per row, and a whole record.
#include "server/replyparsing.h"
#include "support/warnings.h"

#include <QTest>

class TestFieldCursor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before every test function, so failOnUnexpectedWarnings is in force for
    // each row of take and for wholeRecord alike.
    void init() { failOnUnexpectedWarnings(); }
    // Each row gives a text and a separator, and expects three things: whether hasField finds the
    // separator, what take returns, and what rest holds afterwards. A field is everything before
    // the first whole occurrence of the separator.
    void take_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("hasField");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("rest");

        QTest::newRow("a field and its terminator leave the rest") << "a;b;"
                                                                   << ";" << true << "a"
                                                                   << "b;";
        // With no terminator, take returns an empty string and the cursor does not move, so rest
        // is still the whole text.
        QTest::newRow("a missing terminator gives an empty field and keeps the text")
            << "abc"
            << ";" << false << ""
            << "abc";
        QTest::newRow("an empty field is taken with its terminator") << ";b;"
                                                                     << ";" << true << ""
                                                                     << "b;";
        QTest::newRow("a terminator at the end leaves nothing") << "abc;"
                                                                << ";" << true << "abc"
                                                                << "";
        QTest::newRow("an empty text has no field") << ""
                                                    << ";" << false << ""
                                                    << "";
        QTest::newRow("the first terminator counts") << "a,b,c"
                                                     << "," << true << "a"
                                                     << "b,c";
        QTest::newRow("underscore") << "Gleitzeit_08:00_"
                                    << "_" << true << "Gleitzeit"
                                    << "08:00_";
        // In "10410|" the first "0|" starts at index 4. The field is therefore "1041" and both
        // separator characters are consumed, leaving nothing. The "0" at index 1 is followed by
        // "4", not "|", so it does not count.
        QTest::newRow("a two-character terminator is found where it first stands")
            << "10410|"
            << "0|" << true << "1041"
            << "";
        QTest::newRow("a two-character terminator is removed whole")
            << "7 Urlaub 1.-3.0|x"
            << "0|" << true << "7 Urlaub 1.-3."
            << "x";
        // The text holds "|" but never "1|", so no field is found.
        QTest::newRow("a lone bar is no terminator") << "ab|"
                                                     << "1|" << false << ""
                                                     << "ab|";
        QTest::newRow("half a terminator at the end is none") << "abc0"
                                                              << "0|" << false << ""
                                                              << "abc0";
    }

    // The order matters: hasField is asked before take, and rest is read after take, so rest shows
    // exactly what take consumed.
    void take()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        FieldCursor cursor(text);
        QTEST(cursor.hasField(separator), "hasField");
        QTEST(cursor.take(separator), "field");
        QTEST(cursor.rest().toString(), "rest");
    }

    // A journal booking taken field by field: the last field is what remains.
    void wholeRecord()
    {
        FieldCursor reply(QStringLiteral("202405201530,Kommt,,12,5;tail"));
        QVERIFY(reply.hasField(u";"));
        // The first record, "202405201530,Kommt,,12,5", goes into a second cursor that splits it
        // by commas, while reply keeps "tail".
        FieldCursor booking(reply.take(u";"));
        QCOMPARE(booking.take(u","), QStringLiteral("202405201530"));
        QCOMPARE(booking.take(u","), QStringLiteral("Kommt"));
        // Two adjacent commas give an empty third field.
        QCOMPARE(booking.take(u","), QString());
        // rest returns the remainder unsplit, so "12,5" stays whole even though it still holds a
        // comma.
        QCOMPARE(booking.rest(), u"12,5");
        QVERIFY(!reply.hasField(u";"));
        QCOMPARE(reply.rest(), u"tail");
    }
};

// QTEST_APPLESS_MAIN creates no application object, which suffices because this test only parses
// strings.
QTEST_APPLESS_MAIN(TestFieldCursor)
#include "tst_fieldcursor.moc"

// A time as typed into the correction, read without a window: one time or a reason to refuse.
#include "base/typedtime.h"
#include "support/warnings.h"

#include <QTest>

// Declaring the enum as a metatype lets it serve as a QTest data column and be read back by
// QFETCH.
Q_DECLARE_METATYPE(TypedTime::Refusal)

class TestTypedTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void parse_data()
    {
        QTest::addColumn<QString>("typed");
        // Refused inputs expect an invalid QTime, so a refusal must leave the time invalid.
        QTest::addColumn<QTime>("time"); // invalid: refused
        QTest::addColumn<TypedTime::Refusal>("refusal");
        using R = TypedTime::Refusal;
        const QTime half7(7, 30);
        // With three or four digits the last two are the minutes: "730" becomes hour 7, minute 30.
        QTest::newRow("\"0730\": four digits") << "0730" << half7 << R::None;
        QTest::newRow("\"730\": three digits") << "730" << half7 << R::None;
        QTest::newRow("\"7:30\"") << "7:30" << half7 << R::None;
        QTest::newRow("\"07:30\"") << "07:30" << half7 << R::None;
        QTest::newRow("\"7.30\": a full stop") << "7.30" << half7 << R::None;
        // One or two digits alone mean a whole hour.
        QTest::newRow("\"7\": the whole hour") << "7" << QTime(7, 0) << R::None;
        QTest::newRow("\"07\": the whole hour") << "07" << QTime(7, 0) << R::None;
        QTest::newRow("\"23\"") << "23" << QTime(23, 0) << R::None;
        QTest::newRow("\"2359\"") << "2359" << QTime(23, 59) << R::None;
        QTest::newRow("\"00:00\": midnight is a time") << "00:00" << QTime(0, 0) << R::None;
        QTest::newRow("\"0\"") << "0" << QTime(0, 0) << R::None;
        // Surrounding blanks and tabs are ignored before reading.
        QTest::newRow("blanks around") << " 7:30\t" << half7 << R::None;

        // "2400" reads as hour 24, which is refused as too large rather than turned into midnight.
        QTest::newRow("\"2400\": no hour 24") << "2400" << QTime() << R::HourTooLarge;
        QTest::newRow("\"24\"") << "24" << QTime() << R::HourTooLarge;
        QTest::newRow("\"25:00\"") << "25:00" << QTime() << R::HourTooLarge;
        QTest::newRow("\"7:60\": no minute 60") << "7:60" << QTime() << R::MinuteTooLarge;
        // "073" splits into hour 0 and minute 73, so it is refused for its minute, not read as
        // 07:03.
        QTest::newRow("\"073\": minute 73") << "073" << QTime() << R::MinuteTooLarge;
        QTest::newRow("\"abc\"") << "abc" << QTime() << R::NotATime;
        QTest::newRow("\"\": nothing") << "" << QTime() << R::Empty;
        QTest::newRow("blanks only") << "   " << QTime() << R::Empty;
        // After a separator exactly two minute digits are required.
        QTest::newRow("\"7:3\": one minute digit is not 07:03") << "7:3" << QTime() << R::NotATime;
        QTest::newRow("\"04:5\"") << "04:5" << QTime() << R::NotATime;
        QTest::newRow("\"7:\"") << "7:" << QTime() << R::NotATime;
        QTest::newRow("\":30\"") << ":30" << QTime() << R::NotATime;
        QTest::newRow("\"123:30\"") << "123:30" << QTime() << R::NotATime;
        QTest::newRow("\"07300\": five digits") << "07300" << QTime() << R::NotATime;
        QTest::newRow("\"7:30:00\": no seconds") << "7:30:00" << QTime() << R::NotATime;
        QTest::newRow("\"7 30\"") << "7 30" << QTime() << R::NotATime;
        QTest::newRow("\"-1\"") << "-1" << QTime() << R::NotATime;
        QTest::newRow("\"+730\"") << "+730" << QTime() << R::NotATime;
        QTest::newRow("\"7a\"") << "7a" << QTime() << R::NotATime;
        // Only ASCII digits count. Other Unicode digits are refused as not a time.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٧:٣٠") << QTime() << R::NotATime;
        QTest::newRow("full-width digits") << QString::fromUtf8("７３０") << QTime() << R::NotATime;
    }

    void parse()
    {
        QFETCH(QString, typed);
        QFETCH(QTime, time);
        QFETCH(TypedTime::Refusal, refusal);
        const TypedTime read = parseTypedTime(typed);
        QCOMPARE(read.refusal, refusal);
        // accepted() must agree with the refusal being None.
        QCOMPARE(read.accepted(), refusal == TypedTime::Refusal::None);
        QCOMPARE(read.time, time);
        // Each refusal has a message to show, and acceptance has none.
        QCOMPARE(refusalText(refusal).isEmpty(), refusal == TypedTime::Refusal::None);
        // What is accepted reads back as the same time from the way it is shown.
        if (read.accepted())
            QCOMPARE(parseTypedTime(typedTimeText(read.time)).time, time);
    }

    void shown_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << QTime(0, 0) << "00:00";
        QTest::newRow("morning") << QTime(7, 5) << "07:05";
        QTest::newRow("last minute") << QTime(23, 59) << "23:59";
        // The text has hours and minutes only, so the seconds are dropped.
        QTest::newRow("seconds are not shown") << QTime(12, 34, 56) << "12:34";
    }

    void shown()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(typedTimeText(time), text);
    }

    void minutesStart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("start");
        // This gives the index in the untrimmed input where the minutes begin. "07:30" gives 3,
        // just after the separator, and "7:" gives 2 even though no digits follow.
        QTest::newRow("\"07:30\"") << "07:30" << 3;
        QTest::newRow("\"7.30\"") << "7.30" << 2;
        QTest::newRow("\"7:\"") << "7:" << 2;
        QTest::newRow("\"0730\"") << "0730" << 2;
        QTest::newRow("\"730\"") << "730" << 1;
        // The leading blank is counted, so " 730" gives 2 where "730" gives 1.
        QTest::newRow("\" 730\"") << " 730" << 2;
        // The answer is -1 whenever the input has no minute part: one or two digits, five digits,
        // letters or nothing.
        QTest::newRow("\"7\": no minutes") << "7" << -1;
        QTest::newRow("\"07\": no minutes") << "07" << -1;
        QTest::newRow("\"abc\": no minutes") << "abc" << -1;
        QTest::newRow("\"07300\": no minutes") << "07300" << -1;
        QTest::newRow("\"\"") << "" << -1;
    }

    void minutesStart()
    {
        QFETCH(QString, typed);
        QFETCH(int, start);
        // The result is converted to int so that QCOMPARE compares values of the same type.
        QCOMPARE(int(typedMinutesStart(typed)), start);
    }
};

QTEST_GUILESS_MAIN(TestTypedTime)
#include "tst_typedtime.moc"

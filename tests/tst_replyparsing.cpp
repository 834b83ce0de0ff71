// The pure helpers of the server link: base address, envelope, escapes, stamps, DayTime.
#include "base/daytime.h"
#include "server/replyparsing.h"
#include "support/warnings.h"

#include <QTest>

namespace {
// Local time with summer time, so that a conversion that forgets it shows.
const bool g_timeZone = qputenv("TZ", "Europe/Berlin");
} // namespace

// Each data function fills the rows that its test slot of the same name runs through.
class TestReplyParsing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void baseAddress_data();
    void baseAddress();
    void unwrap_data();
    void unwrap();
    void decodeBody_data();
    void decodeBody();
    void unescape_data();
    void unescape();
    void parseStamp_data();
    void parseStamp();
    void dayTimeRoundTrip_data();
    void dayTimeRoundTrip();
    void dayTimeValues();
    void oneLine_data();
    void oneLine();
};

void TestReplyParsing::baseAddress_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("base");
    QTest::newRow("ipv4 with port") << "192.168.2.10:5001"
                                    << "http://192.168.2.10:5001";
    QTest::newRow("trailing slash") << "192.168.2.10:5001/"
                                    << "http://192.168.2.10:5001";
    QTest::newRow("http kept") << "http://192.168.2.10:5001"
                               << "http://192.168.2.10:5001";
    QTest::newRow("https kept") << "https://zeit.example.com/"
                                << "https://zeit.example.com";
    QTest::newRow("blanks trimmed") << "  10.0.0.1:8080 \t"
                                    << "http://10.0.0.1:8080";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("name and port") << "localhost:5001"
                                   << "http://localhost:5001";
    QTest::newRow("name, port, path") << "myhost:8080/vy/"
                                      << "http://myhost:8080/vy";
    QTest::newRow("plain name") << "zeitserver"
                                << "http://zeitserver";
    QTest::newRow("other scheme kept") << "ftp://host"
                                       << "ftp://host";
    QTest::newRow("scheme with plus") << "svn+ssh://host"
                                      << "svn+ssh://host";
    QTest::newRow("only one slash removed") << "http://host//"
                                            << "http://host/";
}

void TestReplyParsing::baseAddress()
{
    QFETCH(QString, field);
    QFETCH(QString, base);
    QCOMPARE(BaseAddressFromServerText(field), base);
}

// Success needs the body, after any white space or byte-order mark, to open with {"result":["
// directly followed by OK_. The payload runs from after the first OK_ up to the first "]}, and
// that closer plus the one character after it is dropped. For example, OK_a"]}"]}z keeps a, then
// drops "]}", drops the next ", and keeps ]}z, giving a]}z.
void TestReplyParsing::unwrap_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("payload");
    QTest::newRow("OK_ alone") << R"({"result":["OK_"]})" << true << "";
    QTest::newRow("payload") << R"({"result":["OK_202401051230"]})" << true << "202401051230";
    // A marker later in the string is not enough; OK_ must start the string.
    QTest::newRow("OK_ inside an error text is no success")
        << R"({"result":["Fehler: OK_ fehlt"]})" << false << R"({"result":["Fehler: OK_ fehlt"]})";
    QTest::newRow("first OK_ counts") << R"({"result":["OK_a OK_b"]})" << true << "a OK_b";
    QTest::newRow("one char after marker removed") << "{\"result\":[\"OK_x\"]}\n" << true << "x";
    QTest::newRow("second char after marker kept") << "{\"result\":[\"OK_x\"]}\r\n"
                                                   << true << "x\n";
    QTest::newRow("only first marker removed") << R"({"result":["OK_a"]}"]}z)" << true << "a]}z";
    QTest::newRow("bare OK_ text without envelope") << "OK_plain" << false << "OK_plain";
    QTest::newRow("white space between tokens")
        << "{ \"result\" :\r\n\t[ \"OK_x\"]}" << true << "x";
    QTest::newRow("white space before the envelope") << "\n {\"result\":[\"OK_x\"]}" << true << "x";
    QTest::newRow("byte-order mark")
        << QStringLiteral("\uFEFF{\"result\":[\"OK_x\"]}") << true << "x";
    // Escapes stay as they are here; UnescapeReply decodes them in a separate step.
    QTest::newRow("escapes stay for the caller")
        << R"({"result":["OK_M\u00fcller \"A\""]})" << true << R"(M\u00fcller \"A\")";
    QTest::newRow("blank inside the string before OK_")
        << R"({"result":[" OK_x"]})" << false << R"({"result":[" OK_x"]})";
    QTest::newRow("envelope after a prefix")
        << R"(<p>{"result":["OK_x"]})" << false << R"(<p>{"result":["OK_x"]})";
    QTest::newRow("other member") << R"({"error":["OK_x"]})" << false << R"({"error":["OK_x"]})";
    QTest::newRow("string not in an array")
        << R"({"result":"OK_x"})" << false << R"({"result":"OK_x"})";
    QTest::newRow("500 page mentioning OK_")
        << "<html><body>500 Internal Server Error: OK_ expected</body></html>" << false
        << "<html><body>500 Internal Server Error: OK_ expected</body></html>";
    QTest::newRow("404 echoing a path with BOOK_")
        << "Not found: /datasnap/rest/VYKURest/SavePunch/BOOK_0_202401051230_1_" << false
        << "Not found: /datasnap/rest/VYKURest/SavePunch/BOOK_0_202401051230_1_";
    QTest::newRow("no OK_") << R"({"result":["ERR_IMSI"]})" << false
                            << R"({"result":["ERR_IMSI"]})";
    QTest::newRow("html error page") << "<html>500</html>" << false << "<html>500</html>";
    QTest::newRow("lower case ok_")
        << R"({"result":["ok_x"]})" << false << R"({"result":["ok_x"]})";
}

// out starts as "stale" to show that it is always written. On failure it holds the whole body
// unchanged.
void TestReplyParsing::unwrap()
{
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(QString, payload);
    QString out = QStringLiteral("stale");
    QCOMPARE(UnwrapReply(body, &out), ok);
    QCOMPARE(out, payload);
}

// The charset comes from the Content-Type, quoted or not and in any case. A missing or unknown
// charset falls back to UTF-8.
void TestReplyParsing::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    QTest::newRow("no charset: utf-8")
        << QByteArray("M\xc3\xbcller") << QByteArray("application/json")
        << QString::fromUtf8("Müller");
    QTest::newRow("latin1") << QByteArray("M\xfcller")
                            << QByteArray("text/plain; charset=ISO-8859-1")
                            << QString::fromUtf8("Müller");
    QTest::newRow("quoted charset")
        << QByteArray("M\xfcller") << QByteArray("text/plain;charset=\"iso-8859-1\"")
        << QString::fromUtf8("Müller");
    QTest::newRow("unknown charset: utf-8")
        << QByteArray("M\xc3\xbcller") << QByteArray("text/plain; charset=x-nonsense")
        << QString::fromUtf8("Müller");
}

void TestReplyParsing::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QCOMPARE(DecodeBody(body, contentType), text);
}

void TestReplyParsing::unescape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("umlaut") << R"(M\u00fcller)" << QString::fromUtf8("Müller");
    QTest::newRow("upper-case digits") << R"(M\u00FCller)" << QString::fromUtf8("Müller");
    QTest::newRow("every occurrence") << R"(\u00e4\u00f6\u00e4)" << QString::fromUtf8("äöä");
    QTest::newRow("not hexadecimal: blank") << R"(a\u00zzb)"
                                            << "a b";
    QTest::newRow("beyond 255") << R"(\u0141ukasz)" << QString::fromUtf8("Łukasz");
    QTest::newRow("\\u0100") << R"(\u0100)" << QString::fromUtf8("Ā");
    QTest::newRow("surrogate pair") << R"(\ud83d\ude00!)" << QString::fromUtf8("😀!");
    QTest::newRow("lone surrogate") << R"(\ud83dx)" << QString::fromUtf8("\xef\xbf\xbdx");
    QTest::newRow("other escapes stay") << R"(a\nb\"c)"
                                        << R"(a\nb\"c)";
    QTest::newRow("\\u without digits stays") << R"(\uzzzz)"
                                              << R"(\uzzzz)";
    QTest::newRow("cut after \\u00") << R"(ab\u00)"
                                     << "ab ";
    QTest::newRow("one digit at the end") << R"(ab\u004)" << QString("ab") + QChar(4);
    QTest::newRow("decoded backslash is no escape") << R"(\u005cu00e9)"
                                                    << R"(\u00e9)";
    QTest::newRow("plain") << "Meier"
                           << "Meier";
}

void TestReplyParsing::unescape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UnescapeReply(text), expected);
}

// In the pattern, mm is the month and nn the minute. An invalid date gives days == -1. A stamp
// with year, month and day all zero is a bare time of day, with days in [0, 1). Text cut after the
// day gives midnight. A non-digit minute counts as 0, but a non-digit month invalidates the stamp.
void TestReplyParsing::parseStamp_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: -1 expected
    QTest::addColumn<QTime>("timeOnly"); // valid: a time of day without date

    const QString p = QStringLiteral("yyyymmddhhnn");
    QTest::newRow("5 Jan 2024 12:30")
        << p << "202401051230" << QDateTime(QDate(2024, 1, 5), QTime(12, 30)) << QTime();
    QTest::newRow("leap day") << p << "202402292359" << QDateTime(QDate(2024, 2, 29), QTime(23, 59))
                              << QTime();
    QTest::newRow("month 13") << p << "202413051230" << QDateTime() << QTime();
    QTest::newRow("month 0") << p << "202400051230" << QDateTime() << QTime();
    QTest::newRow("29 Feb 2023") << p << "202302291230" << QDateTime() << QTime();
    QTest::newRow("hour 24") << p << "202401052400" << QDateTime() << QTime();
    QTest::newRow("minute 60") << p << "202401051260" << QDateTime() << QTime();
    QTest::newRow("year 0000: time of day") << p << "000000001230" << QDateTime() << QTime(12, 30);
    QTest::newRow("cut after the day")
        << p << "20240105" << QDateTime(QDate(2024, 1, 5), QTime(0, 0)) << QTime();
    QTest::newRow("non-digit minute counts 0")
        << p << "2024010512xx" << QDateTime(QDate(2024, 1, 5), QTime(12, 0)) << QTime();
    QTest::newRow("non-digit month: invalid") << p << "2024ab051230" << QDateTime() << QTime();
    QTest::newRow("negative field") << p << "2024-1051230" << QDateTime() << QTime();
    // Empty text gives a DayTime equal to the time of day 00:00.
    QTest::newRow("empty text") << p << "" << QDateTime() << QTime(0, 0);
    QTest::newRow("two-digit year")
        << "ddmmyy"
        << "050124" << QDateTime(QDate(2024, 1, 5), QTime(0, 0)) << QTime();
    QTest::newRow("pattern without minutes")
        << "yyyymmddhh"
        << "2024010512" << QDateTime(QDate(2024, 1, 5), QTime(12, 0)) << QTime();
}

// Each row takes one of three outcomes: a time of day without date, a valid date whose stamp must
// round-trip, or the invalid marker -1.
void TestReplyParsing::parseStamp()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(QTime, timeOnly);
    const DayTime t = ParseStamp(pattern, text);
    if (timeOnly.isValid()) {
        QVERIFY(t.days >= 0 && t.days < 1);
        QCOMPARE(t, DayTime::fromTime(timeOnly));
    } else if (expected.isValid()) {
        QCOMPARE(t.toDateTime(), expected);
        // The stamp is always written in the full yyyyMMddHHmm form, whatever pattern was parsed.
        QCOMPARE(t.stamp(), expected.toString(QStringLiteral("yyyyMMddHHmm")));
    } else {
        QCOMPARE(t.days, -1.0);
    }
}

// These rows cover millisecond precision, the day after day 0, and a summer-time date under the TZ
// set above.
void TestReplyParsing::dayTimeRoundTrip_data()
{
    QTest::addColumn<QDateTime>("dt");
    QTest::newRow("minute") << QDateTime(QDate(2024, 1, 5), QTime(12, 30));
    QTest::newRow("last millisecond of a day")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
    QTest::newRow("odd milliseconds") << QDateTime(QDate(2031, 7, 14), QTime(7, 3, 11, 417));
    QTest::newRow("epoch + 1 day") << QDateTime(QDate(1899, 12, 31), QTime(0, 0));
    QTest::newRow("summer time") << QDateTime(QDate(2024, 7, 1), QTime(2, 30));
}

// The conversion must be exact both ways, and SQL text uses seconds without milliseconds.
void TestReplyParsing::dayTimeRoundTrip()
{
    QFETCH(QDateTime, dt);
    const DayTime t = DayTime::fromDateTime(dt);
    QCOMPARE(t.toDateTime(), dt);
    QCOMPARE(t.sqlText(), dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(DayTime::fromDateTime(t.toDateTime()), t);
}

// days counts whole days since 1899-12-30 plus the fraction of the day. For example, 2024-01-05 is
// day 45296, and noon adds 0.5.
void TestReplyParsing::dayTimeValues()
{
    // The day count itself: other systems read these numbers.
    QCOMPARE(DayTime::fromDate(QDate(1899, 12, 30)).days, 0.0);
    QCOMPARE(DayTime::fromDate(QDate(2024, 1, 5), QTime(12, 0)).days, 45296.5);
    // Here the fraction 0.75 is three quarters of a day, which is 18:00.
    QCOMPARE(DayTime(45296.75).toDateTime(), QDateTime(QDate(2024, 1, 5), QTime(18, 0)));

    // 0 is "not set"; -1 and below are no date; neither formats.
    QVERIFY(!DayTime().isSet());
    // invalid() counts as set but not valid, so set and valid are separate tests.
    QVERIFY(DayTime::invalid().isSet());
    QVERIFY(!DayTime::invalid().isValid());
    QVERIFY(!DayTime().toDateTime().isValid());
    QCOMPARE(DayTime::invalid().stamp(), QString());

    // A time of day without date formats its time.
    QCOMPARE(
        DayTime::fromTime(QTime(7, 5)).format(QStringLiteral("HH:mm")), QStringLiteral("07:05"));
    QCOMPARE(DayTime::fromDate(QDate(2024, 3, 9)).format(QStringLiteral("dd.MM.")),
        QStringLiteral("09.03."));

    // A value a hair below the next minute formats as that minute, not the one before.
    const DayTime nearly(DayTime::fromDate(QDate(2024, 1, 5), QTime(12, 30)).days - 1e-10);
    // The stamp rounds to the nearest minute. 1e-10 days is about 8.6 microseconds below 12:30 and
    // must still print as 12:30, not 12:29.
    QCOMPARE(nearly.stamp(), QStringLiteral("202401051230"));

    // DayTime values order by their day number, and unset (0) sorts before 00:01.
    QVERIFY(DayTime::fromDate(QDate(2024, 1, 5)) < DayTime::fromDate(QDate(2024, 1, 6)));
    QVERIFY(DayTime() < DayTime::fromTime(QTime(0, 1)));
}

// Each control character or line separator becomes one blank, so \r\n gives two blanks. A
// maxLength of -1 leaves the length alone. The cut counts UTF-16 units and never splits a pair:
// "ab" plus an emoji is 4 units long, so a limit of 3 keeps "ab".
void TestReplyParsing::oneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain text stays")
        << QStringLiteral("Müller, Hans") << 100 << QStringLiteral("Müller, Hans");
    QTest::newRow("line breaks and tabs become blanks")
        << QStringLiteral("a\r\nb\tc") << -1 << QStringLiteral("a  b c");
    QTest::newRow("NUL, DEL, next line, line and paragraph separators")
        << QStringLiteral("a") + QChar(0) + QStringLiteral("b\u007fc\u0085d\u2028e\u2029f") << -1
        << QStringLiteral("a b c d e f");
    QTest::newRow("cut to the length") << QStringLiteral("abcdef") << 4 << QStringLiteral("abcd");
    QTest::newRow("never inside a surrogate pair")
        << QStringLiteral("ab\U0001F600") << 3 << QStringLiteral("ab");
    QTest::newRow("a whole pair fits")
        << QStringLiteral("ab\U0001F600") << 4 << QStringLiteral("ab\U0001F600");
}

void TestReplyParsing::oneLine()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    // QTEST compares the result with the "line" column of the current row.
    QTEST(OneLine(text, maxLength), "line");
}

// No widgets are built here, so the guiless main is enough.
QTEST_GUILESS_MAIN(TestReplyParsing)
#include "tst_replyparsing.moc"

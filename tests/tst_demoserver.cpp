/*
 * Drives a DemoServer over real HTTP on the loopback interface and checks what it answers: the
 * {"result":["OK_..."]} envelope and payload formats, punches showing up in the journal and
 * accounts, the SQL language script, rejection of malformed URLs and broken HTTP, and the drop,
 * fail, delay, lost-answer and IMSI-error options. init gives each test a fresh temporary
 * database, a server pinned to a fixed clock on a system-chosen port, and a network access
 * manager, and cleanup frees them. Most requests go through get(), which prefixes the service path
 * and blocks until the reply finishes, and payload(), which strips the envelope with payloadOf().
 * Some tests use raw TCP sockets where the network access manager would hide or resend bytes, and
 * two start the standalone server program when it has been built.
 */
#include "demoserver.h"
#include "support/warnings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Service path that get() and the raw-socket requests put in front of the function call;
// malformedRequests_data puts it in each target itself, except the rows that test paths outside
// it.
const QByteArray kPrefix = "/datasnap/rest/VYKURest/";
// Monday 20 May 2024, 15:30: the server's clock in these tests.
const QDateTime kNow(QDate(2024, 5, 20), QTime(15, 30));

// Outcome of one request as get() collects it; body stays empty when the reply was no longer open
// to read.
struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// The result text of an answer, read with a real JSON parser; a null string when the body is not
// the {"result":["OK_..."]} envelope.
QString payloadOf(const QByteArray &body)
{
    // A body that is not JSON, or has no "result" array, yields an undefined value here, so
    // toString() gives an empty string and the prefix check below rejects it.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QString result = doc.object().value(QStringLiteral("result")).toArray().at(0).toString();
    if (!result.startsWith(QStringLiteral("OK_")))
        return {};
    // "OK_202405201530" gives "202405201530"; a bare "OK_" gives an empty but non-null string,
    // which is how callers tell an empty answer from a broken one.
    return result.mid(3);
}

// The authorizer the app runs an imported language file under: the script may touch VYAPPLANG
// and the schema table it lives in, nothing else, and may not steer the transaction.
int languageFileAuthorizer(
    void *, int action, const char *a, const char *, const char *, const char *)
{
    // Table names are upper-cased before comparing, so any spelling of VYAPPLANG passes; the
    // schema tables are listed because creating or dropping a table writes to them.
    const auto allowedTable = [](const char *name) {
        const QByteArray n = QByteArray(name).toUpper();
        return n == "VYAPPLANG" || n == "SQLITE_MASTER" || n == "SQLITE_SCHEMA"
            || n == "SQLITE_TEMP_MASTER";
    };
    // For the table actions and SQLITE_READ, SQLite passes the table name as the third argument,
    // which is the one checked here.
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_INSERT:
    case SQLITE_DELETE:
    case SQLITE_UPDATE:
    case SQLITE_READ:
        return allowedTable(a) ? SQLITE_OK : SQLITE_DENY;
    // Plain SELECT and function calls pass, but every column a SELECT reads still goes through
    // SQLITE_READ and thus the table check.
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    default:
        // A denied action makes the statement fail to prepare, so sqlite3_exec stops and returns
        // an error that languageFileRunsAsScript reports.
        return SQLITE_DENY; // transactions, pragmas, attach, indexes, triggers, views
    }
}

} // namespace

// Qt Test runs init before and cleanup after each slot, so no test sees another's punches or
// options; each slot named with a _data suffix supplies the rows for the slot of the same name.
class TestDemoServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replyFormats_data();
    void replyFormats();
    void unknownIdentifier_data();
    void unknownIdentifier();
    void punchShowsInJournal();
    void anyIdentifierIsEnrolled();
    void historyAlternatesComingAndGoing();
    void accountsFollowTheBookings();
    void vacationCountsPlannedDays();
    void languageFileRunsAsScript();
    void malformedRequests_data();
    void malformedRequests();
    void brokenHttp_data();
    void brokenHttp();
    void dropClosesWithoutAnswer();
    void failAnswersWithoutResult();
    void imsiErrorRefusesEveryPunch();
    void delayedAnswerDroppedWhenClientGaveUp();
    void lostAnswerDoesTheWork();
    void programPrintsItsPortAndRefusesRemoteBind();

private:
    // A transferTimeoutMs of zero leaves the request without a transfer timeout; a positive value
    // lets the client abort a slow answer.
    Reply get(const QByteArray &path, int transferTimeoutMs = 0);
    QString payload(const QByteArray &path);

    // Owned by the fixture: created in init, deleted in cleanup.
    QTemporaryDir *m_dir = nullptr;
    DemoServer *m_server = nullptr;
    QNetworkAccessManager *m_nam = nullptr;
};

void TestDemoServer::init()
{
    failOnUnexpectedWarnings();
    // A new directory per test, so the database file below starts fresh each time.
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_server = new DemoServer;
    // The fixed clock makes getTime answer 202405201530 and places "today", for the generated
    // history and the account figures, on that Monday.
    m_server->setClock([] { return kNow; });
    QString error;
    QVERIFY2(m_server->openDatabase(m_dir->filePath(QStringLiteral("demo.s3db")), false, &error),
        qPrintable(error));
    // Port 0 lets the system pick a free port; port() then reports the real one, which get() and
    // the raw-socket tests connect to.
    QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    QVERIFY(m_server->port() != 0);
    m_nam = new QNetworkAccessManager;
}

// The temporary directory is deleted last, after the server that holds the database file inside
// it.
void TestDemoServer::cleanup()
{
    delete m_nam;
    delete m_server;
    delete m_dir;
}

Reply TestDemoServer::get(const QByteArray &path, int transferTimeoutMs)
{
    // The path is appended as Latin-1 bytes; percent escapes such as %2F stay as written and reach
    // the server encoded.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(m_server->port())
        + QString::fromLatin1(kPrefix + path));
    QNetworkRequest request(url);
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = m_nam->get(request);
    // The spy is attached before the event loop runs again, so the finished signal cannot slip
    // past; a reply already finished is caught by isFinished().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // On timeout this only warns and goes on with whatever state the reply has, so the calling
    // test fails on its own checks.
    if (!reply->isFinished() && !finished.wait(15000))
        qWarning("no answer within 15 s for %s", path.constData());
    // Reading is skipped once the reply has been closed, giving an empty body rather than reading
    // from a closed device.
    Reply r{reply->error(), reply->isOpen() ? reply->readAll() : QByteArray()};
    // The manager owns the reply; deleteLater frees it on the next pass of the event loop, after
    // the values above have been copied out.
    reply->deleteLater();
    return r;
}

QString TestDemoServer::payload(const QByteArray &path)
{
    // A network error is only warned about; the empty body then makes payloadOf return a null
    // string, which the tests check for.
    const Reply r = get(path);
    if (r.error != QNetworkReply::NoError)
        qWarning("%s: network error %d", path.constData(), int(r.error));
    return payloadOf(r.body);
}

void TestDemoServer::replyFormats_data()
{
    QTest::addColumn<QByteArray>("path");
    // Matched against the decoded payload, so it sees real characters such as ü and Ł.
    QTest::addColumn<QString>("format"); // the whole payload must match
    QTest::addColumn<QByteArray>("rawPart"); // as it stands in the body, escaped

    // Repeated triples of two non-empty fields and a number, each ending in ";":
    // "Urlaub;U;1;Krank;K;2;" is two triples.
    const QString masterByName = QStringLiteral("^([^;]+;[^;]+;\\d+;)+$");
    QTest::newRow("time") << QByteArray("getTime") << QStringLiteral("^202405201530$")
                          << QByteArray("\"OK_202405201530\"");
    QTest::newRow("name with umlaut")
        << QByteArray("getName/0001") << QStringLiteral("^Müller, Hans$")
        << QByteArray("M\\u00fcller, Hans");
    QTest::newRow("name beyond Latin-1")
        << QByteArray("getName/0002") << QStringLiteral("^Wójcik, Łukasz$")
        << QByteArray("W\\u00f3jcik, \\u0141ukasz");
    QTest::newRow("absence reasons")
        << QByteArray("getAWG/0001") << masterByName << QByteArray("OK_Urlaub;U;1;Krank;K;2;");
    QTest::newRow("cost centres") << QByteArray("getKostST/0001") << masterByName
                                  << QByteArray("Lager;4711;1;");
    QTest::newRow("projects") << QByteArray("getProjekt/0001") << masterByName
                              << QByteArray("OK_P100;Neubau Halle;100;");
    QTest::newRow("work types") << QByteArray("getArbeit/0001") << masterByName
                                << QByteArray("OK_MA;Maurerarbeiten;1;");
    QTest::newRow("journal") << QByteArray("getZeitBuch/0001_20240301_20240701_")
                             << QStringLiteral("^(\\d{12},[^,;]*,[^,;]*,[^;]*;)+$")
                             << QByteArray(",Kommt,,;");
    QTest::newRow("time accounts")
        << QByteArray("getKonten/0001") << QStringLiteral("^([^_]+_(-?\\d{2,}:\\d{2}_){4})+$")
        << QByteArray("_\\u00dcberstunden_");
    QTest::newRow("vacation accounts")
        << QByteArray("getUrlaub/0001") << QStringLiteral("^([^;]+;\\d+,\\d;)+$")
        << QByteArray("OK_Anspruch;30,0;");
    QTest::newRow("vacation account with umlaut")
        << QByteArray("getUrlaub/0001") << QStringLiteral("^([^;]+;\\d+,\\d;)+$")
        << QByteArray(";\\u00dcbertrag Vorjahr;");
    QTest::newRow("applications") << QByteArray("getAntrag/0001_20240520_20240520_")
                                  << QStringLiteral("^(\\d+0\\|[^|]*<br>[^|]*0\\|[^|]+1\\|)+$")
                                  << QByteArray("0|<b>Urlaubsantrag</b><br>");
    QTest::newRow("application with umlauts")
        << QByteArray("getAntrag/0001_20240520_20240520_")
        << QStringLiteral("^(\\d+0\\|[^|]*<br>[^|]*0\\|[^|]+1\\|)+$")
        << QByteArray("1 Tag f\\u00fcr \\u00dcberstunden0|");
    QTest::newRow("language file")
        << QByteArray("getLangFile") << QStringLiteral("^DROP TABLE IF EXISTS VYAPPLANG ;")
        << QByteArray("\\\"Settings > Update\\\"");
}

void TestDemoServer::replyFormats()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, format);
    QFETCH(QByteArray, rawPart);

    const Reply r = get(path);
    QCOMPARE(r.error, QNetworkReply::NoError);
    // The envelope is checked on the raw bytes first, so a body that JSON would accept but written
    // differently still fails.
    QVERIFY2(r.body.startsWith("{\"result\":[\"OK_"), r.body.left(60).constData());
    QVERIFY(r.body.endsWith("\"]}"));
    // A byte of 0x80 or above fails either bound: it is negative where char is signed and above
    // 0x7e where it is unsigned.
    for (const char c : r.body)
        QVERIFY2(c >= 0x20 && c < 0x7f, "the body is printable ASCII, everything else escaped");
    QVERIFY2(r.body.contains(rawPart), r.body.left(200).constData());

    const QString text = payloadOf(r.body);
    QVERIFY2(!text.isNull(), r.body.left(200).constData());
    // Dot-matches-everything lets the anchored patterns work on payloads with line breaks, such as
    // the language script.
    QVERIFY2(QRegularExpression(format, QRegularExpression::DotMatchesEverythingOption)
                 .match(text)
                 .hasMatch(),
        qPrintable(text.left(300)));
}

void TestDemoServer::unknownIdentifier_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("expected");

    // An empty expected value compares equal to the empty non-null payload of a bare "OK_" answer.
    QTest::newRow("name") << QByteArray("getName/9999") << QString();
    QTest::newRow("absence reasons") << QByteArray("getAWG/9999") << QString();
    QTest::newRow("cost centres") << QByteArray("getKostST/9999") << QString();
    QTest::newRow("projects") << QByteArray("getProjekt/9999") << QString();
    QTest::newRow("work types") << QByteArray("getArbeit/9999") << QString();
    QTest::newRow("journal") << QByteArray("getZeitBuch/9999_20240301_20240701_") << QString();
    QTest::newRow("accounts") << QByteArray("getKonten/9999") << QString();
    QTest::newRow("vacation") << QByteArray("getUrlaub/9999") << QString();
    QTest::newRow("applications") << QByteArray("getAntrag/9999_20240520_20240520_") << QString();
    QTest::newRow("empty identifier") << QByteArray("getKonten/") << QString();
    // Unknown identifiers make a punch answer ERR_IMSI, while reads answer OK_ with nothing.
    QTest::newRow("punch") << QByteArray("SavePunch/9999_0_202405200815_0_0_0_8.68245_50.11092_")
                           << QStringLiteral("ERR_IMSI");
    QTest::newRow("punch without identifier")
        << QByteArray("SavePunch/_0_202405200815_0_0_0_0_0_") << QStringLiteral("ERR_IMSI");
}

void TestDemoServer::unknownIdentifier()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, expected);
    const QString text = payload(path);
    // Separates a well-formed empty answer from a network error or a broken envelope, both of
    // which give a null string.
    QVERIFY(!text.isNull());
    QCOMPARE(text, expected);
}

void TestDemoServer::punchShowsInJournal()
{
    // Saturday 18 May 2024: no made-up history on weekends, so the day holds only these punches.
    const QString taken = payload("SavePunch/0001_0_202405180915_0_2_1_8.68245_50.11092_");
    // The first punch must be accepted, not merely answered with a valid envelope.
    QVERIFY2(!taken.isNull() && !taken.contains(QStringLiteral("ERR_IMSI")), qPrintable(taken));
    // The other punches vary the trailing fields, including negative and exponent-notation
    // numbers, and each must still get an OK_ answer.
    QVERIFY(!payload("SavePunch/0001_0_202405181200_0_0_0_-1_-1_").isNull());
    QVERIFY(!payload("SavePunch/0001_0_202405181300_9_100_2_0_0_").isNull());
    QVERIFY(!payload("SavePunch/0001_0_202405181400_5_1_0_1E-6_0_").isNull());
    QVERIFY(!payload("SavePunch/0001_0_202405181700_0_0_0_0_0_").isNull());
    QVERIFY(!payload("SavePunch/0001_0_202405190800_0_0_0_0_0_").isNull());

    // Coming and going alternate within a day and start afresh with the next one.
    QCOMPARE(payload("getZeitBuch/0001_20240518_20240519_"),
        QStringLiteral("202405180915,Kommt,Krank,4711 Lager;"
                       "202405181200,Geht,,;"
                       "202405181300,Projekt,P100 Neubau Halle,EL Elektroinstallation;"
                       "202405181400,Abwesenheit,Urlaub,;"
                       "202405181700,Kommt,,;"
                       "202405190800,Kommt,,;"));
    // Both ends of the journal range are inclusive: a one-day range returns just that day's
    // booking.
    QCOMPARE(
        payload("getZeitBuch/0001_20240519_20240519_"), QStringLiteral("202405190800,Kommt,,;"));
    // Another employee's journal does not show them.
    QCOMPARE(payload("getZeitBuch/0002_20240518_20240518_"), QString());
}

void TestDemoServer::anyIdentifierIsEnrolled()
{
    // The app percent-encodes each argument: "a b/c" arrives as one path segment.
    const QByteArray punch = "SavePunch/a%20b%2Fc_0_202405180800_0_0_0_0_0_";
    // Before acceptAny, an unknown identifier gets ERR_IMSI on punches and an empty name.
    QCOMPARE(payload(punch), QStringLiteral("ERR_IMSI"));
    QCOMPARE(payload("getName/a%20b%2Fc"), QString());

    DemoServerOptions options;
    options.acceptAny = true;
    m_server->setOptions(options);
    QVERIFY(!payload(punch).contains(QStringLiteral("ERR_IMSI")));
    // With acceptAny, the name comes from DemoStore::generatedName applied to the decoded
    // identifier.
    QCOMPARE(payload("getName/a%20b%2Fc"), DemoStore::generatedName(QStringLiteral("a b/c")));
    QCOMPARE(payload("getZeitBuch/a%20b%2Fc_20240518_20240518_"),
        QStringLiteral("202405180800,Kommt,,;"));

    // An identifier holding "_" still arrives whole: the fixed fields are read from the right.
    QVERIFY(!payload("SavePunch/x_y_0_202405180900_0_0_0_0_0_").contains(QStringLiteral("ERR")));
    QCOMPARE(
        payload("getZeitBuch/x_y_20240518_20240518_"), QStringLiteral("202405180900,Kommt,,;"));
    // The x_y punch is not filed under "x": that journal stays empty.
    QCOMPARE(payload("getZeitBuch/x_20240518_20240518_"), QString());
}

void TestDemoServer::historyAlternatesComingAndGoing()
{
    const QString text = payload("getZeitBuch/0001_20240101_20240531_");
    // Splitting on ";" with SkipEmptyParts drops the empty piece after the final separator.
    QStringList bookings = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY(bookings.size() > 100);

    QMap<QDate, QStringList> kindsByDay;
    for (const QString &b : bookings) {
        // Each booking starts with its twelve-digit stamp; the first eight digits give the day,
        // the second comma field the kind.
        const QDate day = QDate::fromString(b.left(8), QStringLiteral("yyyyMMdd"));
        QVERIFY2(day.isValid(), qPrintable(b));
        kindsByDay[day].append(b.section(QLatin1Char(','), 1, 1));
    }
    // The history covers the three months before today, weekdays only, and not today itself.
    QCOMPARE(kindsByDay.firstKey(), QDate(2024, 2, 20));
    QCOMPARE(kindsByDay.lastKey(), QDate(2024, 5, 17));
    int absences = 0;
    int costCentres = 0;
    for (auto it = kindsByDay.cbegin(); it != kindsByDay.cend(); ++it) {
        QVERIFY2(it.key().dayOfWeek() <= 5, qPrintable(it.key().toString()));
        QStringList comings = it.value();
        // Cost-centre bookings sit between the comings and goings without taking a turn, so they
        // are removed before the order is checked.
        comings.removeAll(QStringLiteral("Kostenstelle"));
        // Counts the entries removed: a day of Kommt, Kostenstelle, Geht leaves two and adds one.
        costCentres += it.value().size() - comings.size();
        // A day holding only one absence booking counts as an absence day and is exempt from the
        // pairing check.
        if (comings == QStringList{QStringLiteral("Abwesenheit")}) {
            ++absences;
            continue;
        }
        // Every other weekday must pair up as Kommt, Geht, Kommt, Geht, starting with Kommt.
        QVERIFY2(comings.size() % 2 == 0, qPrintable(it.key().toString()));
        for (int i = 0; i < comings.size(); ++i)
            QCOMPARE(comings.at(i), i % 2 == 0 ? QStringLiteral("Kommt") : QStringLiteral("Geht"));
    }
    QVERIFY(absences > 0);
    QVERIFY(costCentres > 0);
    // The same history each time it is asked for.
    QCOMPARE(payload("getZeitBuch/0001_20240101_20240531_"), text);
}

void TestDemoServer::accountsFollowTheBookings()
{
    const auto accounts = [this] {
        QMap<QString, QStringList> byName;
        const QStringList f = payload("getKonten/0001").split(QLatin1Char('_'));
        // Splitting "Soll_08:00_a_b_c_" on "_" gives six pieces, the last empty; i + 4 < size
        // keeps only whole groups of name plus four values.
        for (int i = 0; i + 4 < f.size(); i += 5)
            byName.insert(f.at(i), f.mid(i + 1, 4));
        return byName;
    };
    QMap<QString, QStringList> before = accounts();
    // The assertions read columns 0 to 3 as day, week, month and year; before any punch today,
    // Soll is 08:00, Ist 00:00 and Saldo their difference, -08:00.
    QCOMPARE(before.value(QStringLiteral("Soll")).at(0), QStringLiteral("08:00"));
    QCOMPARE(before.value(QStringLiteral("Ist")).at(0), QStringLiteral("00:00"));
    QCOMPARE(before.value(QStringLiteral("Saldo")).at(0), QStringLiteral("-08:00"));
    QVERIFY(before.contains(QStringLiteral("Gleitzeit")));
    QVERIFY(before.contains(QStringLiteral("Überstunden")));

    // Today, Monday: 06:00 to 08:30, then in again at 14:00 and still there at 15:30.
    for (const char *stamp : {"202405200600", "202405200830", "202405201400"}) {
        QVERIFY(!payload(QByteArray("SavePunch/0001_0_") + stamp + "_0_0_0_0_0_").isNull());
    }
    const QMap<QString, QStringList> after = accounts();
    // 06:00 to 08:30 is 150 minutes, and the open stay from 14:00 to the clock's 15:30 adds 90:
    // 240 minutes, so 04:00, and Saldo becomes 04:00 minus 08:00, -04:00.
    QCOMPARE(after.value(QStringLiteral("Ist")).at(0), QStringLiteral("04:00"));
    QCOMPARE(after.value(QStringLiteral("Saldo")).at(0), QStringLiteral("-04:00"));
    // The week began today, so the week's figures are the day's.
    QCOMPARE(after.value(QStringLiteral("Ist")).at(1), QStringLiteral("04:00"));
    // Month and year grow by the same four hours.
    const auto minutes = [](const QString &hhmm) {
        // The sign is handled apart from the hours because "-00:30" would lose it: "-00" converts
        // to 0.
        const bool negative = hhmm.startsWith(QLatin1Char('-'));
        const QStringList p = hhmm.mid(negative ? 1 : 0).split(QLatin1Char(':'));
        // "-04:00" gives 4 * 60 + 0 = 240, then -240.
        const int m = p.at(0).toInt() * 60 + p.at(1).toInt();
        return negative ? -m : m;
    };
    for (int column : {2, 3}) {
        QCOMPARE(minutes(after.value(QStringLiteral("Ist")).at(column))
                - minutes(before.value(QStringLiteral("Ist")).at(column)),
            240);
    }
}

void TestDemoServer::vacationCountsPlannedDays()
{
    const auto vacation = [this] {
        QMap<QString, QString> byName;
        const QStringList f = payload("getUrlaub/0001").split(QLatin1Char(';'));
        // Pairs of name and value; the empty piece after the final ";" is skipped by i + 1 < size.
        for (int i = 0; i + 1 < f.size(); i += 2)
            byName.insert(f.at(i), f.at(i + 1));
        return byName;
    };
    const QMap<QString, QString> before = vacation();
    QCOMPARE(before.value(QStringLiteral("Anspruch")), QStringLiteral("30,0"));
    // Figures use a decimal comma with one digit, as the replyFormats pattern also demands.
    QCOMPARE(before.value(QStringLiteral("geplant")), QStringLiteral("5,0"));

    // A day of leave booked ahead: planned grows by one, the rest shrinks by one.
    QVERIFY(!payload("SavePunch/0001_0_202408050800_5_1_0_0_0_").isNull());
    const QMap<QString, QString> after = vacation();
    QCOMPARE(after.value(QStringLiteral("geplant")), QStringLiteral("6,0"));
    const auto number
        = [](QString s) { return s.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    QCOMPARE(number(after.value(QStringLiteral("Rest"))),
        number(before.value(QStringLiteral("Rest"))) - 1.0);
}

void TestDemoServer::languageFileRunsAsScript()
{
    const Reply r = get("getLangFile");
    QCOMPARE(r.error, QNetworkReply::NoError);
    // What the app does with it: take the text behind "OK_" up to the closing "]}, delete the
    // escaped line breaks, tabs and carriage returns; then undo the JSON escaping.
    const qsizetype start = r.body.indexOf("OK_") + 3;
    const qsizetype end = r.body.lastIndexOf("\"]}");
    QVERIFY(start > 3 && end > start);
    QByteArray raw = r.body.mid(start, end - start);
    // The escaped line breaks, tabs and carriage returns are removed while still in escaped form,
    // before any JSON decoding.
    raw.replace("\\n", "").replace("\\t", "").replace("\\r", "");
    // Wrapping the raw text as a one-element JSON array lets the parser undo the escapes:
    // \"Settings > Update\" becomes "Settings > Update".
    const QString script = QJsonDocument::fromJson("[\"" + raw + "\"]").array().at(0).toString();
    QVERIFY(script.startsWith(QStringLiteral("DROP TABLE")));

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The guard closes the database on every way out, including an early return from a failed
    // QVERIFY.
    auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
    // A table of the app's own beside it must come through untouched.
    QCOMPARE(
        sqlite3_exec(db, "create table VYAPPBUCH (ZEIT TEXT); insert into VYAPPBUCH values ('x')",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Opened before the authorizer because transaction statements are denied once it is set;
    // COMMIT likewise comes only after removing it.
    QCOMPARE(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_set_authorizer(db, languageFileAuthorizer, nullptr);
    char *error = nullptr;
    // sqlite3_exec prepares each statement in turn, so the authorizer checks every statement of
    // the script; error receives SQLite's message when one fails.
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    // Returns the first column of every row as text, a NULL as a null string; a statement that
    // fails to prepare gives an empty list, which then fails the comparison.
    const auto column = [db](const char *sql) {
        QStringList values;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return values;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            values.append(text ? QString::fromUtf8(text) : QString());
        }
        sqlite3_finalize(stmt);
        return values;
    };
    // The column order, by cid, must match what the script creates.
    QCOMPARE(column("select name from pragma_table_info('VYAPPLANG') order by cid"),
        (QStringList{"GER", "ENG", "FRA", "SPA", "ITA", "POL"}));
    QCOMPARE(column("select count(*) from VYAPPBUCH"), QStringList{"1"});
    // Every row needs every translation; coalesce treats NULL as empty.
    QCOMPARE(column("select count(*) from VYAPPLANG where coalesce(ENG,'')='' or "
                    "coalesce(FRA,'')='' or coalesce(SPA,'')='' or coalesce(ITA,'')='' or "
                    "coalesce(POL,'')=''"),
        QStringList{"0"});
    // Zero means no two rows share a GER key.
    QCOMPARE(column("select count(*) - count(distinct GER) from VYAPPLANG"), QStringList{"0"});
    QVERIFY(column("select count(*) from VYAPPLANG").value(0).toInt() > 60);

    // Keys exactly as the app looks them up, values decoded.
    QCOMPARE(column("select ENG from VYAPPLANG where GER='Stand: '"), QStringList{"As of: "});
    QCOMPARE(column("select ENG from VYAPPLANG where GER='Kennung nicht in Personalstamm'"),
        QStringList{"ID not in personnel records"});
    // The escaped double quotes must come out as plain quotes in the stored value.
    QCOMPARE(
        column("select ENG from VYAPPLANG where GER='Bitte Einstellungen>Aktualisieren aufrufen'"),
        QStringList{"Please run \"Settings > Update\""});
    QCOMPARE(column("select POL from VYAPPLANG where GER='Kommen - Gehen'"),
        QStringList{QStringLiteral("Wejście - Wyjście")});
    QCOMPARE(column("select FRA from VYAPPLANG where GER='Abwesenheitsgrund'"),
        QStringList{"Motif d'absence"});
    // GER keys are unique, so a count of six means each of the six listed keys is present.
    QCOMPARE(column("select count(*) from VYAPPLANG where GER in ('Buchung gelöscht', "
                    "'Buchungzeit grösser aktuelle Uhrzeit, bitte korrigieren', 'Urlaubskonten', "
                    "'Aktualisieren (AWG+KostSt)', 'Timeout [sec]', '..sende ProjektBuchung')"),
        QStringList{"6"});
}

void TestDemoServer::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("target");

    // Rows cover too few fields, a missing closing "_", impossible dates, non-numeric fields and
    // arguments where none or more are expected.
    QTest::newRow("punch, too few fields")
        << QByteArray(kPrefix + "SavePunch/0001_0_202405200815_0_");
    QTest::newRow("punch, no closing _")
        << QByteArray(kPrefix + "SavePunch/0001_0_202405200815_0_0_0_0_0");
    QTest::newRow("punch, month 13")
        << QByteArray(kPrefix + "SavePunch/0001_0_202413200815_0_0_0_0_0_");
    QTest::newRow("punch, hour 24")
        << QByteArray(kPrefix + "SavePunch/0001_0_202405202415_0_0_0_0_0_");
    QTest::newRow("punch, kind not a number")
        << QByteArray(kPrefix + "SavePunch/0001_0_202405200815_x_0_0_0_0_");
    QTest::newRow("punch, latitude nan")
        << QByteArray(kPrefix + "SavePunch/0001_0_202405200815_0_0_0_0_nan_");
    // This row and "getOK_" check that the error body does not echo the request text in a way that
    // could contain "OK_".
    QTest::newRow("punch, OK_ as identifier") << QByteArray(kPrefix + "SavePunch/OK_");
    QTest::newRow("punch, no arguments") << QByteArray(kPrefix + "SavePunch");
    QTest::newRow("journal, bad day") << QByteArray(kPrefix + "getZeitBuch/0001_2024030_20240701_");
    QTest::newRow("journal, no closing _")
        << QByteArray(kPrefix + "getZeitBuch/0001_20240301_20240701");
    QTest::newRow("applications, one day") << QByteArray(kPrefix + "getAntrag/0001_20240520_");
    QTest::newRow("name without identifier") << QByteArray(kPrefix + "getName");
    QTest::newRow("time with argument") << QByteArray(kPrefix + "getTime/0001");
    QTest::newRow("unknown function") << QByteArray(kPrefix + "getOK_/0001");
    // This row and "prefix only" send paths without a known function at all.
    QTest::newRow("outside the service") << QByteArray("/index.html");
    QTest::newRow("prefix only") << kPrefix;
}

void TestDemoServer::malformedRequests()
{
    QFETCH(QByteArray, target);
    const QUrl url(
        QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()) + QString::fromLatin1(target));
    QNetworkReply *reply = m_nam->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits on the spy directly, without get()'s extra isFinished check.
    QVERIFY(finished.wait(10000));
    const QByteArray body = reply->readAll();
    // deleteLater defers deletion, so reading the status attribute afterwards is still valid.
    reply->deleteLater();
    QVERIFY2(!body.isEmpty(), "an error text, not silence");
    QVERIFY2(!body.contains("OK_"), body.constData());
    QVERIFY(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400);
    // The server is still there.
    QCOMPARE(payload("getTime"), QStringLiteral("202405201530"));
}

void TestDemoServer::brokenHttp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");

    // Raw bytes go straight onto a socket, bypassing the network access manager, which would
    // reject or tidy them.
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400");
    QTest::newRow("POST") << QByteArray("POST " + kPrefix + "getTime HTTP/1.1\r\nHost: x\r\n\r\n")
                          << QByteArray("HTTP/1.1 405");
    // Twenty thousand header bytes with no line end; the server is expected to answer 431.
    QTest::newRow("endless header") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'))
                                    << QByteArray("HTTP/1.1 431");
    // Bare line feeds instead of CRLF must still be accepted and answered 200.
    QTest::newRow("bare line feeds")
        << QByteArray("GET " + kPrefix + "getTime HTTP/1.0\n\n") << QByteArray("HTTP/1.1 200");
}

void TestDemoServer::brokenHttp()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    // The macro repeats the comma expression, appending whatever has arrived on each try, until
    // the server closes the connection; the server must therefore close after every answer here.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(), closed.size() > 0), 10000);
    // Picks up any bytes that arrived together with the disconnect.
    answer += socket.readAll();
    QVERIFY2(answer.startsWith(statusLine), answer.left(80).constData());
    if (!statusLine.endsWith("200"))
        QVERIFY(!answer.contains("OK_"));
}

void TestDemoServer::dropClosesWithoutAnswer()
{
    // requestLogged carries one line per request; its first argument is the text checked below.
    QSignalSpy logged(m_server, &DemoServer::requestLogged);
    DemoServerOptions options;
    // At 100 percent every request is dropped, so the single request below is certain to be.
    options.dropPercent = 100;
    m_server->setOptions(options);
    const Reply r = get("getTime");
    QVERIFY(r.error != QNetworkReply::NoError);
    QVERIFY(r.body.isEmpty());
    QVERIFY(!logged.isEmpty());
    // The client sees only a failed request with no body; the log line ends with "-> dropped".
    QVERIFY(logged.last().at(0).toString().endsWith(QStringLiteral("-> dropped")));
}

void TestDemoServer::failAnswersWithoutResult()
{
    DemoServerOptions options;
    options.failPercent = 100;
    m_server->setOptions(options);
    const Reply r = get("SavePunch/0001_0_202405180915_0_0_0_0_0_");
    // The fail option still answers, with a non-empty body that holds no "OK_".
    QVERIFY(!r.body.isEmpty());
    QVERIFY2(!r.body.contains("OK_"), r.body.constData());

    // Default options switch fault injection off; the day's journal then shows the punch was not
    // stored.
    m_server->setOptions({});
    QCOMPARE(payload("getZeitBuch/0001_20240518_20240518_"), QString()); // nothing was stored
}

void TestDemoServer::imsiErrorRefusesEveryPunch()
{
    DemoServerOptions options;
    options.imsiError = true;
    m_server->setOptions(options);
    QCOMPARE(payload("SavePunch/0001_0_202405180915_0_0_0_0_0_"), QStringLiteral("ERR_IMSI"));
    // Only punches are refused; reads of known identifiers still answer normally.
    QCOMPARE(payload("getName/0001"), QStringLiteral("Müller, Hans")); // the rest still works

    m_server->setOptions({});
    QCOMPARE(payload("getZeitBuch/0001_20240518_20240518_"), QString());
}

void TestDemoServer::delayedAnswerDroppedWhenClientGaveUp()
{
    QSignalSpy logged(m_server, &DemoServer::requestLogged);
    DemoServerOptions options;
    options.delayMs = 1500;
    m_server->setOptions(options);
    // The answer is held back 1500 ms while the client aborts after 200 ms, which Qt reports as
    // OperationCanceledError.
    const Reply gaveUp = get("SavePunch/0001_0_202405180915_0_0_0_0_0_", 200);
    QCOMPARE(gaveUp.error, QNetworkReply::OperationCanceledError);
    // Waits for the delayed log line, written only once the 1500 ms have passed.
    QVERIFY(logged.wait(10000));
    QVERIFY2(
        logged.last().at(0).toString().endsWith(QStringLiteral("client gone before the answer")),
        qPrintable(logged.last().at(0).toString()));

    // A patient client gets its answer; the punch it gave up on was never stored.
    const Reply patient = get("getZeitBuch/0001_20240518_20240518_");
    QCOMPARE(patient.error, QNetworkReply::NoError);
    QCOMPARE(payloadOf(patient.body), QString());
}

void TestDemoServer::lostAnswerDoesTheWork()
{
    QSignalSpy logged(m_server, &DemoServer::requestLogged);
    DemoServerOptions options;
    options.lostAnswerPercent = 100;
    m_server->setOptions(options);

    // One GET on a socket of our own, so the punch goes out exactly once (a network access
    // manager sends a request again when the connection closes before any answer).
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.write("GET " + kPrefix
        + "SavePunch/0001_0_202405180915_0_0_0_0_0_ HTTP/1.1\r\n"
          "Host: 127.0.0.1\r\n\r\n");
    // The server closes the connection after doing the work, without writing a byte.
    QVERIFY(closed.wait(10000));
    QCOMPARE(socket.readAll(), QByteArray()); // the client heard nothing
    QVERIFY(!logged.isEmpty());
    // The log line ends with "answer lost (done: 200)".
    QVERIFY2(logged.last().at(0).toString().endsWith(QStringLiteral("answer lost (done: 200)")),
        qPrintable(logged.last().at(0).toString()));

    // A network access manager sees a failed request without a body.
    const Reply lost = get("getTime");
    QVERIFY(lost.error != QNetworkReply::NoError);
    QVERIFY(lost.body.isEmpty());

    // Switched off between two requests: the punch was stored, once.
    m_server->setOptions({});
    // Exactly one Kommt booking shows the punch was stored once despite the lost answer.
    QCOMPARE(
        payload("getZeitBuch/0001_20240518_20240518_"), QStringLiteral("202405180915,Kommt,,;"));

    const QString program
        = QCoreApplication::applicationDirPath() + QStringLiteral("/vyapp-demo-server");
    // Checked only when the standalone program has been built next to the test; it must refuse 101
    // as a --lose-answer value and name the option on stderr.
    if (QFileInfo::exists(program)) {
        QProcess refused;
        refused.start(program,
            {QStringLiteral("--lose-answer"), QStringLiteral("101"), QStringLiteral("--db"),
                m_dir->filePath(QStringLiteral("p.s3db"))});
        QVERIFY(refused.waitForFinished(10000));
        QVERIFY(refused.exitCode() != 0);
        QVERIFY(refused.readAllStandardError().contains("--lose-answer"));
    }
}

void TestDemoServer::programPrintsItsPortAndRefusesRemoteBind()
{
    const QString program
        = QCoreApplication::applicationDirPath() + QStringLiteral("/vyapp-demo-server");
    if (!QFileInfo::exists(program))
        QSKIP("vyapp-demo-server is not built");
    const QString db = m_dir->filePath(QStringLiteral("program.s3db"));

    QProcess refused;
    // Binding to all interfaces without --allow-remote must fail, with stderr naming that option.
    refused.start(
        program, {QStringLiteral("--bind"), QStringLiteral("0.0.0.0"), QStringLiteral("--db"), db});
    QVERIFY(refused.waitForFinished(10000));
    QVERIFY(refused.exitCode() != 0);
    QVERIFY(refused.readAllStandardError().contains("--allow-remote"));

    QProcess server;
    // Port 0 lets the program pick a port, --reset starts a fresh database, and --imsi-error makes
    // the punch below answer ERR_IMSI.
    server.start(program,
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db,
            QStringLiteral("--reset"), QStringLiteral("--imsi-error")});
    // Kills the program on every way out of the test, including failed checks.
    auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
    const QString first = QString::fromLocal8Bit(server.readLine()).trimmed();
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(first);
    QVERIFY2(m.hasMatch(), qPrintable(first));

    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2SavePunch/0001_0_202405180915_0_0_0_0_0_")
                       .arg(m.captured(1), QString::fromLatin1(kPrefix)));
    QNetworkReply *reply = m_nam->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(payloadOf(reply->readAll()), QStringLiteral("ERR_IMSI"));
    reply->deleteLater();
    // One log line per request.
    QByteArray out;
    // Later output arrives asynchronously, so it is collected until the log line for the punch
    // shows up.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += server.readAllStandardOutput()).contains("SavePunch/0001"), 10000);
}

// Builds a main with a QCoreApplication, which the event loops, sockets and processes above need;
// the moc include is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDemoServer)
#include "tst_demoserver.moc"

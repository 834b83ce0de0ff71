// The server link against loopback servers: what is sent, how each kind of answer (or no
// answer, or a broken one) comes back, how long it takes, and the one-call-at-a-time guard.
#include "base/livesettings.h"
#include "base/log.h"
#include "server/curlexchange.h"
#include "server/serverlink.h"
#include "support/fakeserver.h"
#include "support/logcapture.h"
#include "support/rawserver.h"
#include "support/warnings.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <dlfcn.h>

using Status = ServerLink::Status;
using Reply = FakeServer::Reply;
using Script = RawServer::Script;

Q_DECLARE_METATYPE(RawServer::Script)

namespace {

const QString TimeoutText = QStringLiteral("Timeout...");

// One link with its settings and log, aimed at a FakeServer of its own, T = 2 s. The device
// counts as online.
struct LinkFixture {
    FakeServer fake;
    LiveSettings settings;
    Log log;
    ServerLink link{settings, log};

    LinkFixture()
    {
        settings.server = fake.address();
        settings.timeout = 2;
        link.setOnlineOverride(true);
    }
    ServerLink::Result call(const QString &function, const QString &arguments = {})
    {
        return QCoro::waitFor(link.call(function, arguments));
    }
};

// An exchange that answers nothing until it is told to stop (or ten seconds have passed).
class StubbornExchange final : public HttpExchange {
public:
    std::atomic_bool started{false};
    std::atomic_bool sawCancel{false};

    HttpResult get(const HttpRequest &, const std::atomic_bool &cancel) override
    {
        started = true;
        const QDeadlineTimer limit(10000);
        while (!cancel.load() && !limit.hasExpired())
            QThread::msleep(5);
        sawCancel = cancel.load();
        return {};
    }
};

QString elapsedText(qint64 elapsed, int minMs, int maxMs)
{
    return QStringLiteral("%1 ms, expected %2..%3").arg(elapsed).arg(minMs).arg(maxMs);
}

} // namespace

class TestServerLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    // First of all: nothing before it has made an exchange.
    void curlLoadedAtFirstCall();
    void curlMissing();
    void answers_data();
    void answers();
    void hostileReplies_data();
    void hostileReplies();
    void requestShape();
    void liveSettingsAtEveryCall();
    void redirectFollowed_data();
    void redirectFollowed();
    void argumentsStayOneSegment();
    void dotSegmentsRefused_data();
    void dotSegmentsRefused();
    void secondCallRefusedWhileWaiting();
    void offlineSendsNothing();
    void loopbackServerIsOnline();
    void onlineDecision_data();
    void onlineDecision();
    void linkDeletedDuringWait();
    void failureKinds_data();
    void failureKinds();
};

namespace {
bool curlLoaded()
{
    void *handle = dlopen(
        QFile::encodeName(CurlExchange::defaultLibrary()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only the reference RTLD_NOLOAD took
    return handle != nullptr;
}
} // namespace

// libcurl and what it pulls in are not loaded with the program nor with the link, only at
// the first exchange: a start without a server call does without them.
void TestServerLink::curlLoadedAtFirstCall()
{
    QVERIFY(!curlLoaded());
    LinkFixture f;
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));
    QVERIFY(!curlLoaded());
    QCOMPARE(f.call(QStringLiteral("getTime")).status, Status::Ok);
    QVERIFY(curlLoaded());
}

// A libcurl that cannot be loaded fails each exchange as a failed connection that names the
// library, and the link sends nothing.
void TestServerLink::curlMissing()
{
    const QString missing = QStringLiteral("libcurl-not-there.so.4");
    CurlExchange exchange(missing);
    HttpRequest request;
    request.url = "http://127.0.0.1:1/";
    request.timeoutMs = 1000;
    const std::atomic_bool cancel{false};
    for (int i = 0; i < 2; ++i) {
        const HttpResult result = exchange.get(request, cancel);
        QVERIFY(!result.complete);
        QCOMPARE(result.failure, HttpFailure::ConnectFailed);
        QVERIFY2(result.error.contains(missing), qPrintable(result.error));
    }

    FakeServer fake;
    fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));
    LiveSettings settings;
    settings.server = fake.address();
    settings.timeout = 2;
    Log log;
    ServerLink link(settings, log, std::make_shared<CurlExchange>(missing));
    link.setOnlineOverride(true);
    const ServerLink::Result result = QCoro::waitFor(link.call(QStringLiteral("getTime")));
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(result.failure, ServerLink::Failure::ConnectFailed);
    QVERIFY(fake.requests().isEmpty());
}

// Each way a call can fail carries its own kind, the payload stays empty, and only a whole
// answer that is not the success envelope counts as the server's refusal.
void TestServerLink::failureKinds_data()
{
    using F = ServerLink::Failure;
    QTest::addColumn<QString>("target"); // fake, raw, silent, closed, or a server field text
    QTest::addColumn<QByteArray>("bytes"); // the fake's body, or the raw server's whole answer
    QTest::addColumn<int>("failure");
    QTest::newRow("no answer within T") << "silent" << QByteArray() << int(F::TimedOut);
    QTest::newRow("connection refused") << "closed" << QByteArray() << int(F::ConnectFailed);
    QTest::newRow("empty body") << "fake" << QByteArray() << int(F::Empty);
    QTest::newRow("error page mentioning OK_")
        << "fake" << QByteArray("<html>OK_ expected</html>") << int(F::NotOk);
    QTest::newRow("no server") << "" << QByteArray() << int(F::InvalidUrl);
    QTest::newRow("another scheme") << "gopher://127.0.0.1:1" << QByteArray() << int(F::InvalidUrl);
    QTest::newRow("body cut short")
        << "raw" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"result\":[\"OK_")
        << int(F::Cut);
    QTest::newRow("garbage status line")
        << "raw" << QByteArray("OK_ garbage\r\n\r\n") << int(F::Cut);
    QTest::newRow("body over 16 MiB")
        << "fake" << QByteArray(HttpExchange::MaxBodyBytes + 1, 'x') << int(F::TooLarge);
}

void TestServerLink::failureKinds()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(int, failure);
    LinkFixture f;
    SilentServer silent;
    RawServer raw;
    if (target == QLatin1String("fake")) {
        f.fake.setDefault(QStringLiteral("getTime"), Reply::raw(bytes, "text/html"));
    } else if (target == QLatin1String("raw")) {
        raw.setScript(RawServer::Script::bytes(bytes));
        f.settings.server = raw.address();
    } else if (target == QLatin1String("silent")) {
        f.settings.server = silent.address();
    } else if (target == QLatin1String("closed")) {
        f.settings.server = closedPortAddress();
    } else {
        f.settings.server = target;
    }
    const ServerLink::Result result = f.call(QString::fromLatin1(ServerFunction::GetTime));
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(int(result.failure), failure);
    QVERIFY(result.reply.isEmpty());
    QVERIFY(!result.detail.isEmpty());
}

void TestServerLink::answers_data()
{
    QTest::addColumn<QString>("target"); // fake, silent, closed, or a server field text
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("memo"); // the one memo line expected, empty for none
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const QByteArray json = "application/json";
    const QString timeout = TimeoutText;
    // T is 2 s in every row.
    QTest::newRow("payload") << "fake" << QByteArray(R"({"result":["OK_202401051230"]})") << json
                             << 200 << 0 << true << "202401051230"
                             << "" << 0 << 1500;
    QTest::newRow("refused: at once")
        << "closed" << QByteArray() << json << 0 << 0 << false << timeout << timeout << 0 << 1000;
    QTest::newRow("silent server: after T") << "silent" << QByteArray() << json << 0 << 0 << false
                                            << timeout << timeout << 1950 << 3000;
    QTest::newRow("empty body: at once")
        << "fake" << QByteArray() << json << 200 << 0 << false << timeout << timeout << 0 << 1000;
    QTest::newRow("delayed under T: taken") << "fake" << QByteArray(R"({"result":["OK_late"]})")
                                            << json << 200 << 1500 << true << "late"
                                            << "" << 1450 << 1999;
    QTest::newRow("delayed past T: time-out")
        << "fake" << QByteArray(R"({"result":["OK_late"]})") << json << 200 << 4000 << false
        << timeout << timeout << 1950 << 3000;
    QTest::newRow("declared charset")
        << "fake" << QByteArray("{\"result\":[\"OK_M\xfcller\"]}")
        << QByteArray("application/json; charset=ISO-8859-1") << 200 << 0 << true
        << QString::fromUtf8("Müller") << "" << 0 << 1500;
    const QByteArray refusal
        = R"({"result":["ERR_IMSI Kennung 0001 ist nicht im Personalstamm eingetragen"]})";
    QTest::newRow("no OK_: whole body, 50 chars logged")
        << "fake" << refusal << json << 200 << 0 << false << QString::fromUtf8(refusal)
        << QString::fromUtf8(refusal.left(50)) << 0 << 1500;
    QTest::newRow("server error page: its body")
        << "fake" << QByteArray("<html>Internal Server Error</html>") << QByteArray("text/html")
        << 500 << 0 << false << "<html>Internal Server Error</html>"
        << "<html>Internal Server Error</html>" << 0 << 1500;
    QTest::newRow("status not looked at")
        << "fake" << QByteArray(R"({"result":["OK_x"]})") << json << 500 << 0 << true << "x"
        << "" << 0 << 1500;
    const QByteArray badRequest = R"({"error":"getTime erwartet keine Argumente"})";
    for (int code : {400, 404, 407, 418}) {
        QTest::addRow("client error %d: its body", code)
            << "fake" << badRequest << json << code << 0 << false << QString::fromUtf8(badRequest)
            << QString::fromUtf8(badRequest) << 0 << 1500;
    }
    QTest::newRow("empty server field: at once")
        << "  " << QByteArray() << json << 0 << 0 << false << timeout << timeout << 0 << 1000;
    // Only http and https reach the server; any other scheme is no server at all, whatever
    // the client library could do with it.
    for (const char *server : {"gopher://127.0.0.1:1", "data:,OK_", "data:text/plain,OK_x",
             "file:///etc/passwd", "ftp://127.0.0.1:1"}) {
        QTest::addRow("scheme of %s: at once, nothing sent", server)
            << QString::fromLatin1(server) << QByteArray() << json << 0 << 0 << false << timeout
            << timeout << 0 << 1000;
    }
}

void TestServerLink::answers()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    QFETCH(QString, memo);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    LinkFixture f;
    SilentServer silent;
    if (target == QLatin1String("fake")) {
        Reply r = Reply::raw(body, contentType);
        r.status = status;
        f.fake.setDefault(QStringLiteral("getTime"), r.delayed(delayMs));
    } else if (target == QLatin1String("silent")) {
        f.settings.server = silent.address();
    } else if (target == QLatin1String("closed")) {
        f.settings.server = closedPortAddress();
    } else {
        f.settings.server = target;
    }
    LogCapture capture;

    QElapsedTimer clock;
    clock.start();
    const ServerLink::Result result = f.call(QString::fromLatin1(ServerFunction::GetTime));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result.ok(), ok);
    QCOMPARE(result.status, ok ? Status::Ok : Status::Failed);
    // The payload on success, the detail on a failure: never a failure text as data.
    QCOMPARE(ok ? result.reply : result.detail, reply);
    if (!ok)
        QVERIFY(result.reply.isEmpty());
    QCOMPARE(f.log.lines(), memo.isEmpty() ? QStringList() : QStringList{memo});
    if (!ok && reply != TimeoutText)
        QVERIFY(capture.lines().contains(QStringLiteral("MemoAdd> ") + reply)); // whole body
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(elapsedText(elapsed, minMs, maxMs)));
    if (target == QLatin1String("silent"))
        QCOMPARE(silent.connectionCount(), 1);
    if (target == QLatin1String("fake"))
        QCOMPARE(f.fake.requests().size(), 1);
}

void TestServerLink::hostileReplies_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const QString timeout = TimeoutText;
    const QByteArray head200 = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // T is 2 s. Whatever the server does, the call ends within T and a little more.
    const int soon = 1000;
    const int withinT = 2600;

    QTest::newRow("empty body: failure") << Script::http({}) << false << timeout << 0 << soon;
    QTest::newRow("closed without a word: failure, one request")
        << Script::closeAtOnce() << false << timeout << 0 << soon;
    QTest::newRow("garbage status line: failure, one request")
        << Script::bytes("Hello, this is not HTTP\r\n\r\n") << false << timeout << 0 << soon;
    QTest::newRow("status line without a number: failure")
        << Script::bytes("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n") << false << timeout << 0
        << soon;
    QTest::newRow("closed after the headers: failure")
        << Script::bytes(head200 + "Content-Length: 40\r\n\r\n") << false << timeout << 0 << soon;
    QTest::newRow("body cut short of its Content-Length: failure")
        << Script::bytes(head200 + "Content-Length: 100\r\n\r\n{\"result\":[\"OK_2024") << false
        << timeout << 0 << soon;
    QTest::newRow("chunked stream cut: failure") << Script::bytes(head200
        + "Transfer-Encoding: chunked\r\n\r\n"
          "13\r\n{\"result\":[\"OK_2024\r\n") << false
                                                 << timeout << 0 << soon;
    QTest::newRow("chunked stream complete: taken") << Script::bytes(head200
        + "Transfer-Encoding: chunked\r\n\r\n"
          "10\r\n{\"result\":[\"OK_a\r\n4\r\nb\"]}\r\n0\r\n\r\n")
                                                    << true << "ab" << 0 << soon;
    QTest::newRow("no length, ended by the close: taken")
        << Script::bytes(head200 + "\r\n{\"result\":[\"OK_x\"]}") << true << "x" << 0 << soon;
    QTest::newRow("complete 503 without OK_: its body")
        << Script::bytes("HTTP/1.1 503 Busy\r\nContent-Length: 8\r\n\r\nbusy now") << false
        << "busy now" << 0 << soon;

    const QByteArray big(10 * 1024 * 1024, 'a');
    QTest::newRow("10 MB body: taken") << Script::http("{\"result\":[\"OK_" + big + "\"]}") << true
                                       << QString::fromLatin1(big) << 0 << withinT;
    QTest::newRow("body over 16 MiB: failure")
        << Script::http(QByteArray(17 * 1024 * 1024, 'b')) << false << timeout << 0 << withinT;

    const QByteArray invalidUtf8 = "\xff\xfe\xc3(A";
    QTest::newRow("invalid UTF-8: replaced, taken")
        << Script::http("{\"result\":[\"OK_" + invalidUtf8 + "\"]}") << true
        << QString::fromUtf8(invalidUtf8) << 0 << soon;
    const QByteArray nul("a\0b\0", 4);
    QTest::newRow("NUL bytes: kept, taken")
        << Script::http("{\"result\":[\"OK_" + nul + "\"]}") << true
        << QString::fromUtf8(nul.constData(), nul.size()) << 0 << soon;
    QTest::newRow("broken escapes: left to the caller")
        << Script::http(R"({"result":["OK_\u00zz\u12\"]})") << true << R"(\u00zz\u12\)" << 0
        << soon;

    Script elsewhere = Script::bytes("HTTP/1.1 302 Found\r\nLocation: "
                                     "http://localhost:OTHER/datasnap/rest/VYKURest/getTime\r\n"
                                     "Content-Length: 0\r\n\r\n");
    QTest::newRow("redirect to another host: failure, not followed")
        << elsewhere << false << timeout << 0 << soon;

    Script trickle;
    trickle.head = head200 + "Content-Length: 1000\r\n\r\n{\"result\":[\"OK_";
    trickle.body = QByteArray(1000, 'x');
    trickle.trickleMs = 100;
    QTest::newRow("never-ending trickle: failure after T")
        << trickle << false << timeout << 1900 << withinT;
}

void TestServerLink::hostileReplies()
{
    QFETCH(Script, script);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    LinkFixture f; // its FakeServer stands for "another host"
    RawServer raw;
    script.head.replace("OTHER", QByteArray::number(f.fake.port()));
    raw.setScript(script);
    f.settings.server = raw.address();

    QElapsedTimer clock;
    clock.start();
    const ServerLink::Result result = f.call(QString::fromLatin1(ServerFunction::GetTime));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result.status, ok ? Status::Ok : Status::Failed);
    const QString got = ok ? result.reply : result.detail;
    QCOMPARE(got.size(), reply.size());
    QVERIFY(got == reply);
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(elapsedText(elapsed, minMs, maxMs)));
    // One attempt is one request on the wire: nothing sends it again behind the caller's back.
    QCOMPARE(raw.requestCount(), 1);
    QCOMPARE(raw.connectionCount(), 1);
    QCOMPARE(raw.requestLines().constFirst(),
        QByteArray("GET /datasnap/rest/VYKURest/getTime HTTP/1.1"));
    QVERIFY(f.fake.requests().isEmpty());
}

void TestServerLink::requestShape()
{
    LinkFixture f;
    f.fake.setDefault(
        QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_M\\u00fcller")));
    f.settings.server = f.fake.address() + u'/';
    f.settings.kennungValue = QStringLiteral("0815");

    const auto result = f.call(QString::fromLatin1(ServerFunction::GetName), f.link.kennungArg());
    QVERIFY(result.ok());
    QCOMPARE(result.reply, QStringLiteral("M\\u00fcller")); // unescaping is the caller's step
    QCOMPARE(f.link.baseAddress(), f.fake.baseUrl());
    QCOMPARE(f.link.lastResourcePath(), QStringLiteral("datasnap/rest/VYKURest/getName/0815"));

    QCOMPARE(f.fake.requests().size(), 1);
    const FakeServer::Request req = f.fake.requests().constFirst();
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, QStringLiteral("/datasnap/rest/VYKURest/getName/0815"));
    QCOMPARE(
        req.header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
    QCOMPARE(req.header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
    QCOMPARE(req.header("User-Agent"), QByteArray("VY.app"));
    QVERIFY(f.log.lines().isEmpty());
}

void TestServerLink::liveSettingsAtEveryCall()
{
    // An edited field counts for the very next call, saved or not.
    LinkFixture f;
    FakeServer second;
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_first")));
    second.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_second")));

    QCOMPARE(f.call(QStringLiteral("getTime")).reply, QStringLiteral("first"));
    QCOMPARE(f.link.timeoutMs(), 2000);

    f.settings.server = QStringLiteral("http://") + second.address();
    f.settings.timeout = 7;
    QCOMPARE(f.call(QStringLiteral("getTime")).reply, QStringLiteral("second"));
    QCOMPARE(f.link.timeoutMs(), 7000);
    QCOMPARE(f.fake.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
}

void TestServerLink::redirectFollowed_data()
{
    // Where the server sends the call: "SAME" is the server's own base URL, "OTHER" another
    // server's, "LOCALHOST" the same port under another host name.
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("followed");

    QTest::newRow("path on the same server: followed") << "/datasnap/rest/VYKURest/moved" << true;
    QTest::newRow("relative path: followed") << "moved" << true;
    QTest::newRow("full address of the same server: followed")
        << "SAME/datasnap/rest/VYKURest/moved" << true;
    QTest::newRow("another port: refused") << "OTHER/datasnap/rest/VYKURest/moved" << false;
    QTest::newRow("another host name: refused")
        << "LOCALHOST/datasnap/rest/VYKURest/moved" << false;
    QTest::newRow("https on the same host: refused")
        << "https://127.0.0.1:PORT/datasnap/rest/VYKURest/moved" << false;
    QTest::newRow("another scheme: refused") << "file:///etc/passwd" << false;
    QTest::newRow("data URL: refused") << "data:,OK_forged" << false;
    QTest::newRow("to itself, round and round: refused")
        << "/datasnap/rest/VYKURest/getTime" << false;
}

void TestServerLink::redirectFollowed()
{
    QFETCH(QString, location);
    QFETCH(bool, followed);

    LinkFixture f;
    FakeServer other;
    other.setDefault(QStringLiteral("moved"), Reply::envelope(QStringLiteral("OK_forged")));
    const QString port = QString::number(f.fake.port());
    location.replace(QLatin1String("SAME"), f.fake.baseUrl());
    location.replace(QLatin1String("OTHER"), other.baseUrl());
    location.replace(QLatin1String("LOCALHOST"), QStringLiteral("http://localhost:") + port);
    location.replace(QLatin1String("PORT"), port);
    f.fake.setDefault(QStringLiteral("getTime"), Reply::redirect(location));
    f.fake.setDefault(QStringLiteral("moved"), Reply::envelope(QStringLiteral("OK_here")));

    const auto result = f.call(QStringLiteral("getTime"));
    QVERIFY(other.requests().isEmpty());
    if (followed) {
        QCOMPARE(result.status, Status::Ok);
        QCOMPARE(result.reply, QStringLiteral("here"));
        QCOMPARE(f.fake.paths(),
            (QStringList{QStringLiteral("/datasnap/rest/VYKURest/getTime"),
                QStringLiteral("/datasnap/rest/VYKURest/moved")}));
    } else {
        QCOMPARE(result.status, Status::Failed);
        QCOMPARE(result.detail, TimeoutText);
        QVERIFY(result.reply.isEmpty());
        QVERIFY(f.fake.paths(QStringLiteral("moved")).isEmpty());
        QVERIFY(f.fake.requests().size() <= 6); // a few hops at most
    }
}

void TestServerLink::argumentsStayOneSegment()
{
    QCOMPARE(ServerLink::arg(QStringLiteral("0815")), QStringLiteral("0815"));
    QCOMPARE(ServerLink::arg(QStringLiteral("Abc-1.x_y~")), QStringLiteral("Abc-1.x_y~"));

    LinkFixture f;
    f.fake.setDefault(QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_n")));
    f.fake.setDefault(QStringLiteral("getKonten"), Reply::envelope(QStringLiteral("OK_k")));

    QVERIFY(f.call(QStringLiteral("getName/"), ServerLink::arg(QStringLiteral("a b/c"))).ok());
    QCOMPARE(f.fake.requests().constLast().function, QStringLiteral("getName"));
    QCOMPARE(f.fake.requests().constLast().argument, QStringLiteral("a%20b%2Fc"));

    // "?" and "#" would otherwise cut the path; "../" would climb out of the function.
    f.settings.kennungValue = QStringLiteral("../getKonten/x?y#z");
    QVERIFY(f.call(QStringLiteral("getName/"), f.link.kennungArg()).ok());
    QCOMPARE(f.fake.requests().constLast().function, QStringLiteral("getName"));
    QCOMPARE(QUrl::fromPercentEncoding(f.fake.requests().constLast().argument.toLatin1()),
        f.settings.kennungValue);
    QCOMPARE(f.fake.requests().size(), 2);
}

void TestServerLink::dotSegmentsRefused_data()
{
    // An argument path as a caller builds it; a segment "." or ".." (in any spelling the server
    // may decode) would take the request to another resource.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("sent");

    QTest::newRow("identifier ..") << "getName/" << ServerLink::arg(QStringLiteral("..")) << false;
    QTest::newRow("identifier .") << "getName/" << ServerLink::arg(QStringLiteral(".")) << false;
    QTest::newRow("encoded %2E%2E") << "getName/"
                                    << "%2E%2E" << false;
    QTest::newRow("encoded %2e.") << "getName/"
                                  << "%2e." << false;
    QTest::newRow(".. between arguments")
        << "getZeitBuch/" << QStringLiteral("0001/../20240101") << false;
    QTest::newRow("trailing .. after an argument") << "getName/"
                                                   << "0001/.." << false;
    QTest::newRow("three dots: a name") << "getName/"
                                        << "..." << true;
    QTest::newRow("dots inside a name") << "getName/"
                                        << "a..b" << true;
    QTest::newRow(".. inside a joined argument") << "getZeitBuch/"
                                                 << "0001_.._x" << true;
}

void TestServerLink::dotSegmentsRefused()
{
    QFETCH(QString, function);
    QFETCH(QString, arguments);
    QFETCH(bool, sent);

    LinkFixture f;
    const QString name = function.chopped(1);
    f.fake.setDefault(name, Reply::envelope(QStringLiteral("OK_n")));
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_forged")));

    QElapsedTimer clock;
    clock.start();
    const auto result = f.call(function, arguments);
    if (sent) {
        QCOMPARE(result.status, Status::Ok);
        QCOMPARE(f.fake.requests().size(), 1);
        QCOMPARE(f.fake.requests().constFirst().path,
            QStringLiteral("/datasnap/rest/VYKURest/") + function + arguments);
        return;
    }
    // Like a missing server: nothing sent, "Timeout..." at once, so a punch is stored.
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(result.detail, TimeoutText);
    QCOMPARE(result.failure, ServerLink::Failure::InvalidUrl);
    QVERIFY(f.fake.requests().isEmpty());
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(f.log.lines().size(), 2);
    QVERIFY2(f.log.lines().constFirst().startsWith(QStringLiteral("error@") + name),
        qPrintable(f.log.lines().constFirst()));
    QCOMPARE(f.log.lines().constLast(), TimeoutText);
}

void TestServerLink::secondCallRefusedWhileWaiting()
{
    LinkFixture f;
    f.fake.setDefault(
        QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_first")).delayed(800));
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_second")));
    f.settings.timeout = 5;
    QSignalSpy busy(&f.link, &ServerLink::busyChanged);

    // A tap that reaches its handler while the first call is awaited.
    std::optional<ServerLink::Result> second;
    bool busyDuringWait = false;
    QElapsedTimer tapClock;
    qint64 tapMs = -1;
    QObject tapContext; // ends with this test, and so do the taps
    connect(&f.fake, &FakeServer::requestReceived, &tapContext, [&] {
        if (tapMs >= 0)
            return;
        QTimer::singleShot(50, &tapContext, [&] {
            busyDuringWait = f.link.isBusy();
            tapClock.start();
            second = f.call(QStringLiteral("getTime"));
            tapMs = tapClock.elapsed();
        });
    });

    const auto first = f.call(QStringLiteral("getName/"), QStringLiteral("0001"));

    QVERIFY(second.has_value());
    QVERIFY(busyDuringWait);
    QCOMPARE(second->status, Status::Busy);
    QVERIFY(second->reply.isEmpty());
    QVERIFY(tapMs < 100); // refused at once, not after the first call
    QCOMPARE(first.status, Status::Ok);
    QCOMPARE(first.reply, QStringLiteral("first"));
    QCOMPARE(f.log.lines(), QStringList{QStringLiteral("busy@getTime")});
    QCOMPARE(f.fake.paths(), QStringList{QStringLiteral("/datasnap/rest/VYKURest/getName/0001")});
    QCOMPARE(f.link.lastResourcePath(), QStringLiteral("datasnap/rest/VYKURest/getName/0001"));
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    QVERIFY(!f.link.isBusy());

    // Once the first is done the next call goes through.
    QCOMPARE(f.call(QStringLiteral("getTime")).reply, QStringLiteral("second"));
}

void TestServerLink::offlineSendsNothing()
{
    LinkFixture f;
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));
    f.link.setOnlineOverride(false);
    QSignalSpy busy(&f.link, &ServerLink::busyChanged);

    QVERIFY(!f.link.IsOnline());
    const auto result = f.call(QStringLiteral("getTime"));
    QCOMPARE(result.status, Status::Offline);
    QVERIFY(f.fake.requests().isEmpty());
    QVERIFY(f.log.lines().isEmpty()); // the caller reports "kein Internet" its own way
    QCOMPARE(busy.size(), 0);
}

void TestServerLink::loopbackServerIsOnline()
{
    // Whatever the platform says about the network, a server on this machine is reachable.
    LinkFixture f;
    f.link.setOnlineOverride(std::nullopt);
    for (const char *server : {"127.0.0.1:5001", "localhost:5001", "http://[::1]:5001/"}) {
        f.settings.server = QString::fromLatin1(server);
        QVERIFY2(f.link.IsOnline(), server);
    }
}

void TestServerLink::onlineDecision_data()
{
    using R = Reachability;
    QTest::addColumn<std::optional<R>>("reachability");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("online");

    const QString remote = QStringLiteral("zeit.example.com:8080");
    QTest::newRow("no backend") << std::optional<R>() << remote << true;
    QTest::newRow("unknown") << std::optional(R::Unknown) << remote << true;
    QTest::newRow("local network") << std::optional(R::Local) << remote << true;
    QTest::newRow("site") << std::optional(R::Site) << remote << true;
    QTest::newRow("online") << std::optional(R::Online) << remote << true;
    QTest::newRow("disconnected, remote") << std::optional(R::Disconnected) << remote << false;
    QTest::newRow("disconnected, remote address")
        << std::optional(R::Disconnected) << QStringLiteral("192.168.1.20:5001") << false;
    QTest::newRow("disconnected, no server")
        << std::optional(R::Disconnected) << QString() << false;
    QTest::newRow("disconnected, 127.0.0.1")
        << std::optional(R::Disconnected) << QStringLiteral("127.0.0.1:5001") << true;
    QTest::newRow("disconnected, localhost")
        << std::optional(R::Disconnected) << QStringLiteral("http://LOCALHOST:5001/") << true;
    QTest::newRow("disconnected, ::1")
        << std::optional(R::Disconnected) << QStringLiteral("http://[::1]:5001") << true;
    QTest::newRow("disconnected, 127.x")
        << std::optional(R::Disconnected) << QStringLiteral("127.0.1.1:5001") << true;
    QTest::newRow("disconnected, ::ffff:127.0.0.1")
        << std::optional(R::Disconnected) << QStringLiteral("http://[::ffff:127.0.0.1]:5001")
        << true;
    QTest::newRow("disconnected, ::2")
        << std::optional(R::Disconnected) << QStringLiteral("http://[::2]:5001") << false;
    QTest::newRow("disconnected, 128.0.0.1")
        << std::optional(R::Disconnected) << QStringLiteral("128.0.0.1:5001") << false;
}

void TestServerLink::onlineDecision()
{
    QFETCH(std::optional<Reachability>, reachability);
    QFETCH(QString, server);
    QFETCH(bool, online);
    QCOMPARE(OnlineFor(reachability, server), online);
}

void TestServerLink::linkDeletedDuringWait()
{
    // The window closes while a call is awaited: the call ends without touching the link, the
    // destructor does not wait for the network, and the worker is told to stop.
    SilentServer silent;
    LiveSettings settings;
    settings.server = silent.address();
    settings.timeout = 5;
    Log log;
    auto *link = new ServerLink(settings, log);
    link->setOnlineOverride(true);
    qint64 deleteMs = -1;
    QTimer::singleShot(100, this, [link, &deleteMs] {
        QElapsedTimer clock;
        clock.start();
        delete link;
        deleteMs = clock.elapsed();
    });

    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(link->call(QStringLiteral("getTime")));
    QCOMPARE(result.status, Status::Failed);
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(deleteMs >= 0 && deleteMs < 50);
    QCOMPARE(silent.connectionCount(), 1);

    // The same through an exchange that only ends when told to: it is told, and it outlives
    // the link until its worker lets go of it.
    auto exchange = std::make_shared<StubbornExchange>();
    link = new ServerLink(settings, log, exchange);
    link->setOnlineOverride(true);
    QTimer::singleShot(100, this, [link] { delete link; });
    QCOMPARE(QCoro::waitFor(link->call(QStringLiteral("getTime"))).status, Status::Failed);
    QVERIFY(exchange->started.load());
    QTRY_VERIFY(exchange->sawCancel.load());
    QTRY_COMPARE(exchange.use_count(), 1L);
}

QTEST_GUILESS_MAIN(TestServerLink)
#include "tst_serverlink.moc"

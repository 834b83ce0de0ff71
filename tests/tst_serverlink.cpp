// The server link against loopback servers: what is sent, how each kind of answer (or no
// answer) comes back, how long it takes, and the one-call-at-a-time guard.
#include "support/warnings.h"
#include "base/log.h"
#include "server/serverlink.h"
#include "base/livesettings.h"
#include "support/fakeserver.h"
#include "support/logcapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Status = ServerLink::Status;
using Reply = FakeServer::Reply;

class TestServerLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void answers_data();
    void answers();
    void requestShape();
    void liveSettingsAtEveryCall();
    void redirectFollowed();
    void argumentsStayOneSegment();
    void secondCallRefusedWhileWaiting();
    void offlineSendsNothing();
    void loopbackServerIsOnline();
    void onlineDecision_data();
    void onlineDecision();
    void linkDeletedDuringWait();
};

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
    const QString timeout = QStringLiteral("Timeout...");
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
    // Qt reports some client errors as other kinds of failure (400 as a protocol error, 407
    // as a proxy one); the server's text still is the reply.
    const QByteArray badRequest = R"({"error":"getTime erwartet keine Argumente"})";
    for (int code : {400, 404, 407, 418}) {
        QTest::addRow("client error %d: its body", code)
            << "fake" << badRequest << json << code << 0 << false << QString::fromUtf8(badRequest)
            << QString::fromUtf8(badRequest) << 0 << 1500;
    }
    QTest::newRow("empty server field: at once")
        << "  " << QByteArray() << json << 0 << 0 << false << timeout << timeout << 0 << 1000;
    QTest::newRow("unusable scheme: at once") << "gopher://127.0.0.1:1" << QByteArray() << json << 0
                                              << 0 << false << timeout << timeout << 0 << 1000;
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

    FakeServer fake;
    SilentServer silent;
    LiveSettings settings;
    settings.timeout = 2;
    if (target == QLatin1String("fake")) {
        settings.server = fake.address();
        Reply r = Reply::raw(body, contentType);
        r.status = status;
        fake.setDefault(QStringLiteral("getTime"), r.delayed(delayMs));
    } else if (target == QLatin1String("silent")) {
        settings.server = silent.address();
    } else if (target == QLatin1String("closed")) {
        settings.server = closedPortAddress();
    } else {
        settings.server = target;
    }
    Log log;
    LogCapture capture;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);

    QElapsedTimer clock;
    clock.start();
    const ServerLink::Result result = link.call(QString::fromLatin1(ServerFunction::GetTime));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result.ok(), ok);
    QCOMPARE(result.status, ok ? Status::Ok : Status::Failed);
    QCOMPARE(result.reply, reply);
    QCOMPARE(log.lines(), memo.isEmpty() ? QStringList() : QStringList{memo});
    if (!ok && reply != QLatin1String("Timeout..."))
        QVERIFY(capture.lines().contains(QStringLiteral("MemoAdd> ") + reply)); // whole body
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs,
        qPrintable(QStringLiteral("%1 ms, expected %2..%3").arg(elapsed).arg(minMs).arg(maxMs)));
    if (target == QLatin1String("silent"))
        QCOMPARE(silent.connectionCount(), 1);
}

void TestServerLink::requestShape()
{
    FakeServer fake;
    fake.setDefault(QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_M\\u00fcller")));
    LiveSettings settings;
    settings.server = fake.address() + u'/';
    settings.kennungValue = QStringLiteral("0815");
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);

    const auto result = link.call(QString::fromLatin1(ServerFunction::GetName), link.kennungArg());
    QVERIFY(result.ok());
    QCOMPARE(result.reply, QStringLiteral("M\\u00fcller")); // unescaping is the caller's step
    QCOMPARE(link.baseAddress(), fake.baseUrl());
    QCOMPARE(link.lastResourcePath(), QStringLiteral("datasnap/rest/VYKURest/getName/0815"));

    QCOMPARE(fake.requests().size(), 1);
    const FakeServer::Request req = fake.requests().constFirst();
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, QStringLiteral("/datasnap/rest/VYKURest/getName/0815"));
    QCOMPARE(
        req.header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
    QCOMPARE(req.header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
    QVERIFY(log.lines().isEmpty());
}

void TestServerLink::liveSettingsAtEveryCall()
{
    // An edited field counts for the very next call, saved or not.
    FakeServer first;
    FakeServer second;
    first.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_first")));
    second.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_second")));
    LiveSettings settings;
    settings.server = first.address();
    settings.timeout = 2;
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);

    QCOMPARE(link.call(QStringLiteral("getTime")).reply, QStringLiteral("first"));
    QCOMPARE(link.timeoutMs(), 2000);

    settings.server = QStringLiteral("http://") + second.address();
    settings.timeout = 7;
    QCOMPARE(link.call(QStringLiteral("getTime")).reply, QStringLiteral("second"));
    QCOMPARE(link.timeoutMs(), 7000);
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
}

void TestServerLink::redirectFollowed()
{
    FakeServer fake;
    fake.setDefault(QStringLiteral("getTime"),
        Reply::redirect(QStringLiteral("/datasnap/rest/VYKURest/moved")));
    fake.setDefault(QStringLiteral("moved"), Reply::envelope(QStringLiteral("OK_here")));
    LiveSettings settings;
    settings.server = fake.address();
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);

    const auto result = link.call(QStringLiteral("getTime"));
    QCOMPARE(result.reply, QStringLiteral("here"));
    QCOMPARE(fake.paths(),
        (QStringList{QStringLiteral("/datasnap/rest/VYKURest/getTime"),
            QStringLiteral("/datasnap/rest/VYKURest/moved")}));
}

void TestServerLink::argumentsStayOneSegment()
{
    QCOMPARE(ServerLink::arg(QStringLiteral("0815")), QStringLiteral("0815"));
    QCOMPARE(ServerLink::arg(QStringLiteral("Abc-1.x_y~")), QStringLiteral("Abc-1.x_y~"));

    FakeServer fake;
    fake.setDefault(QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_n")));
    fake.setDefault(QStringLiteral("getKonten"), Reply::envelope(QStringLiteral("OK_k")));
    LiveSettings settings;
    settings.server = fake.address();
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);

    QVERIFY(link.call(QStringLiteral("getName/"), ServerLink::arg(QStringLiteral("a b/c"))).ok());
    QCOMPARE(fake.requests().constLast().function, QStringLiteral("getName"));
    QCOMPARE(fake.requests().constLast().argument, QStringLiteral("a%20b%2Fc"));

    // "?" and "#" would otherwise cut the path; "../" would climb out of the function.
    settings.kennungValue = QStringLiteral("../getKonten/x?y#z");
    QVERIFY(link.call(QStringLiteral("getName/"), link.kennungArg()).ok());
    QCOMPARE(fake.requests().constLast().function, QStringLiteral("getName"));
    QCOMPARE(QUrl::fromPercentEncoding(fake.requests().constLast().argument.toLatin1()),
        settings.kennungValue);
    QCOMPARE(fake.requests().size(), 2);
}

void TestServerLink::secondCallRefusedWhileWaiting()
{
    FakeServer fake;
    fake.setDefault(
        QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_first")).delayed(800));
    fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_second")));
    LiveSettings settings;
    settings.server = fake.address();
    settings.timeout = 5;
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);
    QSignalSpy busy(&link, &ServerLink::busyChanged);

    // A tap that reaches its handler while the first call is awaited.
    std::optional<ServerLink::Result> second;
    bool busyDuringWait = false;
    QElapsedTimer tapClock;
    qint64 tapMs = -1;
    QObject tapContext; // ends with this test, and so do the taps
    connect(&fake, &FakeServer::requestReceived, &tapContext, [&] {
        if (tapMs >= 0)
            return;
        QTimer::singleShot(50, &tapContext, [&] {
            busyDuringWait = link.isBusy();
            tapClock.start();
            second = link.call(QStringLiteral("getTime"));
            tapMs = tapClock.elapsed();
        });
    });

    const auto first = link.call(QStringLiteral("getName/"), QStringLiteral("0001"));

    QVERIFY(second.has_value());
    QVERIFY(busyDuringWait);
    QCOMPARE(second->status, Status::Busy);
    QVERIFY(second->reply.isEmpty());
    QVERIFY(tapMs < 100); // refused at once, not after the first call
    QCOMPARE(first.status, Status::Ok);
    QCOMPARE(first.reply, QStringLiteral("first"));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("busy@getTime")});
    QCOMPARE(fake.paths(), QStringList{QStringLiteral("/datasnap/rest/VYKURest/getName/0001")});
    QCOMPARE(link.lastResourcePath(), QStringLiteral("datasnap/rest/VYKURest/getName/0001"));
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    QVERIFY(!link.isBusy());

    // Once the first is done the next call goes through.
    QCOMPARE(link.call(QStringLiteral("getTime")).reply, QStringLiteral("second"));
}

void TestServerLink::offlineSendsNothing()
{
    FakeServer fake;
    fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));
    LiveSettings settings;
    settings.server = fake.address();
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(false);
    QSignalSpy busy(&link, &ServerLink::busyChanged);

    QVERIFY(!link.IsOnline());
    const auto result = link.call(QStringLiteral("getTime"));
    QCOMPARE(result.status, Status::Offline);
    QVERIFY(fake.requests().isEmpty());
    QVERIFY(log.lines().isEmpty()); // the caller reports "kein Internet" its own way
    QCOMPARE(busy.size(), 0);
}

void TestServerLink::loopbackServerIsOnline()
{
    // Whatever the platform says about the network, a server on this machine is reachable.
    LiveSettings settings;
    Log log;
    ServerLink link(settings, log);
    for (const char *server : {"127.0.0.1:5001", "localhost:5001", "http://[::1]:5001/"}) {
        settings.server = QString::fromLatin1(server);
        QVERIFY2(link.IsOnline(), server);
    }
}

void TestServerLink::onlineDecision_data()
{
    using R = QNetworkInformation::Reachability;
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
    QTest::newRow("disconnected, no server") << std::optional(R::Disconnected) << QString() << false;
    QTest::newRow("disconnected, 127.0.0.1")
        << std::optional(R::Disconnected) << QStringLiteral("127.0.0.1:5001") << true;
    QTest::newRow("disconnected, localhost")
        << std::optional(R::Disconnected) << QStringLiteral("http://LOCALHOST:5001/") << true;
    QTest::newRow("disconnected, ::1")
        << std::optional(R::Disconnected) << QStringLiteral("http://[::1]:5001") << true;
    QTest::newRow("disconnected, 127.x")
        << std::optional(R::Disconnected) << QStringLiteral("127.0.1.1:5001") << true;
}

void TestServerLink::onlineDecision()
{
    QFETCH(std::optional<QNetworkInformation::Reachability>, reachability);
    QFETCH(QString, server);
    QFETCH(bool, online);
    QCOMPARE(OnlineFor(reachability, server), online);
}

void TestServerLink::linkDeletedDuringWait()
{
    // The window closes while a call is awaited: the call ends without touching the link.
    SilentServer silent;
    LiveSettings settings;
    settings.server = silent.address();
    settings.timeout = 5;
    Log log;
    auto *link = new ServerLink(settings, log);
    link->setOnlineOverride(true);
    QTimer::singleShot(100, this, [link] { delete link; });

    QElapsedTimer clock;
    clock.start();
    const auto result = link->call(QStringLiteral("getTime"));
    QCOMPARE(result.status, Status::Failed);
    QVERIFY(clock.elapsed() < 4000);
}

QTEST_GUILESS_MAIN(TestServerLink)
#include "tst_serverlink.moc"

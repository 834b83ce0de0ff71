// The server link against loopback servers: what is sent, how each kind of answer (or no
// answer, or a broken one) comes back, how long it takes, and the one-call-at-a-time guard.
#include "base/livesettings.h"
#include "base/log.h"
#include "demolangfile.h"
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
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <dlfcn.h>

using Outcome = CallOutcome;
using Reply = FakeServer::Reply;
using Script = RawServer::Script;

// Registers Script with Qt's meta-type system, so that QTest can use it as a column type in
// hostileReplies_data and QFETCH can read it back in hostileReplies.
Q_DECLARE_METATYPE(RawServer::Script)

namespace {

// Used as the detail and the first log line of every failure that brought no whole answer from the
// server. Refused connections, time-outs, refused redirects and refused paths all end with this
// text.
const QString TimeoutText = QStringLiteral("Timeout...");

// The log of a failed getTime: its first line, then the cause in words.
QStringList failedLog(const QString &first, const QString &cause)
{
    // Builds the expected log of a failed getTime, so it suits only getTime calls. For example,
    // failedLog("Timeout...", "Verbindung abgelehnt") gives {"Timeout...", "cause@getTime
    // Verbindung abgelehnt"}.
    return {first, QStringLiteral("cause@getTime ") + cause};
}

// One link with its settings and log, aimed at a FakeServer of its own, T = 2 s. The device
// counts as online.
struct LinkFixture {
    // Declared first, so it is built first and destroyed last. The link is destroyed before the
    // server it talks to.
    FakeServer fake;
    // The settings and the log are declared before the link because the link's initializer takes
    // them. Members are built in declaration order, so both exist when the link is made.
    LiveSettings settings;
    Log log;
    ServerLink link;

    // caFile: the certificates the exchange trusts in place of the system's.
    explicit LinkFixture(const QString &caFile = {})
        : link(
            settings, log, std::make_shared<CurlExchange>(CurlExchange::defaultLibrary(), caFile))
    {
        // Points the link at the fixture's own server. Tests that want another target overwrite
        // this field after construction, before they call.
        settings.server = fake.address();
        // The field is in seconds. liveSettingsAtEveryCall shows 2 becoming timeoutMs() 2000, and
        // 7 becoming 7000.
        settings.timeout = 2;
        // Forces the online decision to true, so calls reach the loopback servers whatever the
        // platform reports. offlineSendsNothing sets it to false, and loopbackServerIsOnline
        // clears it with std::nullopt.
        link.setOnlineOverride(true);
    }
    // Blocks until the call's coroutine finishes. QCoro::waitFor runs an event loop meanwhile, so
    // timers and server signals still fire during the wait; secondCallRefusedWhileWaiting depends
    // on this.
    ServerLink::Result call(const QString &function, const QString &arguments = {})
    {
        return QCoro::waitFor(link.call(function, arguments));
    }
};

// An exchange that answers nothing until it is told to stop (or ten seconds have passed).
class StubbornExchange final : public HttpExchange {
public:
    // Atomic because get runs on the link's worker while the test thread polls these flags, as
    // linkDeletedDuringWait does.
    std::atomic_bool started{false};
    std::atomic_bool sawCancel{false};

    // Polls the cancel flag every 5 ms and returns an empty HttpResult once the flag is set or 10
    // s have passed. It records that it ran and whether cancel ended the wait.
    HttpResult get(const HttpRequest &, const std::atomic_bool &cancel) override
    {
        started = true;
        // The 10 s cap keeps a run that is never cancelled from hanging for good. sawCancel then
        // stays false and the QTRY check fails.
        const QDeadlineTimer limit(10000);
        while (!cancel.load() && !limit.hasExpired())
            QThread::msleep(5);
        // Read after the loop, so it is true only when the flag was set by the time the loop
        // ended, which is the case linkDeletedDuringWait waits for.
        sawCancel = cancel.load();
        return {};
    }
};

// Builds the QVERIFY2 message for timing checks. For example, elapsedText(2100, 1950, 3000) gives
// "2100 ms, expected 1950..3000".
QString elapsedText(qint64 elapsed, int minMs, int maxMs)
{
    return QStringLiteral("%1 ms, expected %2..%3").arg(elapsed).arg(minMs).arg(maxMs);
}

} // namespace

// QtTest runs the private slots below in declaration order. curlLoadedAtFirstCall relies on this,
// because nothing before it in the process may have touched libcurl.
class TestServerLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so the warning check is armed anew for each one and for
    // each data row.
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
    void causeLines();
    void curlCodes_data();
    void curlCodes();
    void causeTranslated();
    void testServerOutlivesAClientGoneBeforeItsAnswer();
};

namespace {
// Asks the dynamic loader whether the libcurl that CurlExchange would use is already in the
// process. RTLD_NOLOAD returns a handle only for a library that is already loaded and never loads
// it.
bool curlLoaded()
{
    void *handle = dlopen(
        QFile::encodeName(CurlExchange::defaultLibrary()).constData(), RTLD_NOW | RTLD_NOLOAD);
    // A handle from RTLD_NOLOAD still raises the library's reference count, so it is closed again
    // to leave the process as it was.
    if (handle)
        dlclose(handle); // only the reference RTLD_NOLOAD took
    return handle != nullptr;
}
} // namespace

// libcurl and what it pulls in are not loaded with the program nor with the link, only at
// the first exchange: a start without a server call does without them.
void TestServerLink::curlLoadedAtFirstCall()
{
    // Precondition: no earlier test function has made an exchange, which holds only because this
    // slot is declared first.
    QVERIFY(!curlLoaded());
    LinkFixture f;
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));
    // Building the link and scripting the fake still leave libcurl out of the process; the load
    // waits for the first real exchange.
    QVERIFY(!curlLoaded());
    QCOMPARE(f.call(QStringLiteral("getTime")).outcome, Outcome::Ok);
    QVERIFY(curlLoaded());
}

// A libcurl that cannot be loaded fails each exchange as a failed connection that names the
// library, and the link sends nothing.
void TestServerLink::curlMissing()
{
    // A library name that dlopen cannot find, so every load attempt fails.
    const QString missing = QStringLiteral("libcurl-not-there.so.4");
    CurlExchange exchange(missing);
    HttpRequest request;
    // Port 1 on loopback is never contacted here. The failure must come from the library, so the
    // outcome is LibraryMissing rather than Refused.
    request.url = "http://127.0.0.1:1/";
    request.timeoutMs = 1000;
    const std::atomic_bool cancel{false};
    // Two rounds check that the second get fails the same way, and not only the first attempt to
    // load.
    for (int i = 0; i < 2; ++i) {
        const HttpResult result = exchange.get(request, cancel);
        QVERIFY(!result.complete);
        QCOMPARE(result.outcome, Outcome::LibraryMissing);
        // The error text carries the library's name, here "libcurl-not-there.so.4", and is printed
        // if the check fails.
        QVERIFY2(result.error.contains(missing), qPrintable(result.error));
    }

    FakeServer fake;
    fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));
    LiveSettings settings;
    settings.server = fake.address();
    settings.timeout = 2;
    Log log;
    // The same missing library, now behind a whole link aimed at a working fake, to show the
    // link's side of the failure.
    ServerLink link(settings, log, std::make_shared<CurlExchange>(missing));
    link.setOnlineOverride(true);
    const ServerLink::Result result = QCoro::waitFor(link.call(QStringLiteral("getTime")));
    QCOMPARE(result.outcome, Outcome::LibraryMissing);
    // The log has the usual two lines, with the cause in German words for a library that cannot be
    // loaded.
    QCOMPARE(log.lines(), failedLog(TimeoutText, QStringLiteral("libcurl nicht ladbar")));
    // The fake saw no request, since without the library nothing is sent.
    QVERIFY(fake.requests().isEmpty());
}

// Each way a call can fail carries its own kind, the payload stays empty, only a whole answer
// that is not the success envelope counts as the server's refusal, and the log says why: the
// first line ("Timeout..." or the reply), then "cause@getTime" with the kind in words.
void TestServerLink::failureKinds_data()
{
    // fake, raw, silent, closed, tls-untrusted (a certificate of an authority the link does
    // not trust), tls-othername (trusted, made out to another name), or a server field text
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes"); // the fake's body, or the raw server's whole answer
    QTest::addColumn<int>("status"); // the fake's HTTP status
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("first"); // the log's first line
    QTest::addColumn<QString>("cause"); // the words of the second

    // Every row but the two answered failures expects this text, both as the detail and as the
    // log's first line.
    const QString timeout = TimeoutText;
    // The silent server accepts the connection and never answers, so the call ends at T (2 s) as
    // TimedOut.
    QTest::newRow("no answer within T") << "silent" << QByteArray() << 200 << int(Outcome::TimedOut)
                                        << timeout << "Keine Antwort in der Wartezeit";
    QTest::newRow("connection refused") << "closed" << QByteArray() << 200 << int(Outcome::Refused)
                                        << timeout << "Verbindung abgelehnt";
    // The .invalid top-level domain never resolves, so the name lookup fails and the outcome is
    // HostNotFound.
    QTest::newRow("host not found")
        << "http://vyapp-test.invalid:5001" << QByteArray() << 200 << int(Outcome::HostNotFound)
        << timeout << "Server nicht gefunden (DNS)";
    // "raw-reset" makes failureKinds script Script::resetAtOnce, a reset as soon as the connection
    // opens.
    QTest::newRow("connection reset") << "raw-reset" << QByteArray() << 200 << int(Outcome::Reset)
                                      << timeout << "Verbindung abgebrochen";
    // A raw server with empty bytes closes without sending anything. That counts as Reset, with
    // the same words as a real reset.
    QTest::newRow("closed without a word") << "raw" << QByteArray() << 200 << int(Outcome::Reset)
                                           << timeout << "Verbindung abgebrochen";
    // The header promises 500 bytes, but only a piece of the envelope follows before the close, so
    // the body is Cut rather than NotOk.
    QTest::newRow("body cut short")
        << "raw" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"result\":[\"OK_")
        << 200 << int(Outcome::Cut) << timeout << "Antwort unvollständig";
    // A first line that is not an HTTP status line gives NotHttp, even though it starts with
    // "OK_".
    QTest::newRow("garbage status line")
        << "raw" << QByteArray("OK_ garbage\r\n\r\n") << 200 << int(Outcome::NotHttp) << timeout
        << "Antwort ist kein HTTP";
    // One byte past HttpExchange::MaxBodyBytes is enough to refuse the whole body as TooLarge.
    QTest::newRow("body over 16 MiB")
        << "fake" << QByteArray(HttpExchange::MaxBodyBytes + 1, 'x') << 200
        << int(Outcome::TooLarge) << timeout << "Antwort zu groß";
    // A 200 with no body is a failure of its own kind, and the log's first line is the time-out
    // text, not the empty reply.
    QTest::newRow("empty body") << "fake" << QByteArray() << 200 << int(Outcome::Empty) << timeout
                                << "Antwort leer";
    // A whole answer that contains "OK_" but is not the success envelope is the server's refusal.
    // Both the detail and the log's first line are the body itself.
    QTest::newRow("error page mentioning OK_")
        << "fake" << QByteArray("<html>OK_ expected</html>") << 200 << int(Outcome::NotOk)
        << "<html>OK_ expected</html>"
        << "Server antwortet ohne OK";
    // A complete answer with status 503 that lacks the envelope gives HttpError. The cause line
    // carries the status, and the body is the detail.
    QTest::newRow("server error 503") << "fake" << QByteArray("<html>busy</html>") << 503
                                      << int(Outcome::HttpError) << "<html>busy</html>"
                                      << "Server meldet HTTP-Fehler 503";
    // An empty target leaves the server field empty, so the call stops as NoServer without
    // connecting.
    QTest::newRow("no server") << "" << QByteArray() << 200 << int(Outcome::NoServer) << timeout
                               << "Kein Server eingetragen";
    // Only http and https are accepted, so a gopher address ends as BadAddress before anything is
    // sent.
    QTest::newRow("another scheme")
        << "gopher://127.0.0.1:1" << QByteArray() << 200 << int(Outcome::BadAddress) << timeout
        << "Serveradresse ungültig";
    // Served with a certificate from the test authority, but fetched through the link that trusts
    // another authority only.
    QTest::newRow("certificate of an untrusted authority")
        << "tls-untrusted" << QByteArray() << 200 << int(Outcome::CertUntrusted) << timeout
        << "Zertifikat nicht anerkannt";
    // The link trusts the authority, but the certificate names another host, so verification fails
    // on the name alone.
    QTest::newRow("trusted certificate made out to another name")
        << "tls-othername" << QByteArray() << 200 << int(Outcome::NameMismatch) << timeout
        << "Servername passt nicht";
    // The plain fake's address with https in front, so the TLS handshake meets a server that
    // speaks plain HTTP.
    QTest::newRow("https to a server without TLS")
        << "https-plain" << QByteArray() << 200 << int(Outcome::TlsFailed) << timeout
        << "TLS-Verbindung gescheitert";
}

void TestServerLink::failureKinds()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(int, outcome);
    QFETCH(QString, first);
    QFETCH(QString, cause);
    // The test authority is trusted in every row: only the server's certificate differs.
    LinkFixture f(FakeServer::testCaFile());
    // Each row builds every kind of server. Only the one the row names is put into the settings.
    SilentServer silent;
    RawServer raw;
    std::optional<FakeServer> tls;
    // The target picks the server the settings point at. The fake keeps its address from the
    // fixture and only gets a reply with the row's status.
    if (target == QLatin1String("fake")) {
        Reply reply = Reply::raw(bytes, "text/html");
        reply.status = status;
        f.fake.setDefault(QStringLiteral("getTime"), reply);
    } else if (target.startsWith(QLatin1String("raw"))) {
        // Rows starting with "raw" share the RawServer. Only "raw-reset" replaces the row's bytes
        // with an immediate reset.
        raw.setScript(
            target == QLatin1String("raw-reset") ? Script::resetAtOnce() : Script::bytes(bytes));
        f.settings.server = raw.address();
    } else if (target == QLatin1String("silent")) {
        f.settings.server = silent.address();
    } else if (target == QLatin1String("closed")) {
        f.settings.server = closedPortAddress();
    } else if (target == QLatin1String("tls-untrusted")) {
        tls.emplace(FakeServer::Tls::Loopback);
        f.settings.server = tls->baseUrl();
    } else if (target == QLatin1String("tls-othername")) {
        tls.emplace(FakeServer::Tls::OtherName);
        f.settings.server = tls->baseUrl();
    } else if (target == QLatin1String("https-plain")) {
        f.settings.server = QStringLiteral("https://") + f.fake.address();
    } else {
        // Any other target is the server field text itself: the empty string, a gopher address or
        // an .invalid host.
        f.settings.server = target;
        // A machine whose name server cannot be reached gives up on a name after about 10 s.
        f.settings.timeout = 20;
    }
    // Trusts another authority only (with or without the system's bundle on the machine).
    ServerLink untrusting(f.settings, f.log,
        std::make_shared<CurlExchange>(
            CurlExchange::defaultLibrary(), FakeServer::strangerCaFile()));
    // Without the override this second link would consult the platform's reachability and could
    // end as Offline instead of the kind under test.
    untrusting.setOnlineOverride(true);
    // Only the untrusted-authority row goes through the untrusting link. Every other row uses the
    // fixture's link, which trusts the test authority, so tls-othername fails on the name alone.
    ServerLink &link = target == QLatin1String("tls-untrusted") ? untrusting : f.link;
    // The TLS server is ready to answer with success. Any failure in these rows therefore comes
    // from the certificate check, not from the reply.
    if (tls)
        tls->setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_x")));

    const ServerLink::Result result
        = QCoro::waitFor(link.call(QString::fromLatin1(ServerFunction::GetTime)));
    // Compared as ints because the expected kind comes from the table as an int column.
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(!result.ok());
    // No failure hands out payload, whatever the server sent.
    QVERIFY(result.reply.isEmpty());
    // The detail always equals the log's first line: the time-out text, or the server's whole
    // answer for the two answered rows.
    QCOMPARE(result.detail, first);
    QCOMPARE(f.log.lines(), failedLog(first, cause));
    // The certificate is refused before the request goes out, so the TLS server never sees the
    // path or its argument.
    if (tls)
        QVERIFY(tls->requests().isEmpty()); // the identifier never went to that server
}

// Every cause line, tag included, fits the memo's 50 characters in German for every server
// function; each kind has words of its own, and the demo language file translates them.
void TestServerLink::causeLines()
{
    // Every server function a caller may use. The longest name decides whether a cause line still
    // fits the memo width.
    const QStringList functions = {QString::fromLatin1(ServerFunction::GetTime),
        QString::fromLatin1(ServerFunction::GetName),
        QString::fromLatin1(ServerFunction::SavePunch), QString::fromLatin1(ServerFunction::GetAWG),
        QString::fromLatin1(ServerFunction::GetKostST),
        QString::fromLatin1(ServerFunction::GetProjekt),
        QString::fromLatin1(ServerFunction::GetArbeit),
        QString::fromLatin1(ServerFunction::GetLangFile),
        QString::fromLatin1(ServerFunction::GetZeitBuch),
        QString::fromLatin1(ServerFunction::GetUrlaub),
        QString::fromLatin1(ServerFunction::GetKonten),
        QString::fromLatin1(ServerFunction::GetAntrag)};
    // The demo language script as text, searched for an entry for each set of cause words.
    const QString langFile = DemoLangFile::script();
    QSet<QString> seen;
    // Steps through every Outcome value from 0 up to HttpError, building each kind from its
    // number.
    for (int k = 0; k <= int(Outcome::HttpError); ++k) {
        const auto kind = Outcome(k);
        const QString words = CauseWords(kind);
        // These kinds log no cause words: success, offline, busy, a deleted link and a cancelled
        // call are reported in other ways.
        const bool silent = kind == Outcome::Ok || kind == Outcome::Offline || kind == Outcome::Busy
            || kind == Outcome::Gone || kind == Outcome::Cancelled;
        QCOMPARE(words.isEmpty(), silent);
        if (silent)
            continue;
        // Two kinds sharing words could not be told apart in the memo, so each set of words may
        // appear only once.
        QVERIFY2(!seen.contains(words), qPrintable(words));
        seen.insert(words);
        for (QString name : functions) {
            // Strips the trailing slashes that function names may carry, because the log tag uses
            // the bare name, as with "cause@getName" for "getName/" in dotSegmentsRefused.
            while (name.endsWith(u'/'))
                name.chop(1);
            // HttpError lines end with a three-digit status, so " 404" stands in for the widest
            // case, as in "Server meldet HTTP-Fehler 503".
            const QString line = QStringLiteral("cause@") + name + u' ' + words
                + (kind == Outcome::HttpError ? QStringLiteral(" 404") : QString());
            // Log::MemoWidth is the 50-character limit named above. The whole line, tag and
            // function name included, must stay within it.
            QVERIFY2(line.size() <= Log::MemoWidth, qPrintable(line));
        }
        // The demo language file must hold an entry starting with these exact German words, or the
        // translation lookup would find nothing for the kind.
        QVERIFY2(
            langFile.contains(QStringLiteral("VALUES ( '") + words + u'\''), qPrintable(words));
    }
}

// The libcurl codes that need more than the code to name the kind: a failed connection is a
// refusal or no route as the system's error says, a refused certificate (code 60 for both) is
// untrusted or made out to another name as the TLS library's verify result says.
void TestServerLink::curlCodes_data()
{
    // The libcurl code, the system errno and the TLS verify result are fed straight to OutcomeOf,
    // with no network involved.
    QTest::addColumn<int>("code");
    QTest::addColumn<long>("osErrno");
    QTest::addColumn<long>("verifyResult");
    QTest::addColumn<int>("outcome");
    // The same CURLE_COULDNT_CONNECT splits into Refused or Unreachable only by the errno that
    // goes with it.
    QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << long(ECONNREFUSED) << 0L
                             << int(Outcome::Refused);
    QTest::newRow("no route to host")
        << int(CURLE_COULDNT_CONNECT) << long(EHOSTUNREACH) << 0L << int(Outcome::Unreachable);
    QTest::newRow("network unreachable")
        << int(CURLE_COULDNT_CONNECT) << long(ENETUNREACH) << 0L << int(Outcome::Unreachable);
    // All certificate rows share CURLE_PEER_FAILED_VERIFICATION. The verify result alone chooses
    // between CertUntrusted and NameMismatch, as the row names say.
    QTest::newRow("unknown authority")
        << int(CURLE_PEER_FAILED_VERIFICATION) << 0L << 20L << int(Outcome::CertUntrusted);
    QTest::newRow("self-signed") << int(CURLE_PEER_FAILED_VERIFICATION) << 0L << 18L
                                 << int(Outcome::CertUntrusted);
    QTest::newRow("expired") << int(CURLE_PEER_FAILED_VERIFICATION) << 0L << 10L
                             << int(Outcome::CertUntrusted);
    QTest::newRow("name, chain trusted")
        << int(CURLE_PEER_FAILED_VERIFICATION) << 0L << 1L << int(Outcome::NameMismatch);
    QTest::newRow("name, hostname mismatch")
        << int(CURLE_PEER_FAILED_VERIFICATION) << 0L << 62L << int(Outcome::NameMismatch);
    QTest::newRow("no such host") << int(CURLE_COULDNT_RESOLVE_HOST) << 0L << 0L
                                  << int(Outcome::HostNotFound);
    QTest::newRow("handshake") << int(CURLE_SSL_CONNECT_ERROR) << 0L << 0L
                               << int(Outcome::TlsFailed);
    // A receive error with ECONNRESET is a Reset, the same kind as a connection closed without a
    // word.
    QTest::newRow("reset") << int(CURLE_RECV_ERROR) << long(ECONNRESET) << 0L
                           << int(Outcome::Reset);
    QTest::newRow("cut") << int(CURLE_PARTIAL_FILE) << 0L << 0L << int(Outcome::Cut);
    // Any code with no rule of its own falls back to TransferFailed.
    QTest::newRow("anything else")
        << int(CURLE_OUT_OF_MEMORY) << 0L << 0L << int(Outcome::TransferFailed);
}

void TestServerLink::curlCodes()
{
    QFETCH(int, code);
    QFETCH(long, osErrno);
    QFETCH(long, verifyResult);
    QFETCH(int, outcome);
    // OutcomeOf is a free function of three numbers, so this check needs no server at all.
    QCOMPARE(int(OutcomeOf(CURLcode(code), osErrno, verifyResult)), outcome);
}

// The cause's words go through the translation lookup; the first line stays as it was.
void TestServerLink::causeTranslated()
{
    LinkFixture f;
    f.settings.server = closedPortAddress();
    QStringList asked;
    // The translation callback records every German string it is given and returns it with "EN "
    // in front, so the log shows which text went through it.
    f.link.setTranslation([&](const QString &german) {
        asked.append(german);
        return QStringLiteral("EN ") + german;
    });
    // A closed port gives Refused at once, so the test never waits for a time-out.
    QCOMPARE(f.call(QStringLiteral("getTime")).outcome, Outcome::Refused);
    // The lookup is asked exactly once, and only for the cause words.
    QCOMPARE(asked, QStringList{QStringLiteral("Verbindung abgelehnt")});
    // The first line stays "Timeout..." untranslated, while the cause line carries the translated
    // words.
    QCOMPARE(f.log.lines(), failedLog(TimeoutText, QStringLiteral("EN Verbindung abgelehnt")));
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
    QTest::addColumn<QStringList>("memo"); // the memo lines expected
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // Every row names its content type. The charset row shows that the declared type decides how
    // the body is decoded.
    const QByteArray json = "application/json";
    const QString timeout = TimeoutText;
    // T is 2 s in every row.
    QTest::newRow("payload") << "fake" << QByteArray(R"({"result":["OK_202401051230"]})") << json
                             << 200 << 0 << true << "202401051230" << QStringList() << 0 << 1500;
    // A closed port is refused by the system, so the call ends well under a second, long before T.
    QTest::newRow("refused: at once")
        << "closed" << QByteArray() << json << 0 << 0 << false << timeout
        << failedLog(timeout, QStringLiteral("Verbindung abgelehnt")) << 0 << 1000;
    // With T at 2 s the call ends at T. The 50 ms below and 1 s above leave room for timer
    // granularity and a busy machine.
    QTest::newRow("silent server: after T")
        << "silent" << QByteArray() << json << 0 << 0 << false << timeout
        << failedLog(timeout, QStringLiteral("Keine Antwort in der Wartezeit")) << 1950 << 3000;
    QTest::newRow("empty body: at once")
        << "fake" << QByteArray() << json << 200 << 0 << false << timeout
        << failedLog(timeout, QStringLiteral("Antwort leer")) << 0 << 1000;
    // A reply after 1.5 s, still under T, is taken; its time must fall between 1450 and 1999 ms.
    QTest::newRow("delayed under T: taken")
        << "fake" << QByteArray(R"({"result":["OK_late"]})") << json << 200 << 1500 << true
        << "late" << QStringList() << 1450 << 1999;
    // The fake would answer after 4 s, but the call gives up at T, so it ends as a time-out near 2
    // s.
    QTest::newRow("delayed past T: time-out")
        << "fake" << QByteArray(R"({"result":["OK_late"]})") << json << 200 << 4000 << false
        << timeout << failedLog(timeout, QStringLiteral("Keine Antwort in der Wartezeit")) << 1950
        << 3000;
    // The byte \xfc is not valid UTF-8. Decoding it by the declared ISO-8859-1 charset gives
    // "Müller".
    QTest::newRow("declared charset")
        << "fake" << QByteArray("{\"result\":[\"OK_M\xfcller\"]}")
        << QByteArray("application/json; charset=ISO-8859-1") << 200 << 0 << true
        << QString::fromUtf8("Müller") << QStringList() << 0 << 1500;
    // A server refusal longer than the memo width. It shows the detail keeping the whole body
    // while the log line is cut.
    const QByteArray refusal
        = R"({"result":["ERR_IMSI Kennung 0001 ist nicht im Personalstamm eingetragen"]})";
    // The detail is the whole body, but the log's first line holds only its first 50 characters.
    // answers checks that the whole body still reaches the log capture.
    QTest::newRow("no OK_: whole body, 50 chars logged")
        << "fake" << refusal << json << 200 << 0 << false << QString::fromUtf8(refusal)
        << failedLog(
               QString::fromUtf8(refusal.left(50)), QStringLiteral("Server antwortet ohne OK"))
        << 0 << 1500;
    // A 500 error page: the body becomes the detail and the log's first line, and the cause names
    // the status.
    QTest::newRow("server error page: its body")
        << "fake" << QByteArray("<html>Internal Server Error</html>") << QByteArray("text/html")
        << 500 << 0 << false << "<html>Internal Server Error</html>"
        << failedLog(QStringLiteral("<html>Internal Server Error</html>"),
               QStringLiteral("Server meldet HTTP-Fehler 500"))
        << 0 << 1500;
    // A 500 that does carry the success envelope counts as success. The envelope, not the status,
    // decides.
    QTest::newRow("status not looked at") << "fake" << QByteArray(R"({"result":["OK_x"]})") << json
                                          << 500 << 0 << true << "x" << QStringList() << 0 << 1500;
    const QByteArray badRequest = R"({"error":"getTime erwartet keine Argumente"})";
    // Four client-error statuses, each expected to give HttpError, with the JSON body as the
    // detail and the status in the cause words.
    for (int code : {400, 404, 407, 418}) {
        QTest::addRow("client error %d: its body", code)
            << "fake" << badRequest << json << code << 0 << false << QString::fromUtf8(badRequest)
            << failedLog(QString::fromUtf8(badRequest),
                   QStringLiteral("Server meldet HTTP-Fehler %1").arg(code))
            << 0 << 1500;
    }
    // A field of blanks counts as no server, so the call ends at once with NoServer.
    QTest::newRow("empty server field: at once")
        << "  " << QByteArray() << json << 0 << 0 << false << timeout
        << failedLog(timeout, QStringLiteral("Kein Server eingetragen")) << 0 << 1000;
    // Only http and https reach the server; any other scheme is no server at all, whatever
    // the client library could do with it.
    for (const char *server : {"gopher://127.0.0.1:1", "data:,OK_", "data:text/plain,OK_x",
             "file:///etc/passwd", "ftp://127.0.0.1:1"}) {
        // Each scheme other than http and https is refused before connecting, so each row ends
        // within a second with BadAddress.
        QTest::addRow("scheme of %s: at once, nothing sent", server)
            << QString::fromLatin1(server) << QByteArray() << json << 0 << 0 << false << timeout
            << failedLog(timeout, QStringLiteral("Serveradresse ungültig")) << 0 << 1000;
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
    QFETCH(QStringList, memo);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    // A fresh fixture per row, so the log and the fake's request list hold only this row's call.
    LinkFixture f;
    SilentServer silent;
    if (target == QLatin1String("fake")) {
        Reply r = Reply::raw(body, contentType);
        r.status = status;
        // The row's body, content type, status and delay become the fake's default getTime reply.
        // A delay of 0 answers at once.
        f.fake.setDefault(QStringLiteral("getTime"), r.delayed(delayMs));
    } else if (target == QLatin1String("silent")) {
        f.settings.server = silent.address();
    } else if (target == QLatin1String("closed")) {
        f.settings.server = closedPortAddress();
    } else {
        // Any other target is the server field text itself: blanks or an address with a foreign
        // scheme.
        f.settings.server = target;
    }
    // Started before the call so that it catches the full lines written while the call runs.
    LogCapture capture;

    // The clock covers only the call, so the bounds measure the link and not the setup.
    QElapsedTimer clock;
    clock.start();
    const ServerLink::Result result = f.call(QString::fromLatin1(ServerFunction::GetTime));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result.ok(), ok);
    QCOMPARE(result.outcome == Outcome::Ok, ok);
    // The payload on success, the detail on a failure: never a failure text as data.
    QCOMPARE(ok ? result.reply : result.detail, reply);
    if (!ok)
        QVERIFY(result.reply.isEmpty());
    QCOMPARE(f.log.lines(), memo);
    // For answered failures the capture must hold "MemoAdd> " with the whole body, even where the
    // memo kept only 50 characters.
    if (!ok && reply != TimeoutText)
        QVERIFY(capture.lines().contains(QStringLiteral("MemoAdd> ") + reply)); // whole body
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(elapsedText(elapsed, minMs, maxMs)));
    // One connection to the silent server means the link did not open a second one after the first
    // went unanswered.
    if (target == QLatin1String("silent"))
        QCOMPARE(silent.connectionCount(), 1);
    // One request on the fake means no attempt was repeated, even for error pages and empty
    // bodies.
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
    // A status line and content type with no end of headers, so each row adds its own length or
    // encoding headers and the blank line.
    const QByteArray head200 = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // T is 2 s. Whatever the server does, the call ends within T and a little more.
    const int soon = 1000;
    // T plus 600 ms, for the rows that move 10 MiB or more over loopback.
    const int withinT = 2600;

    // A well-formed answer whose body is empty is a failure.
    QTest::newRow("empty body: failure") << Script::http({}) << false << timeout << 0 << soon;
    QTest::newRow("closed without a word: failure, one request")
        << Script::closeAtOnce() << false << timeout << 0 << soon;
    QTest::newRow("garbage status line: failure, one request")
        << Script::bytes("Hello, this is not HTTP\r\n\r\n") << false << timeout << 0 << soon;
    // A status line lacking a status code is treated as broken, not as a success.
    QTest::newRow("status line without a number: failure")
        << Script::bytes("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n") << false << timeout << 0
        << soon;
    // The header promises 40 bytes and the connection closes before any arrive.
    QTest::newRow("closed after the headers: failure")
        << Script::bytes(head200 + "Content-Length: 40\r\n\r\n") << false << timeout << 0 << soon;
    QTest::newRow("body cut short of its Content-Length: failure")
        << Script::bytes(head200 + "Content-Length: 100\r\n\r\n{\"result\":[\"OK_2024") << false
        << timeout << 0 << soon;
    // The chunk size 0x13 is 19, exactly the length of the piece sent, but no final zero chunk
    // follows. The close leaves the stream cut.
    QTest::newRow("chunked stream cut: failure") << Script::bytes(head200
        + "Transfer-Encoding: chunked\r\n\r\n"
          "13\r\n{\"result\":[\"OK_2024\r\n") << false
                                                 << timeout << 0 << soon;
    // Chunks of 0x10 = 16 and 4 bytes join into {"result":["OK_ab"]}, followed by the final zero
    // chunk, so the payload is "ab".
    QTest::newRow("chunked stream complete: taken") << Script::bytes(head200
        + "Transfer-Encoding: chunked\r\n\r\n"
          "10\r\n{\"result\":[\"OK_a\r\n4\r\nb\"]}\r\n0\r\n\r\n")
                                                    << true << "ab" << 0 << soon;
    // With no length and no chunking, the close ends the body, and the complete envelope is taken.
    QTest::newRow("no length, ended by the close: taken")
        << Script::bytes(head200 + "\r\n{\"result\":[\"OK_x\"]}") << true << "x" << 0 << soon;
    // Content-Length 8 matches "busy now" exactly. The answer is whole but has no envelope, so its
    // body becomes the detail.
    QTest::newRow("complete 503 without OK_: its body")
        << Script::bytes("HTTP/1.1 503 Busy\r\nContent-Length: 8\r\n\r\nbusy now") << false
        << "busy now" << 0 << soon;

    // 10 MiB sits under the 16 MiB limit and must come back whole.
    const QByteArray big(10 * 1024 * 1024, 'a');
    QTest::newRow("10 MB body: taken") << Script::http("{\"result\":[\"OK_" + big + "\"]}") << true
                                       << QString::fromLatin1(big) << 0 << withinT;
    // 17 MiB is over the limit, so the body is refused as a failure within T plus margin.
    QTest::newRow("body over 16 MiB: failure")
        << Script::http(QByteArray(17 * 1024 * 1024, 'b')) << false << timeout << 0 << withinT;

    // The expected reply is QString::fromUtf8 of the same bytes, so invalid sequences must be
    // replaced the way Qt replaces them, not rejected.
    const QByteArray invalidUtf8 = "\xff\xfe\xc3(A";
    QTest::newRow("invalid UTF-8: replaced, taken")
        << Script::http("{\"result\":[\"OK_" + invalidUtf8 + "\"]}") << true
        << QString::fromUtf8(invalidUtf8) << 0 << soon;
    // Two NUL bytes inside the payload, four bytes in all, must survive into the reply rather than
    // end the string.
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

    // The body is declared as 1000 bytes and sent slowly, paced by trickleMs. Data keeps arriving,
    // yet the call must still end near T.
    Script trickle;
    trickle.head = head200 + "Content-Length: 1000\r\n\r\n{\"result\":[\"OK_";
    trickle.body = QByteArray(1000, 'x');
    trickle.trickleMs = 100;
    // The lower bound of 1900 ms shows that the call ran until about T rather than failing early.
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
    // OTHER is replaced only in the head, where the redirect's Location lives, with the port of
    // the fixture's fake.
    script.head.replace("OTHER", QByteArray::number(f.fake.port()));
    raw.setScript(script);
    // The link talks to the raw server. The fake serves only as the redirect's would-be target.
    f.settings.server = raw.address();

    QElapsedTimer clock;
    clock.start();
    const ServerLink::Result result = f.call(QString::fromLatin1(ServerFunction::GetTime));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result.ok(), ok);
    // Payload on success and detail on failure, compared as in answers.
    const QString got = ok ? result.reply : result.detail;
    // Lengths are compared with QCOMPARE and contents only with QVERIFY, so a mismatch on the 10
    // MB row reports lengths instead of printing whole strings.
    QCOMPARE(got.size(), reply.size());
    QVERIFY(got == reply);
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(elapsedText(elapsed, minMs, maxMs)));
    // One attempt is one request on the wire: nothing sends it again behind the caller's back.
    QCOMPARE(raw.requestCount(), 1);
    // One connection as well as one request: the link opened no second socket for any script.
    QCOMPARE(raw.connectionCount(), 1);
    // The request line shows the function path the link builds for getTime.
    QCOMPARE(raw.requestLines().constFirst(),
        QByteArray("GET /datasnap/rest/VYKURest/getTime HTTP/1.1"));
    // The redirect to another host was not followed, so the fake never saw a request.
    QVERIFY(f.fake.requests().isEmpty());
}

void TestServerLink::requestShape()
{
    LinkFixture f;
    f.fake.setDefault(
        QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_M\\u00fcller")));
    // A trailing slash in the field does not double the separator. The base address equals the
    // fake's baseUrl, and the path starts with a single slash.
    f.settings.server = f.fake.address() + u'/';
    // The identifier in the settings is what kennungArg() turns into the path argument.
    f.settings.kennungValue = QStringLiteral("0815");

    const auto result = f.call(QString::fromLatin1(ServerFunction::GetName), f.link.kennungArg());
    QVERIFY(result.ok());
    QCOMPARE(result.reply, QStringLiteral("M\\u00fcller")); // unescaping is the caller's step
    QCOMPARE(f.link.baseAddress(), f.fake.baseUrl());
    // The last resource path is recorded without the leading slash that the request path carries.
    QCOMPARE(f.link.lastResourcePath(), QStringLiteral("datasnap/rest/VYKURest/getName/0815"));

    QCOMPARE(f.fake.requests().size(), 1);
    const FakeServer::Request req = f.fake.requests().constFirst();
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, QStringLiteral("/datasnap/rest/VYKURest/getName/0815"));
    // The Accept, Accept-Charset and User-Agent headers are compared byte for byte, spacing
    // included.
    QCOMPARE(
        req.header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
    QCOMPARE(req.header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
    QCOMPARE(req.header("User-Agent"), QByteArray("VY.app"));
    // A successful call writes nothing to the log.
    QVERIFY(f.log.lines().isEmpty());
}

void TestServerLink::liveSettingsAtEveryCall()
{
    // An edited field counts for the very next call, saved or not.
    LinkFixture f;
    // A second server, so the second call shows that the changed address was read at call time.
    FakeServer second;
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_first")));
    second.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_second")));

    QCOMPARE(f.call(QStringLiteral("getTime")).reply, QStringLiteral("first"));
    // The timeout is derived from the field at the first call: 2 s becomes 2000 ms.
    QCOMPARE(f.link.timeoutMs(), 2000);

    f.settings.server = QStringLiteral("http://") + second.address();
    f.settings.timeout = 7;
    QCOMPARE(f.call(QStringLiteral("getTime")).reply, QStringLiteral("second"));
    QCOMPARE(f.link.timeoutMs(), 7000);
    // Each server got exactly one request, so the first call did not pin the address for later
    // calls.
    QCOMPARE(f.fake.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
}

void TestServerLink::redirectFollowed_data()
{
    // The call starts at the plain server or at the TLS server (the link trusts the test
    // authority), whose getTime sends it to `location`; every server's "moved" sends it on to
    // `next` when one is given, else answers with the server's name, as does its "final".
    // In the addresses: PLAIN and TLS are the two servers' base URLs, PLAINPORT and TLSPORT
    // their ports, OTHER a second plain server's base URL, OTHERTLS a second TLS server's.
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("answeredBy"); // Ok: the server whose answer came back

    // Short names for the three outcomes the rows expect most.
    const int ok = int(Outcome::Ok);
    const int elsewhere = int(Outcome::RedirectRefused);
    const int downgrade = int(Outcome::RedirectDowngrade);
    const QString moved = QStringLiteral("/datasnap/rest/VYKURest/moved");
    QTest::newRow("plain, path on the same server: followed")
        << false << moved << "" << ok << "plain";
    // The relative "moved" resolves against …/VYKURest/getTime to …/VYKURest/moved on the same
    // server.
    QTest::newRow("plain, relative path: followed") << false << "moved"
                                                    << "" << ok << "plain";
    QTest::newRow("plain, full address of the same server: followed")
        << false << "PLAIN" + moved << "" << ok << "plain";
    // An upgrade to https on the same host is followed even though the port changes. The TLS
    // server's "moved" then answers "tls".
    QTest::newRow("plain, upgrade to https on the same host, another port: followed")
        << false << "TLS" + moved << "" << ok << "tls";
    // After the upgrade, a second hop within the same https origin reaches "final" on the TLS
    // server.
    QTest::newRow("plain, upgrade, then within the https origin: followed")
        << false << "TLS" + moved << "https://127.0.0.1:TLSPORT/datasnap/rest/VYKURest/final" << ok
        << "tls";
    // Once on https, going back to http is a downgrade and is refused, even toward the server the
    // call started on.
    QTest::newRow("plain, upgrade, then back to http: refused")
        << false << "TLS" + moved << "PLAIN/datasnap/rest/VYKURest/final" << downgrade << "";
    QTest::newRow("plain, upgrade, then another https port: refused")
        << false << "TLS" + moved << "OTHERTLS/datasnap/rest/VYKURest/final" << elsewhere << "";
    QTest::newRow("plain, upgrade to another host name: refused")
        << false << "https://localhost:TLSPORT" + moved << "" << elsewhere << "";
    QTest::newRow("plain, another port: refused")
        << false << "OTHER" + moved << "" << elsewhere << "";
    QTest::newRow("plain, another host name: refused")
        << false << "http://localhost:PLAINPORT" + moved << "" << elsewhere << "";
    // Redirects to file: or data: URLs are refused like any other foreign target, so a forged
    // "OK_" in a data URL never becomes the answer.
    QTest::newRow("plain, another scheme: refused") << false << "file:///etc/passwd"
                                                    << "" << elsewhere << "";
    QTest::newRow("plain, data URL: refused") << false << "data:,OK_forged"
                                              << "" << elsewhere << "";
    // getTime redirecting to itself loops until the hop limit stops it with TooManyRedirects.
    QTest::newRow("plain, to itself, round and round: refused")
        << false << "/datasnap/rest/VYKURest/getTime"
        << "" << int(Outcome::TooManyRedirects) << "";
    QTest::newRow("tls, path on the same server: followed") << true << moved << "" << ok << "tls";
    QTest::newRow("tls, full address of the same server: followed")
        << true << "TLS" + moved << "" << ok << "tls";
    QTest::newRow("tls, downgrade to http on the same host: refused")
        << true << "PLAIN" + moved << "" << downgrade << "";
    // The same host and port but http instead of https still counts as a downgrade.
    QTest::newRow("tls, downgrade to http on the same port: refused")
        << true << "http://127.0.0.1:TLSPORT" + moved << "" << downgrade << "";
    QTest::newRow("tls, another https port: refused")
        << true << "OTHERTLS" + moved << "" << elsewhere << "";
    QTest::newRow("tls, another host name: refused")
        << true << "https://localhost:TLSPORT" + moved << "" << elsewhere << "";
}

void TestServerLink::redirectFollowed()
{
    QFETCH(bool, startTls);
    QFETCH(QString, location);
    QFETCH(QString, next);
    QFETCH(int, outcome);
    QFETCH(QString, answeredBy);

    // The link trusts the test authority, so the TLS servers' certificates pass and only the
    // redirect rules decide.
    LinkFixture f(FakeServer::testCaFile());
    FakeServer tls(FakeServer::Tls::Loopback);
    FakeServer other;
    FakeServer otherTls(FakeServer::Tls::Loopback);
    // Replaces the placeholders longest first. If OTHER were replaced before OTHERTLS,
    // "OTHERTLS/x" would become the other server's URL followed by "TLS/x". PLAINPORT and TLSPORT
    // likewise go before PLAIN and TLS.
    const auto fill = [&](QString text) {
        text.replace(QLatin1String("OTHERTLS"), otherTls.baseUrl());
        text.replace(QLatin1String("OTHER"), other.baseUrl());
        text.replace(QLatin1String("PLAINPORT"), QString::number(f.fake.port()));
        text.replace(QLatin1String("TLSPORT"), QString::number(tls.port()));
        text.replace(QLatin1String("PLAIN"), f.fake.baseUrl());
        text.replace(QLatin1String("TLS"), tls.baseUrl());
        return text;
    };
    // Each server paired with the name its replies carry, so a successful reply tells which server
    // answered.
    const QList<QPair<FakeServer *, QString>> servers
        = {{&f.fake, QStringLiteral("plain")}, {&tls, QStringLiteral("tls")},
            {&other, QStringLiteral("other")}, {&otherTls, QStringLiteral("othertls")}};
    // Every server's "moved" either answers with its own name or redirects to next. Its "final"
    // always answers with its own name.
    for (const auto &[server, name] : servers) {
        const Reply own = Reply::envelope(QStringLiteral("OK_") + name);
        server->setDefault(
            QStringLiteral("moved"), next.isEmpty() ? own : Reply::redirect(fill(next)));
        server->setDefault(QStringLiteral("final"), own);
    }
    // Only the start server's getTime redirects to the row's location.
    FakeServer &start = startTls ? tls : f.fake;
    start.setDefault(QStringLiteral("getTime"), Reply::redirect(fill(location)));
    // The call starts at the chosen server's base URL, with https for the TLS rows.
    f.settings.server = start.baseUrl();

    const auto result = f.call(QStringLiteral("getTime"));
    QCOMPARE(int(result.outcome), outcome);
    // The identifier never reaches another server: neither the second plain nor the second
    // TLS server is asked, whatever the row.
    QVERIFY(other.requests().isEmpty());
    QVERIFY(otherTls.requests().isEmpty());
    // On success the reply names the answering server, and nothing is logged.
    if (outcome == int(Outcome::Ok)) {
        QCOMPARE(result.reply, answeredBy);
        QVERIFY(f.log.lines().isEmpty());
        return;
    }
    // On refusal there is no payload, the detail is the time-out text and the log carries the
    // kind's cause words.
    QVERIFY(result.reply.isEmpty());
    QCOMPARE(result.detail, TimeoutText);
    QCOMPARE(f.log.lines(), failedLog(TimeoutText, CauseWords(Outcome(outcome))));
    // No refused row got as far as "final" on either start server.
    QVERIFY(f.fake.paths(QStringLiteral("final")).isEmpty());
    QVERIFY(tls.paths(QStringLiteral("final")).isEmpty());
    // Bounds the self-redirect row: the loop stops after a few hops instead of running on.
    QVERIFY(f.fake.requests().size() + tls.requests().size() <= 7); // a few hops at most
}

void TestServerLink::argumentsStayOneSegment()
{
    // Unreserved characters pass through arg() unchanged.
    QCOMPARE(ServerLink::arg(QStringLiteral("0815")), QStringLiteral("0815"));
    QCOMPARE(ServerLink::arg(QStringLiteral("Abc-1.x_y~")), QStringLiteral("Abc-1.x_y~"));

    LinkFixture f;
    f.fake.setDefault(QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_n")));
    f.fake.setDefault(QStringLiteral("getKonten"), Reply::envelope(QStringLiteral("OK_k")));

    // arg() encodes the space as %20 and the slash as %2F, so "a b/c" stays one path segment after
    // getName.
    QVERIFY(f.call(QStringLiteral("getName/"), ServerLink::arg(QStringLiteral("a b/c"))).ok());
    QCOMPARE(f.fake.requests().constLast().function, QStringLiteral("getName"));
    // The fake records the argument still percent-encoded.
    QCOMPARE(f.fake.requests().constLast().argument, QStringLiteral("a%20b%2Fc"));

    // "?" and "#" would otherwise cut the path; "../" would climb out of the function.
    f.settings.kennungValue = QStringLiteral("../getKonten/x?y#z");
    QVERIFY(f.call(QStringLiteral("getName/"), f.link.kennungArg()).ok());
    QCOMPARE(f.fake.requests().constLast().function, QStringLiteral("getName"));
    // Decoded, the argument equals the identifier exactly, with nothing cut at "?" or "#".
    QCOMPARE(QUrl::fromPercentEncoding(f.fake.requests().constLast().argument.toLatin1()),
        f.settings.kennungValue);
    // Both calls reached the server, neither was refused, and neither reached getKonten.
    QCOMPARE(f.fake.requests().size(), 2);
}

void TestServerLink::dotSegmentsRefused_data()
{
    // An argument path as a caller builds it; a segment "." or ".." (in any spelling the server
    // may decode) would take the request to another resource.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("sent");

    // arg() leaves dots alone, so the argument is still the segment "..".
    QTest::newRow("identifier ..") << "getName/" << ServerLink::arg(QStringLiteral("..")) << false;
    QTest::newRow("identifier .") << "getName/" << ServerLink::arg(QStringLiteral(".")) << false;
    // Percent-encoded dots count as dots, because the server may decode them into a "..".
    QTest::newRow("encoded %2E%2E") << "getName/"
                                    << "%2E%2E" << false;
    QTest::newRow("encoded %2e.") << "getName/"
                                  << "%2e." << false;
    // A dot segment anywhere in a multi-segment argument path is refused, not only at its end.
    QTest::newRow(".. between arguments")
        << "getZeitBuch/" << QStringLiteral("0001/../20240101") << false;
    QTest::newRow("trailing .. after an argument") << "getName/"
                                                   << "0001/.." << false;
    // Three dots make an ordinary name, not a dot segment, so the call goes through.
    QTest::newRow("three dots: a name") << "getName/"
                                        << "..." << true;
    QTest::newRow("dots inside a name") << "getName/"
                                        << "a..b" << true;
    // ".." inside a segment joined by underscores is part of a name and is sent.
    QTest::newRow(".. inside a joined argument") << "getZeitBuch/"
                                                 << "0001_.._x" << true;
}

void TestServerLink::dotSegmentsRefused()
{
    QFETCH(QString, function);
    QFETCH(QString, arguments);
    QFETCH(bool, sent);

    LinkFixture f;
    // Drops the trailing "/" from the function, so "getName/" registers the reply under "getName".
    const QString name = function.chopped(1);
    f.fake.setDefault(name, Reply::envelope(QStringLiteral("OK_n")));
    // A getTime reply is also ready, so any request that got through would be answered, and only a
    // request never sent leaves the list empty.
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_forged")));

    QElapsedTimer clock;
    clock.start();
    const auto result = f.call(function, arguments);
    if (sent) {
        QCOMPARE(result.outcome, Outcome::Ok);
        QCOMPARE(f.fake.requests().size(), 1);
        // Sent paths reach the server verbatim: base path, function and arguments with nothing
        // rewritten.
        QCOMPARE(f.fake.requests().constFirst().path,
            QStringLiteral("/datasnap/rest/VYKURest/") + function + arguments);
        return;
    }
    // Like a missing server: nothing sent, "Timeout..." at once, so a punch is stored.
    QCOMPARE(result.outcome, Outcome::BadPath);
    QCOMPARE(result.detail, TimeoutText);
    QVERIFY(f.fake.requests().isEmpty());
    QVERIFY(clock.elapsed() < 1000);
    // Three lines: an "error@" line for the function, then the time-out text, then the cause line
    // with the refusal's words.
    QCOMPARE(f.log.lines().size(), 3);
    QVERIFY2(f.log.lines().constFirst().startsWith(QStringLiteral("error@") + name),
        qPrintable(f.log.lines().constFirst()));
    QCOMPARE(f.log.lines().mid(1),
        (QStringList{TimeoutText,
            QStringLiteral("cause@") + name + QStringLiteral(" Pfad mit . oder .. abgelehnt")}));
}

void TestServerLink::secondCallRefusedWhileWaiting()
{
    LinkFixture f;
    // The first call's reply is held back 800 ms, which leaves the link busy long enough for the
    // tap.
    f.fake.setDefault(
        QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_first")).delayed(800));
    f.fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_second")));
    // At 5 s, T is well above the 800 ms delay, so the first call succeeds instead of timing out.
    f.settings.timeout = 5;
    // Records every busyChanged signal, checked later for exactly one rise and one fall.
    QSignalSpy busy(&f.link, &ServerLink::busyChanged);

    // A tap that reaches its handler while the first call is awaited.
    std::optional<ServerLink::Result> second;
    bool busyDuringWait = false;
    QElapsedTimer tapClock;
    qint64 tapMs = -1;
    QObject tapContext; // ends with this test, and so do the taps
    // Fires on every request the fake receives. The tapMs guard lets only the first request
    // schedule a tap, so the final getTime call at the end does not start another one.
    connect(&f.fake, &FakeServer::requestReceived, &tapContext, [&] {
        if (tapMs >= 0)
            return;
        // 50 ms after the request arrives, well inside the 800 ms delay, the link is still
        // waiting. The tap's own call runs in a nested wait from inside the outer one.
        QTimer::singleShot(50, &tapContext, [&] {
            busyDuringWait = f.link.isBusy();
            tapClock.start();
            second = f.call(QStringLiteral("getTime"));
            tapMs = tapClock.elapsed();
        });
    });

    // This wait runs the event loop in which the tap's timer fires.
    const auto first = f.call(QStringLiteral("getName/"), QStringLiteral("0001"));

    // The tap ran during the first call, found the link busy and got an answer.
    QVERIFY(second.has_value());
    QVERIFY(busyDuringWait);
    QCOMPARE(second->outcome, Outcome::Busy);
    QVERIFY(second->reply.isEmpty());
    // Refused in under 100 ms, not after the first call's 800 ms.
    QVERIFY(tapMs < 100); // refused at once, not after the first call
    QCOMPARE(first.outcome, Outcome::Ok);
    QCOMPARE(first.reply, QStringLiteral("first"));
    // The refused call leaves only a busy line tagged with its function, with no time-out text or
    // cause.
    QCOMPARE(f.log.lines(), QStringList{QStringLiteral("busy@getTime")});
    // Only the first call's path reached the server.
    QCOMPARE(f.fake.paths(), QStringList{QStringLiteral("/datasnap/rest/VYKURest/getName/0001")});
    // The refused call did not overwrite the last resource path.
    QCOMPARE(f.link.lastResourcePath(), QStringLiteral("datasnap/rest/VYKURest/getName/0001"));
    // Busy rose once and fell once. The refused call changed neither.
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
    // Forces the link to think the device is offline.
    f.link.setOnlineOverride(false);
    QSignalSpy busy(&f.link, &ServerLink::busyChanged);

    QVERIFY(!f.link.IsOnline());
    const auto result = f.call(QStringLiteral("getTime"));
    QCOMPARE(result.outcome, Outcome::Offline);
    QVERIFY(f.fake.requests().isEmpty());
    QVERIFY(f.log.lines().isEmpty()); // the caller reports "kein Internet" its own way
    // The link never turned busy, since the call stopped before any exchange.
    QCOMPARE(busy.size(), 0);
}

void TestServerLink::loopbackServerIsOnline()
{
    // Whatever the platform says about the network, a server on this machine is reachable.
    LinkFixture f;
    // With no override, the decision falls to the platform's reachability plus the loopback rule.
    f.link.setOnlineOverride(std::nullopt);
    // IPv4 loopback, the name localhost and IPv6 loopback in brackets, with and without a scheme
    // or trailing slash.
    for (const char *server : {"127.0.0.1:5001", "localhost:5001", "http://[::1]:5001/"}) {
        f.settings.server = QString::fromLatin1(server);
        QVERIFY2(f.link.IsOnline(), server);
    }
}

void TestServerLink::onlineDecision_data()
{
    using R = Reachability;
    // An empty optional stands for a platform with no reachability information.
    QTest::addColumn<std::optional<R>>("reachability");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("online");

    const QString remote = QStringLiteral("zeit.example.com:8080");
    // Without reachability information the link assumes it is online.
    QTest::newRow("no backend") << std::optional<R>() << remote << true;
    QTest::newRow("unknown") << std::optional(R::Unknown) << remote << true;
    QTest::newRow("local network") << std::optional(R::Local) << remote << true;
    QTest::newRow("site") << std::optional(R::Site) << remote << true;
    QTest::newRow("online") << std::optional(R::Online) << remote << true;
    // Once the platform reports no network, only loopback servers count as reachable; the checks
    // below map that rule.
    QTest::newRow("disconnected, remote") << std::optional(R::Disconnected) << remote << false;
    QTest::newRow("disconnected, remote address")
        << std::optional(R::Disconnected) << QStringLiteral("192.168.1.20:5001") << false;
    // An empty server field is not loopback, so it is offline while disconnected.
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
    // ::2 is an ordinary IPv6 address next to ::1, not loopback.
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
    // OnlineFor is a free function of the reachability and the server text, so no link is needed.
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
    // Created with new, because a timer deletes it while its call is still awaited. The default
    // exchange is used here.
    auto *link = new ServerLink(settings, log);
    link->setOnlineOverride(true);
    qint64 deleteMs = -1;
    // After 100 ms, with the call waiting on the silent server, the link is deleted and the time
    // its destructor takes is measured.
    QTimer::singleShot(100, this, [link, &deleteMs] {
        QElapsedTimer clock;
        clock.start();
        delete link;
        deleteMs = clock.elapsed();
    });

    QElapsedTimer clock;
    clock.start();
    // The wait returns after the link is gone. Reading link afterwards would be a use after free,
    // so the test touches only the result.
    const auto result = QCoro::waitFor(link->call(QStringLiteral("getTime")));
    QCOMPARE(result.outcome, Outcome::Gone);
    // The call ended soon after the deletion, far below T of 5 s.
    QVERIFY(clock.elapsed() < 1000);
    // The destructor returned within 50 ms, so it did not wait for the exchange to finish.
    QVERIFY(deleteMs >= 0 && deleteMs < 50);
    // The request had started, with one connection, before the link went away.
    QCOMPARE(silent.connectionCount(), 1);

    // The same through an exchange that only ends when told to: it is told, and it outlives
    // the link until its worker lets go of it.
    auto exchange = std::make_shared<StubbornExchange>();
    // A second link on the same settings and log, whose exchange ends only when told to.
    link = new ServerLink(settings, log, exchange);
    link->setOnlineOverride(true);
    // Deletes it after 100 ms, while StubbornExchange::get is still polling.
    QTimer::singleShot(100, this, [link] { delete link; });
    QCOMPARE(QCoro::waitFor(link->call(QStringLiteral("getTime"))).outcome, Outcome::Gone);
    // get really ran, so the cancel check below is meaningful.
    QVERIFY(exchange->started.load());
    // QTRY_VERIFY polls, because the worker sees the cancel only on its next 5 ms poll.
    QTRY_VERIFY(exchange->sawCancel.load());
    // Once the worker lets go, the test holds the only reference left.
    QTRY_COMPARE(exchange.use_count(), 1L);
}

// The fake server itself: a client that goes away before a delayed answer (a killed app, a
// time-out) leaves the server working; its answer is not written to a freed socket.
void TestServerLink::testServerOutlivesAClientGoneBeforeItsAnswer()
{
    FakeServer server;
    // Each answer comes 200 ms after its request, long after the client below has aborted.
    server.setDefault(QStringLiteral("getTime"),
        FakeServer::Reply::envelope(QStringLiteral("OK_202412090815")).delayed(200));
    // Three clients, each gone before its answer, so more than one pending answer falls due at the
    // same time.
    for (int i = 0; i < 3; ++i) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(5000));
        // A hand-written HTTP/1.1 request for getTime, sent over a plain socket.
        client.write("GET /datasnap/rest/VYKURest/getTime HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(client.waitForBytesWritten(5000));
        // Aborting only after the server has recorded the request makes sure the answer is pending
        // when the client disappears.
        QTRY_COMPARE(server.requests().size(), i + 1);
        // abort() drops the connection at once without a graceful close.
        client.abort();
    }
    QTest::qWait(400); // the three answers are due while their clients are gone
    // A fresh link with the default exchange, to show that the server still answers normally
    // afterwards.
    LiveSettings settings;
    settings.server = server.address();
    Log log;
    ServerLink link(settings, log);
    link.setOnlineOverride(true);
    // The server, after three abandoned answers, still serves a new client the same delayed
    // envelope.
    const ServerLink::Result r = QCoro::waitFor(link.call(QStringLiteral("getTime")));
    QVERIFY(r.ok());
    QCOMPARE(r.reply, QStringLiteral("202412090815"));
}

// Builds main with a QCoreApplication and no GUI, then runs the slots of TestServerLink in order.
QTEST_GUILESS_MAIN(TestServerLink)
#include "tst_serverlink.moc"

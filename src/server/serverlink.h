#pragma once

#include "server/httpexchange.h"
#include "server/platformnetwork.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Log;
struct LiveSettings;

// The names of the server functions, as they stand in the resource path. A function that
// takes arguments ends in "/"; the caller appends them (see ServerLink::call).
namespace ServerFunction {
inline constexpr char GetTime[] = "getTime";
inline constexpr char GetName[] = "getName/";
inline constexpr char SavePunch[] = "SavePunch/";
inline constexpr char GetAWG[] = "getAWG/";
inline constexpr char GetKostST[] = "getKostST/";
inline constexpr char GetProjekt[] = "getProjekt/";
inline constexpr char GetArbeit[] = "getArbeit/";
inline constexpr char GetLangFile[] = "getLangFile";
inline constexpr char GetZeitBuch[] = "getZeitBuch/";
inline constexpr char GetUrlaub[] = "getUrlaub/";
inline constexpr char GetKonten[] = "getKonten/";
inline constexpr char GetAntrag[] = "getAntrag/";
} // namespace ServerFunction

// Whether a server can be reached: false only when the network is known to be down
// (reachability Disconnected) and the server is not on this machine. No reachability
// information (nullopt) counts as online.
[[nodiscard]] bool OnlineFor(std::optional<Reachability> reachability, const QString &serverText);

// The one road to the time-recording server. One request at a time, and the state of the last
// request kept until the next one.
//
// Every server function goes the same way, in call(): is the device online, reset the
// request (server field and time-out read afresh), set the resource
// "datasnap/rest/VYKURest/" + function + arguments, send the GET, wait for the reply
// while the window keeps working, unwrap it. The wait ends when the reply is complete,
// when the connection has failed, or after the time-out T (the settings field, seconds).
//
// The GET runs on a worker thread through the HttpExchange (libcurl unless a test passes
// another); the caller co_awaits call() and the UI thread goes on with its events meanwhile:
// no local event loop runs the window underneath a handler. One attempt is one request on the
// wire: nothing is sent again behind the caller's back, so a punch that fails is stored
// once and never also booked by a resend.
//
// Redirects are followed a few hops, within the server's own origin, and from http to https
// on the same host (any port); after such an upgrade the https address is the origin the
// further hops are judged against. A redirect to another host (the identifier travels in the
// path) or from https back to http is refused.
//
// The result carries one kind, CallOutcome, which callers switch on. A call that fails writes
// two lines to the log: first "Timeout..." when no whole answer came (no answer within T, a
// refused, reset or broken connection, a certificate refused, a reply cut off before its
// declared end, a body over HttpExchange::MaxBodyBytes, no http or https address, a refused
// redirect, a "." or ".." path segment after its own "error@" line), or the first characters of a
// whole answer that is not the success envelope; right after it "cause@<function> " +
// CauseWords(kind), put through the translation lookup set with setTranslation(). A reply that came
// whole with a status line is the server's, whatever the status.
//
// While one call is awaited, a second one (a tap that reached its handler during the wait)
// is refused at once: it gets CallOutcome::Busy, one log line, and the request in flight is
// not touched. Deleting the link during the wait ends the wait at once; the worker is told to
// stop and frees what it holds by itself, so the destructor never waits for the network.
//
// At the end of the app (Ending::begun()) nothing new starts and nobody is resumed: a call
// asked for is not sent and its caller stays suspended; a call whose wait ends then (its
// answer, its time-out) tells its worker to stop and does not resume its caller either. The
// link stays busy (isBusy()) and the call stays counted in awaitedCalls(), which the end
// sequence reads to know that a handler is left suspended. Nothing waits for a worker at the
// end: one may still be inside libcurl when the process exits, which is why the workers' pool
// and the loaded libcurl functions are never destroyed.
class ServerLink : public QObject {
    Q_OBJECT
public:
    // Over libcurl.
    ServerLink(LiveSettings &settings, Log &log, QObject *parent = nullptr);
    ServerLink(LiveSettings &settings, Log &log, std::shared_ptr<HttpExchange> exchange,
        QObject *parent = nullptr);
    ~ServerLink() override;

    static constexpr int MaxRedirects = 5;
    // The log line of a refusing server keeps the reply's first characters only.
    static constexpr qsizetype MaxLoggedReply = 1000;

    static constexpr auto ResourceRoot = "datasnap/rest/VYKURest/";
    static constexpr auto TimeoutText = "Timeout...";

    using Outcome = CallOutcome;
    struct Result {
        Outcome outcome = Outcome::TimedOut;
        // Ok: the payload; empty on any failure.
        QString reply;
        // A failure as the log's first line got it: "Timeout..." or the body the server sent.
        QString detail;
        [[nodiscard]] bool ok() const { return outcome == Outcome::Ok; }
        // The link went away while the call was awaited (the app or the test is tearing down):
        // whoever awaited it returns at once, touching none of its own members.
        [[nodiscard]] bool gone() const { return outcome == Outcome::Gone; }
    };

    // Calls one server function: `function` is the name as in ServerFunction, and
    // `argumentPath` what follows it, each argument passed through arg(). A path segment "."
    // or ".." (also escaped) is not sent: the call fails as BadPath, after the log line
    // "error@<function>: ...".
    // The caller awaits the result; nothing else waits (no local event loop).
    QCoro::Task<Result> call(QString function, QString argumentPath = {});

    // An argument for the resource path, percent-encoded: letters, digits and "-._~" stay,
    // a "/", "?", "#" or blank can no longer change which resource is asked for. An argument
    // "." or ".." stays as it is and call() refuses to send it.
    [[nodiscard]] static QString arg(const QString &value);
    // The identifier of the settings as an argument.
    [[nodiscard]] QString kennungArg() const;

    // False only when the network state is known to be "disconnected" and the server is not
    // on this machine (a server on 127.0.0.1 or localhost is reachable without a network).
    [[nodiscard]] bool IsOnline() const;
    // Tests force the answer; std::nullopt asks the platform again.
    void setOnlineOverride(std::optional<bool> online) { m_onlineOverride = online; }

    // The words of the cause line in the language of the run (the translation lookup); until
    // it is set they stay German.
    void setTranslation(std::function<QString(const QString &)> lookup)
    {
        m_translate = std::move(lookup);
    }

    // A call of this link is awaited (from its start until its caller is resumed).
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // Calls awaited on every link of the process. The tests wait until it is 0 (a call in
    // flight has ended); at the end of the app, more than 0 means a handler is left suspended
    // for good (EndSequence::handlerUnderWay).
    [[nodiscard]] static int awaitedCalls();

    // The state of the last request, as the reset and the call left it.
    [[nodiscard]] QString baseAddress() const { return m_baseAddress; }
    [[nodiscard]] QString lastResourcePath() const { return m_resourcePath; }
    [[nodiscard]] int timeoutMs() const { return m_timeoutMs; }

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    // Prepares the request for a new call: defaults, headers, time-out and base address
    // from the live settings; drops the last reply.
    void resetRest1default();
    // Starts the GET for the resource set on a worker: Ok, or why nothing was sent (NoServer,
    // BadAddress).
    Outcome start();
    // Awaits the reply just started and unwraps it; `notSent` is why nothing was started.
    QCoro::Task<Result> getresponse(Outcome notSent);
    // The log's line with the cause of a failed call, right after the first one.
    void logCause(Outcome outcome, int httpStatus);
    void setBusy(bool busy);

    struct Pending;

    LiveSettings &m_settings;
    Log &m_log;
    std::shared_ptr<HttpExchange> m_exchange;
    HttpRequest m_request;
    std::shared_ptr<Pending> m_pending; // the request in flight, shared with its worker
    QString m_baseAddress;
    QString m_resourcePath;
    QString m_function; // the function of the call under way, without "/", for the log's tags
    std::function<QString(const QString &)> m_translate;
    int m_timeoutMs = 0;
    bool m_busy = false;
    std::optional<bool> m_onlineOverride;
};

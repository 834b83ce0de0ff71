#pragma once

#include "server/httpexchange.h"
#include "server/platformnetwork.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <atomic>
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
// once and never also booked by a resend. Redirects are followed within the server's own
// origin only (a few hops). Whatever fails ends as "Timeout...": no answer within T, a
// refused or broken connection, a reply cut off before its declared end, a body over
// HttpExchange::MaxBodyBytes, an address that is not http or https, a redirect elsewhere,
// a resource path with a "." or ".." segment (refused before sending, with a log line).
// A reply that came whole with a status line is the server's, whatever the status.
//
// While one call is awaited, a second one (a tap that reached its handler during the wait)
// is refused at once: it gets Status::Busy, one log line, and the request in flight is not
// touched. Deleting the link during the wait ends the wait at once; the worker is told to
// stop and frees what it holds by itself, so the destructor never waits for the network.
//
// At the end of the app (Ending::begun()) nothing new starts and nobody is resumed: a call
// asked for is not sent and its caller stays suspended; a call whose wait ends then (its
// answer, its time-out) tells its worker to stop and does not resume its caller either. The
// call stays counted in awaitedCalls(), so the end knows a handler is left suspended. Nothing
// waits for a worker at the end: one may still be inside libcurl when the process exits,
// which is why the workers' pool and the loaded libcurl functions are never destroyed.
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

    enum class Status {
        Ok, // the reply is the result envelope beginning with "OK_"; reply is the payload
        Failed, // no answer within T, refused, cut, empty, or not the success envelope
        Offline, // the device has no network: nothing was sent
        Busy, // another server function is in progress: nothing was sent
    };
    // Why a call brought no payload. Every kind but NotOk is handled as "Timeout..." (the
    // server never answered whole); NotOk is the server's own refusal or an error page.
    enum class Failure {
        None, // Ok
        TimedOut, // no whole answer within T
        ConnectFailed, // refused, unreachable, no such host
        Cut, // the connection broke, or the answer was garbage, before its end
        TooLarge, // a body over 16 MiB
        Empty, // an answer with an empty body
        InvalidUrl, // no server, a scheme other than http or https, "." or "..", a redirect
                    // elsewhere
        NotOk, // a whole answer that is not the success envelope
        Offline, // Status::Offline
        Busy, // Status::Busy
        Gone, // the link was deleted during the wait: the caller touches nothing more
    };
    struct Result {
        Status status = Status::Failed;
        Failure failure = Failure::TimedOut;
        // Ok: the payload; empty on any failure.
        QString reply;
        // A failure in words as the log got it: "Timeout..." or the body the server sent.
        QString detail;
        [[nodiscard]] bool ok() const { return status == Status::Ok; }
        // The link went away while the call was awaited (the app or the test is tearing down):
        // whoever awaited it returns at once, touching none of its own members.
        [[nodiscard]] bool gone() const { return failure == Failure::Gone; }
    };

    // Calls one server function: `function` is the name as in ServerFunction, and
    // `argumentPath` what follows it, each argument passed through arg(). A path segment "."
    // or ".." (also escaped) is not sent: the call fails like a missing server, after the
    // log line "error@<function>: ...".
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

    [[nodiscard]] bool isBusy() const { return m_busy; }

    // Calls awaited on every link of the process. The tests wait until it is 0 (a call in
    // flight has ended); at the end of the app, more than 0 means a handler is left suspended
    // for good (see EndSequence).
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
    // Starts the GET for the resource set on a worker; false when there is nothing to send
    // to (no server, a scheme other than http or https).
    bool start();
    // Awaits the reply just started and unwraps it.
    QCoro::Task<Result> getresponse();
    void setBusy(bool busy);

    struct Pending;

    LiveSettings &m_settings;
    Log &m_log;
    std::shared_ptr<HttpExchange> m_exchange;
    HttpRequest m_request;
    std::shared_ptr<Pending> m_pending; // the request in flight, shared with its worker
    QString m_baseAddress;
    QString m_resourcePath;
    int m_timeoutMs = 0;
    bool m_busy = false;
    std::optional<bool> m_onlineOverride;
};

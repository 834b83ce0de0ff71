#include "server/serverlink.h"

#include "base/ending.h"
#include "base/livesettings.h"
#include "base/log.h"
#include "server/curlexchange.h"
#include "server/replyparsing.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <arpa/inet.h>
#include <cstring>

namespace {

// A host name or address of this machine: localhost, 127.0.0.0/8, ::1 (also written as an
// IPv4-mapped 127 address).
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1StringView(".localhost"), Qt::CaseInsensitive))
        return true;
    const QByteArray text = host.toLatin1();
    unsigned char v4[4];
    if (inet_pton(AF_INET, text.constData(), v4) == 1)
        return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.constData(), v6) != 1)
        return false;
    static constexpr unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(v6, loopback, 16) == 0
        || (std::memcmp(v6, mapped, 12) == 0 && v6[12] == 127);
}

// The workers of the link, apart from the pool the QR decoding uses: a call that waits for a
// slow server never holds up a decode, nor the other way round. A few threads are plenty:
// calls go one at a time, and a worker the link gave up on ends within its own time-out or
// soon after it is cancelled.
// The pool is never destroyed: the end of the app waits for no worker (a server that never
// answers would hold it up to the time-out), so a worker may still be inside libcurl when the
// process exits, and nothing it can touch may be freed by the exit handlers before it.
QThreadPool *linkWorkers()
{
    static QThreadPool *const pool = [] {
        auto *workers = new QThreadPool;
        workers->setMaxThreadCount(4);
        return workers;
    }();
    return pool;
}

// The path as it goes on the wire: what may stand in a path stays, escapes included;
// anything else ("?", "#", blanks, control characters, non-ASCII) is escaped.
QByteArray encodedPath(const QString &path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = path.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || std::strchr("-._~/%!$&'()*+,;=:@", c) != nullptr;
        if (keep && u != 0) {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 0xF]);
        }
    }
    return out;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether a redirect from `origin` to `target` is followed: within the origin, or from http to
// https on the same host (any port). Never to another host, since the identifier travels in
// the path, nor from https back to http.
CallOutcome judgeRedirect(const QUrl &origin, const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        || target.host().compare(origin.host(), Qt::CaseInsensitive) != 0)
        return CallOutcome::RedirectRefused;
    const QString from = origin.scheme().toLower();
    if (from == QLatin1StringView("https") && scheme == QLatin1StringView("http"))
        return CallOutcome::RedirectDowngrade;
    if (from == QLatin1StringView("http") && scheme == QLatin1StringView("https"))
        return CallOutcome::Ok;
    return SameOrigin(target, origin) ? CallOutcome::Ok : CallOutcome::RedirectRefused;
}

// Runs on a worker: the GET, and the redirects it is sent on, all within the one time-out.
HttpResult exchangeFollowingRedirects(
    HttpExchange &exchange, HttpRequest request, const std::atomic_bool &cancel)
{
    QElapsedTimer clock;
    clock.start();
    QUrl origin = QUrl::fromEncoded(request.url);
    const int timeoutMs = request.timeoutMs;
    for (int hop = 0;; ++hop) {
        HttpResult result = exchange.get(request, cancel);
        if (!result.complete || !isRedirect(result.status) || result.location.isEmpty())
            return result;
        HttpResult failure;
        const QUrl target = QUrl::fromEncoded(result.location);
        failure.outcome = judgeRedirect(origin, target);
        if (failure.outcome != CallOutcome::Ok) {
            failure.error = QStringLiteral("redirect refused: ")
                + QString::fromUtf8(result.location.left(200));
            return failure;
        }
        if (hop >= ServerLink::MaxRedirects) {
            failure.outcome = CallOutcome::TooManyRedirects;
            failure.error = QStringLiteral("too many redirects");
            return failure;
        }
        // After an upgrade to https the further hops are judged against the https address.
        origin = target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        request.url = result.location;
        request.timeoutMs = timeoutMs - int(clock.elapsed());
        if (request.timeoutMs <= 0) {
            failure.outcome = CallOutcome::TimedOut;
            failure.error = QStringLiteral("timed out in redirects");
            return failure;
        }
    }
}

} // namespace

namespace {
int g_awaitedCalls = 0; // UI thread only
} // namespace

// What the link and the worker of the request in flight share: the worker holds it as long as
// it runs, so it outlives a link deleted during the wait.
struct ServerLink::Pending {
    std::atomic_bool cancel{false};
    QFuture<HttpResult> future;
};

ServerLink::ServerLink(LiveSettings &settings, Log &log, QObject *parent)
    : ServerLink(settings, log, std::make_shared<CurlExchange>(), parent)
{
}

ServerLink::ServerLink(
    LiveSettings &settings, Log &log, std::shared_ptr<HttpExchange> exchange, QObject *parent)
    : QObject(parent), m_settings(settings), m_log(log), m_exchange(std::move(exchange))
{
}

ServerLink::~ServerLink()
{
    // The worker sees the flag and ends soon; nobody waits for it here.
    if (m_pending)
        m_pending->cancel.store(true);
    if (m_busy)
        --g_awaitedCalls;
}

QString ServerLink::arg(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ServerLink::kennungArg() const
{
    return arg(m_settings.kennung());
}

bool ServerLink::IsOnline() const
{
    if (m_onlineOverride)
        return *m_onlineOverride;
    // The platform's network information is loaded at the first call; with no backend the state
    // is unknown, which counts as online.
    const PlatformNetwork *network = platformNetwork();
    return OnlineFor(
        network ? std::optional(network->reachability()) : std::nullopt, m_settings.serverText());
}

bool OnlineFor(std::optional<Reachability> reachability, const QString &serverText)
{
    // Only a network known to be down counts as offline, and even then a server on this
    // machine stays reachable.
    if (!reachability || *reachability != Reachability::Disconnected)
        return true;
    const QUrl url(BaseAddressFromServerText(serverText));
    return isLoopbackHost(url.host());
}

QCoro::Task<ServerLink::Result> ServerLink::call(QString function, QString argumentPath)
{
    if (Ending::begun()) {
        // Nothing new starts at the end: nothing is sent, and the caller is not resumed.
        co_await Ending::NotResumed{};
    }
    QString name = function;
    while (name.endsWith(u'/'))
        name.chop(1);
    if (m_busy) {
        // A tap during the wait: the request in flight stays as it is.
        m_log.MemoAdd(QStringLiteral("busy@") + name);
        co_return Result{Outcome::Busy, {}, {}};
    }
    if (!IsOnline())
        co_return Result{Outcome::Offline, {}, {}};

    setBusy(true);
    const QPointer<ServerLink> self(this);
    resetRest1default();
    m_function = name;
    m_resourcePath = QLatin1StringView(ResourceRoot) + function + argumentPath;
    Outcome notSent = Outcome::BadPath;
    if (HasDotSegment(m_resourcePath)) {
        // "." or ".." would ask another resource than the function (an identifier ".."
        // would climb out of it): nothing is sent.
        m_log.MemoAdd(
            QStringLiteral("error@") + name + QStringLiteral(": \".\" or \"..\" in path"));
    } else {
        try {
            notSent = start();
        } catch (...) {
            // Nothing was sent; getresponse reports it as a failed transfer.
            notSent = Outcome::TransferFailed;
        }
    }
    Result result = co_await getresponse(notSent);
    if (!self) // the window went away during the wait
        co_return Result{Outcome::Gone, {}, QString::fromLatin1(TimeoutText)};
    setBusy(false);
    co_return result;
}

void ServerLink::resetRest1default()
{
    try {
        if (m_pending)
            m_pending->cancel.store(true); // a worker still running after a time-out
        m_pending.reset();
        m_baseAddress.clear();
        m_resourcePath.clear();

        m_request = HttpRequest();
        m_request.headers = {
            {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
            {"Accept-Charset", "utf-8, *;q=0.8"},
            {"User-Agent", "VY.app"},
        };
        // Connect and read time-out together: the whole exchange ends after T.
        m_timeoutMs = qMax(1, m_settings.timeoutSeconds()) * 1000;
        m_request.timeoutMs = m_timeoutMs;

        m_baseAddress = BaseAddressFromServerText(m_settings.serverText());
    } catch (...) {
        m_log.MemoAdd(QStringLiteral("error@resetRest1default"));
    }
}

ServerLink::Outcome ServerLink::start()
{
    if (m_baseAddress.isEmpty())
        return Outcome::NoServer; // nothing to send to; getresponse reports it at once
    const QUrl base(m_baseAddress);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty()
        || (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))) {
        // Only a time-recording server answers the link: a data: or file: address would
        // make up the reply itself.
        m_log.debug(QStringLiteral("@start: no http or https server in ") + m_baseAddress);
        return Outcome::BadAddress;
    }
    QString resource = m_resourcePath;
    if (resource.startsWith(u'/'))
        resource.remove(0, 1);
    // The path is put together as text, not through QUrl, which would turn "%2E" back into
    // "." and so could change which resource is asked for.
    m_request.url
        = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash) + '/'
        + encodedPath(resource);

    // The worker holds the promise, the exchange and the shared state; the link keeps only the
    // future and the state, so either may go first.
    auto pending = std::make_shared<Pending>();
    auto promise = std::make_shared<QPromise<HttpResult>>();
    pending->future = promise->future();
    promise->start();
    linkWorkers()->start([exchange = m_exchange, request = m_request, pending, promise] {
        HttpResult result;
        try {
            result = exchangeFollowingRedirects(*exchange, request, pending->cancel);
        } catch (...) {
            result = HttpResult();
            result.outcome = CallOutcome::TransferFailed;
            result.error = QStringLiteral("exception in the exchange");
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    m_pending = std::move(pending);
    return Outcome::Ok;
}

namespace {

// Whether the future finished within `ms`. The wait also ends when `owner` goes away; the
// caller is resumed from the event loop then, never inside the owner's destructor.
QCoro::Task<bool> FinishedWithin(QFuture<HttpResult> future, int ms, ServerLink *owner)
{
    if (future.isFinished())
        co_return true;
    QFutureWatcher<HttpResult> watcher;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // The deadline ends the wait the way the answer does; which one it was, the future says.
    QObject::connect(&deadline, &QTimer::timeout, &watcher, &QFutureWatcherBase::finished);
    QObject::connect(owner, &QObject::destroyed, &watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    deadline.start(ms);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    co_return future.isFinished();
}

} // namespace

QCoro::Task<ServerLink::Result> ServerLink::getresponse(Outcome notSent)
{
    Result out;
    out.outcome = notSent;
    int httpStatus = 0;
    try {
        const QPointer<ServerLink> self(this);
        const std::shared_ptr<Pending> pending = m_pending;
        HttpResult answer;
        if (pending) {
            QFuture<HttpResult> future = pending->future;
            // The caller is suspended here, not the window: the window keeps painting and its
            // buttons answering (a second call is refused by the busy flag). The wait ends
            // with the reply, after T, or soon after the link went away (its worker is told
            // to stop and finishes).
            const bool finished = co_await FinishedWithin(future, m_timeoutMs, this);
            if (Ending::begun()) {
                // The wait ended after the end of the app had begun: the caller is not
                // resumed (whatever it carries is on disk already), and the call stays
                // counted as awaited, so the end knows a handler is left suspended.
                pending->cancel.store(true);
                co_await Ending::NotResumed{};
            }
            if (!self) {
                pending->cancel.store(true);
                out.outcome = Outcome::Gone;
                co_return out;
            }
            // A reply that is complete is taken, even when the deadline fired in the same pass.
            if (finished || future.isFinished()) {
                answer = future.result();
            } else {
                pending->cancel.store(true);
                answer.outcome = Outcome::TimedOut;
                answer.error = QStringLiteral("no answer within %1 ms").arg(m_timeoutMs);
            }
            m_pending.reset();
            // The link cancels an exchange only when it has stopped waiting for it.
            out.outcome = answer.outcome == Outcome::Cancelled ? Outcome::TimedOut : answer.outcome;
            httpStatus = answer.status;
        }
        if (!answer.error.isEmpty())
            m_log.debug(QStringLiteral("@getresponse: ") + answer.error);

        // Nothing sent, no answer, a failed or broken connection, or an empty body: the
        // server never answered whole.
        if (!answer.complete || answer.body.isEmpty()) {
            if (answer.complete)
                out.outcome = Outcome::Empty;
            m_log.MemoAdd(QString::fromLatin1(TimeoutText));
            out.detail = QString::fromLatin1(TimeoutText);
            logCause(out.outcome, httpStatus);
            co_return out;
        }

        const QString text = DecodeBody(answer.body, answer.contentType);
        if (UnwrapReply(text, &out.reply)) {
            out.outcome = Outcome::Ok;
            co_return out;
        }
        out.reply.clear();
        out.outcome = httpStatus >= 400 ? Outcome::HttpError : Outcome::NotOk;
        out.detail = text;
        // The refusal goes to the log as the server sent it, but a page of megabytes
        // would make a line nobody can read: its beginning says enough.
        m_log.MemoAdd(text.size() <= MaxLoggedReply ? text
                                                    : text.left(MaxLoggedReply)
                    + QStringLiteral(" ... (%1 characters)").arg(text.size()));
        logCause(out.outcome, httpStatus);
    } catch (...) {
        m_log.MemoAdd(QStringLiteral("@getresponse"));
        out.reply.clear();
        out.outcome = Outcome::TransferFailed;
    }
    co_return out;
}

void ServerLink::logCause(Outcome outcome, int httpStatus)
{
    const QString words = CauseWords(outcome);
    if (words.isEmpty())
        return;
    QString line
        = QStringLiteral("cause@") + m_function + u' ' + (m_translate ? m_translate(words) : words);
    if (outcome == Outcome::HttpError)
        line += u' ' + QString::number(httpStatus);
    m_log.MemoAdd(line);
}

int ServerLink::awaitedCalls()
{
    return g_awaitedCalls;
}

void ServerLink::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    g_awaitedCalls += busy ? 1 : -1;
    Q_EMIT busyChanged(busy);
}

#include "server/serverlink.h"

#include "base/log.h"
#include "server/replyparsing.h"
#include "base/livesettings.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1StringView(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkInformation *networkInformation()
{
    // Loaded once; with no backend the state is unknown, which counts as online.
    static const bool loaded
        = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded ? QNetworkInformation::instance() : nullptr;
}

// Errors after which the reply has no body of the server's: the connection failed, was
// refused, timed out or was given up, or the address could not be used. HTTP errors
// (4xx, 5xx) come with the server's body, which is the reply like any other.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (code == 0)
        return false;
    const bool contentError = code >= 201 && code <= 299;
    const bool serverError = code >= 401 && code <= 499;
    return !(contentError || serverError);
}

// Whatever came back with a status line is the server's answer, whatever the status: its body
// is the reply (an error text without "OK_" is logged as it stands).
bool hasServerBody(const QNetworkReply &reply)
{
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    return !isConnectionFailure(reply.error());
}

} // namespace

ServerLink::ServerLink(LiveSettings &settings, Log &log, QObject *parent)
    : QObject(parent), m_settings(settings), m_log(log), m_nam(new QNetworkAccessManager(this))
{
}

ServerLink::~ServerLink()
{
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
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
    const QNetworkInformation *info = networkInformation();
    return OnlineFor(info ? std::optional(info->reachability()) : std::nullopt,
                     m_settings.serverText());
}

bool OnlineFor(std::optional<QNetworkInformation::Reachability> reachability,
               const QString &serverText)
{
    // Only a network known to be down counts as offline, and even then a server on this
    // machine stays reachable.
    if (!reachability || *reachability != QNetworkInformation::Reachability::Disconnected)
        return true;
    const QUrl url(BaseAddressFromServerText(serverText));
    return isLoopbackHost(url.host());
}

ServerLink::Result ServerLink::call(const QString &function, const QString &argumentPath)
{
    if (m_busy) {
        // A tap during the wait: the request in flight stays as it is.
        QString name = function;
        while (name.endsWith(u'/'))
            name.chop(1);
        m_log.MemoAdd(QStringLiteral("busy@") + name);
        return {Status::Busy, {}};
    }
    if (!IsOnline())
        return {Status::Offline, {}};

    setBusy(true);
    const QPointer<ServerLink> self(this);
    resetRest1default();
    m_resourcePath = QLatin1StringView(ResourceRoot) + function + argumentPath;
    try {
        start();
    } catch (...) {
        // Nothing was sent; getresponse reports it like a failed connection.
    }
    Result result;
    const bool ok = getresponse(result.reply);
    if (!self) // the window went away during the wait
        return {Status::Failed, QString::fromLatin1(TimeoutText)};
    result.status = ok ? Status::Ok : Status::Failed;
    setBusy(false);
    return result;
}

void ServerLink::resetRest1default()
{
    try {
        if (m_reply) {
            m_reply->disconnect(this);
            if (!m_reply->isFinished())
                m_reply->abort();
            m_reply->deleteLater();
        }
        m_reply = nullptr;
        m_baseAddress.clear();
        m_resourcePath.clear();

        m_request = QNetworkRequest();
        m_request.setRawHeader("Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,");
        m_request.setRawHeader("Accept-Charset", "utf-8, *;q=0.8");
        m_request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("VY.app"));
        m_request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // A time-out below one second would switch the transfer time-out off.
        m_timeoutMs = qMax(1, m_settings.timeoutSeconds()) * 1000;
        // Connect and read time-out: no progress for T ends the transfer. Qt runs it on a
        // coarse timer that may fire up to 5 % early, so it gets a small margin; the precise
        // deadline in getresponse is what ends a call to a silent server after exactly T.
        m_request.setTransferTimeout(m_timeoutMs + m_timeoutMs / 10);

        m_baseAddress = BaseAddressFromServerText(m_settings.serverText());
    } catch (...) {
        m_log.MemoAdd(QStringLiteral("error@resetRest1default"));
    }
}

bool ServerLink::start()
{
    if (m_baseAddress.isEmpty())
        return false; // nothing to send to; getresponse reports it at once
    QString resource = m_resourcePath;
    if (resource.startsWith(u'/'))
        resource.remove(0, 1);
    m_request.setUrl(QUrl(m_baseAddress + u'/' + resource));
    m_reply = m_nam->get(m_request);
    return true;
}

bool ServerLink::getresponse(QString &reply)
{
    reply.clear();
    bool result = false;
    try {
        const QPointer<ServerLink> self(this);
        const QPointer<QNetworkReply> pending = m_reply;
        if (pending && !pending->isFinished()) {
            // The local loop keeps the window painting and its buttons answering (a second
            // call is refused by the busy flag); it ends with the reply or after T.
            QEventLoop loop;
            QTimer deadline;
            deadline.setSingleShot(true);
            deadline.setTimerType(Qt::PreciseTimer);
            connect(pending, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            connect(pending, &QObject::destroyed, &loop, &QEventLoop::quit);
            connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            deadline.start(m_timeoutMs);
            loop.exec();
            if (!self)
                return false;
        }

        // A reply that is complete is taken, even when the deadline fired in the same pass.
        QByteArray body;
        QByteArray contentType;
        if (pending) {
            if (!pending->isFinished())
                pending->abort();
            else if (hasServerBody(*pending)) {
                body = pending->readAll();
                contentType = pending->header(QNetworkRequest::ContentTypeHeader).toByteArray();
                if (contentType.isEmpty())
                    contentType = pending->rawHeader("Content-Type");
            }
        }
        // No answer, a failed connection, no server address or an empty body: all the same
        // to the caller, who may look for "Timeout" in the reply.
        if (body.isEmpty()) {
            m_log.MemoAdd(QString::fromLatin1(TimeoutText));
            reply = QString::fromLatin1(TimeoutText);
            return false;
        }

        const QString text = DecodeBody(body, contentType);
        reply = text;
        result = UnwrapReply(text, &reply);
        if (!result)
            m_log.MemoAdd(text);
    } catch (...) {
        m_log.MemoAdd(QStringLiteral("@getresponse"));
    }
    return result;
}

void ServerLink::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

/*
 * Runs a scripted HTTP or HTTPS server on loopback for tests. One route catches every path under
 * Root, records the request, picks a reply from the function's queue or default, and computes the
 * answer on the private pool m_pool, so a delayed reply waits there and not on the event loop.
 * Accepted sockets live as long as the server. The destructor wakes every waiting delay and waits
 * for the pool. SilentServer accepts connections and never answers; closedPortAddress gives a port
 * that was free a moment ago.
 */
#include "support/fakeserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtConcurrent>

namespace {
const QString Root = QStringLiteral("/datasnap/rest/VYKURest/");

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}
} // namespace

FakeServer::Reply FakeServer::Reply::envelope(const QString &text)
{
    Reply r;
    // The text goes in unescaped: envelope("OK") gives the body {"result":["OK"]}.
    r.body = QByteArray("{\"result\":[\"") + text.toUtf8() + QByteArray("\"]}");
    r.contentType = "application/json";
    return r;
}

FakeServer::Reply FakeServer::Reply::raw(const QByteArray &body, const QByteArray &contentType)
{
    Reply r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeServer::Reply FakeServer::Reply::empty()
{
    return raw({}, "application/json");
}

FakeServer::Reply FakeServer::Reply::httpStatus(int code, const QByteArray &body)
{
    // An empty body is allowed; the content type is text/html unless the caller changes it, as
    // replyFor does for its 404.
    Reply r = raw(body, "text/html");
    r.status = code;
    return r;
}

FakeServer::Reply FakeServer::Reply::redirect(const QString &location)
{
    // A 302 with an empty body, plus one Location header on top of any others.
    Reply r = httpStatus(302);
    r.headers.append({"Location", location.toUtf8()});
    return r;
}

FakeServer::Reply FakeServer::Reply::delayed(int ms) const
{
    // Works on a copy, so the scripted reply stays undelayed: envelope("x").delayed(3000) makes
    // respond wait up to 3 s before answering.
    Reply r = *this;
    r.delayMs = ms;
    return r;
}

QByteArray FakeServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // Header names are compared case-insensitively, and the first match wins; a header that is
        // absent gives an empty array.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

namespace {
QByteArray tlsFile(const QString &name)
{
    QFile file(QStringLiteral(VY_SOURCE_DIR "/tests/data/tls/") + name);
    // A missing certificate file ends the whole test run instead of letting a server come up
    // without TLS.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test certificate %s missing", qPrintable(file.fileName()));
    return file.readAll();
}
} // namespace

QString FakeServer::testCaFile()
{
    return QStringLiteral(VY_SOURCE_DIR "/tests/data/tls/ca.pem");
}

QString FakeServer::strangerCaFile()
{
    return QStringLiteral(VY_SOURCE_DIR "/tests/data/tls/stranger.pem");
}

FakeServer::FakeServer(Tls tls, QObject *parent) : QObject(parent), m_tls(tls != Tls::None)
{
    if (m_tls) {
        // Any TLS choice other than Loopback reads the othername files; the key is read as an
        // elliptic-curve key.
        const QString name
            = tls == Tls::Loopback ? QStringLiteral("loopback") : QStringLiteral("othername");
        m_certificate = QSslCertificate(tlsFile(name + QStringLiteral(".pem")));
        m_key = QSslKey(tlsFile(name + QStringLiteral(".key")), QSsl::Ec);
    }
    // Each delayed reply holds one pool thread while it waits, so at most 16 can wait at once and
    // later ones queue behind them.
    m_pool.setMaxThreadCount(16);
    // One route for every function: a QUrl argument takes the rest of the path.
    m_server.route(
        Root + QStringLiteral("<arg>"), [this](const QUrl &, const QHttpServerRequest &request) {
            // The path is read fully encoded, so the recorded path and argument keep the percent
            // escapes the client sent.
            const QString path
                = QString::fromLatin1(request.url().path(QUrl::FullyEncoded).toLatin1());
            Request rec;
            rec.method = methodName(request.method());
            rec.path = path;
            const QString tail = path.mid(Root.size());
            const qsizetype slash = tail.indexOf(u'/');
            // A tail of "SavePunch/0001/x" gives function "SavePunch" and argument "0001/x"; a
            // tail of "getTime" gives function "getTime" and an empty argument.
            rec.function = slash < 0 ? tail : tail.left(slash);
            rec.argument = slash < 0 ? QString() : tail.mid(slash + 1);
            rec.headers = request.headers();
            // The request is recorded and signalled before its reply is chosen, so it counts even
            // if it gets a 404 or the client gives up.
            m_requests.append(rec);
            Q_EMIT requestReceived(path);
            const Reply reply = replyFor(rec.function);
            // The reply is copied into the task; the server writes the answer when the future
            // finishes.
            return QtConcurrent::run(&m_pool, [this, reply] { return respond(reply); });
        });
    // A failed listen leaves the port at 0, which isListening reports as false.
    m_port = listenKeepingSockets();
}

namespace {

// QHttpServer 6.4 writes an answer given as a QFuture to the connection's socket by a raw
// pointer once the future is done; a client that went away meanwhile (a killed app, a time-out)
// has had its socket deleted by then, and the write reads freed memory. So a socket of this
// server is never deleted while the server lives: its deferred deletion is swallowed, and the
// socket goes with the server.
class KeepSockets final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true for DeferredDelete cancels every deleteLater on a watched socket; other
        // events go to the base filter.
        return event->type() == QEvent::DeferredDelete || QObject::eventFilter(watched, event);
    }
};

template <class Server>
class KeepingServer final : public Server {
public:
    explicit KeepingServer(QObject *parent) : Server(parent), m_keep(new KeepSockets(this)) { }
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Server::nextPendingConnection();
        if (socket) {
            socket->installEventFilter(m_keep);
            // Reparenting ties the socket's life to the listening server, a child of FakeServer,
            // so it is freed only with the FakeServer.
            socket->setParent(this);
        }
        return socket;
    }

private:
    KeepSockets *m_keep;
};

} // namespace

quint16 FakeServer::listenKeepingSockets()
{
    QTcpServer *server = nullptr;
    if (m_tls) {
        auto *ssl = new KeepingServer<QSslServer>(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        ssl->setSslConfiguration(config);
        server = ssl;
    } else {
        server = new KeepingServer<QTcpServer>(this);
    }
    // Port 0 lets the system choose a free port.
    if (!server->listen(QHostAddress::LocalHost, 0))
        return 0;
    m_server.bind(server);
    return server->serverPort();
}

FakeServer::~FakeServer()
{
    {
        // The flag is set under the mutex that respond waits with, so no wait can miss the
        // wake-up.
        QMutexLocker lock(&m_stopMutex);
        m_stopping = true;
        m_stop.wakeAll();
    }
    // Pool tasks read m_stopping and m_stop, so they must finish before the members are destroyed.
    m_pool.waitForDone();
}

QString FakeServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FakeServer::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + address();
}

void FakeServer::setDefault(const QString &function, const Reply &reply)
{
    m_defaults.insert(function, reply);
}

void FakeServer::enqueue(const QString &function, const Reply &reply)
{
    m_queues[function].enqueue(reply);
}

QStringList FakeServer::paths() const
{
    QStringList out;
    for (const Request &r : m_requests)
        out.append(r.path);
    return out;
}

QStringList FakeServer::paths(const QString &function) const
{
    QStringList out;
    for (const Request &r : m_requests)
        if (r.function == function)
            out.append(r.path);
    return out;
}

FakeServer::Reply FakeServer::replyFor(const QString &function)
{
    // A queued reply is used once, and an emptied queue falls through to the default: after
    // enqueue(f, A) and setDefault(f, B), calls answer A, then B every time.
    auto queue = m_queues.find(function);
    if (queue != m_queues.end() && !queue->isEmpty())
        return queue->dequeue();
    const auto def = m_defaults.constFind(function);
    if (def != m_defaults.constEnd())
        return *def;
    // An unscripted getName is answered 404 with body "unscripted: getName" as text/plain.
    Reply r = Reply::httpStatus(404, "unscripted: " + function.toUtf8());
    r.contentType = "text/plain";
    return r;
}

// Runs on a thread of m_pool. A delay ends early when the server goes away.
QHttpServerResponse FakeServer::respond(const Reply &reply)
{
    if (reply.delayMs > 0) {
        QMutexLocker lock(&m_stopMutex);
        QDeadlineTimer deadline(reply.delayMs, Qt::PreciseTimer);
        // Waits in a loop because a wait can return early; it ends at the deadline or once the
        // destructor sets m_stopping. The wait releases the mutex while it sleeps.
        while (!m_stopping && !deadline.hasExpired())
            m_stop.wait(&m_stopMutex, deadline);
    }
    QHttpServerResponse response(
        reply.contentType, reply.body, QHttpServerResponse::StatusCode(reply.status));
    // QHttpServer 6.4 may handle a request a second time when the next one arrives on the
    // same connection after a QFuture reply (seen as a doubled request path every few runs).
    // A connection per request keeps every recorded request a request the client sent.
    response.addHeader("Connection", "close");
    // Headers from the script are added after Connection: close.
    for (const auto &h : reply.headers)
        response.addHeader(h.first, h.second);
    return response;
}

SilentServer::SilentServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Every connection pending in one signal is taken and counted, not only the first.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            // Parenting to this server keeps the socket open until the SilentServer goes.
            socket->setParent(this); // kept open, never read, never answered
        }
    });
}

SilentServer::~SilentServer() = default;

QString SilentServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server->serverPort());
}

QString closedPortAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closing releases the port, so a connection to it right after is refused, unless another
    // process has taken the port since.
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

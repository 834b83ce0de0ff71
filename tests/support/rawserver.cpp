/*
 * A scripted loopback peer for HTTP tests. The constructor listens on a free port, and each
 * accepted socket feeds onReadyRead. onReadyRead cuts complete header blocks, records each request
 * line and has answer reply from the script chosen through functionOf, or from the default. Header
 * bytes that are not yet complete wait between reads in a dynamic property on their socket. The
 * factories set combinations of head, body, closeAfter and reset; trickleMs is set by hand.
 */
#include "support/rawserver.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sys/socket.h>

namespace {
// Name of the socket property that holds the bytes received after the last complete header block.
const char RequestBuffer[] = "rawserver.request";
} // namespace

RawServer::Script RawServer::Script::closeAtOnce()
{
    // Empty head and body with closeAfter true: answer writes nothing and then disconnects.
    return {};
}

RawServer::Script RawServer::Script::bytes(const QByteArray &data)
{
    Script s;
    s.head = data;
    return s;
}

RawServer::Script RawServer::Script::http(const QByteArray &body, const QByteArray &contentType)
{
    Script s;
    // Content-Length is the body's full byte count, so a trickled or cut connection still
    // announces the whole length.
    s.head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    s.body = body;
    return s;
}

RawServer::Script RawServer::Script::silent()
{
    Script s;
    s.closeAfter = false;
    return s;
}

RawServer::Script RawServer::Script::resetAtOnce()
{
    Script s;
    s.reset = true;
    return s;
}

RawServer::RawServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port; address() reads it back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            // Parenting each socket to the server object deletes any still open sockets together
            // with it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that arrived before readyRead was connected are handled now instead of waiting
            // for more data.
            if (socket->bytesAvailable() > 0)
                onReadyRead(socket);
        }
    });
}

RawServer::~RawServer() = default;

QString RawServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server->serverPort());
}

void RawServer::onReadyRead(QTcpSocket *socket)
{
    // Several requests may come on one connection; each one is counted and answered.
    QByteArray buffer = socket->property(RequestBuffer).toByteArray() + socket->readAll();
    for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        const QByteArray request = buffer.left(end);
        // Drops the header block and its 4-byte blank line. "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET
        // /b" yields "GET /a HTTP/1.1" and keeps "GET /b" for the next read.
        buffer.remove(0, end + 4);
        const QByteArray line
            = request.left(request.indexOf("\r\n") < 0 ? request.size() : request.indexOf("\r\n"));
        m_requestLines.append(line);
        Q_EMIT requestReceived(line);
        answer(socket, line);
    }
    socket->setProperty(RequestBuffer, buffer);
}

QByteArray RawServer::functionOf(const QByteArray &requestLine)
{
    static const QByteArray root = "/datasnap/rest/VYKURest/";
    const qsizetype at = requestLine.indexOf(root);
    if (at < 0)
        return {};
    // "GET /datasnap/rest/VYKURest/SavePunch/0001_0 HTTP/1.1" gives "SavePunch"; the name ends at
    // '/', ' ', '?' or the end of the line.
    const qsizetype start = at + root.size();
    qsizetype end = start;
    while (end < requestLine.size() && requestLine.at(end) != '/' && requestLine.at(end) != ' '
        && requestLine.at(end) != '?')
        ++end;
    return requestLine.mid(start, end - start);
}

int RawServer::requestCount(const QByteArray &function) const
{
    return int(std::count_if(m_requestLines.cbegin(), m_requestLines.cend(),
        [&](const QByteArray &line) { return functionOf(line) == function; }));
}

void RawServer::answer(QTcpSocket *socket, const QByteArray &requestLine)
{
    // A script set for the request's function wins; otherwise the default applies. A line outside
    // the REST root yields an empty name, so a script stored under an empty name would answer it.
    const Script script = m_functionScripts.value(functionOf(requestLine), m_script);
    if (script.reset) {
        // A linger time of zero makes the close a reset.
        const linger abortive{1, 0};
        // SO_LINGER must be set on the descriptor before abort closes it.
        setsockopt(
            int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        socket->abort();
        return;
    }
    socket->write(script.head);
    if (script.trickleMs <= 0) {
        socket->write(script.body);
        if (script.closeAfter)
            socket->disconnectFromHost();
        return;
    }
    // One byte per tick until the body is out or the client has gone.
    auto *timer = new QTimer(socket);
    // The lambda captures by value, so the count sits behind a shared pointer that every tick
    // advances.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, script, sent] {
        // A client that has gone, or a body fully sent, stops the trickle. closeAfter then decides
        // whether the server closes its side.
        if (socket->state() != QAbstractSocket::ConnectedState || *sent >= script.body.size()) {
            timer->stop();
            if (script.closeAfter)
                socket->disconnectFromHost();
            return;
        }
        socket->write(script.body.mid((*sent)++, 1));
    });
    timer->start(script.trickleMs);
}

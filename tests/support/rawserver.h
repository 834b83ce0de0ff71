#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A loopback server that speaks raw bytes: for every connection it reads one request up to the
// blank line after its headers, counts it, and answers from its script, byte for byte, however
// broken that is (a garbage status line, a body cut short, a close without a word, a trickle).
// It counts connections and requests, so a test can show that one attempt is one request.
class RawServer : public QObject {
    Q_OBJECT
public:
    struct Script {
        QByteArray head; // written at once when the request is complete
        QByteArray body; // written after the head: at once, or byte by byte (trickleMs)
        int trickleMs = 0; // > 0: one byte of the body every trickleMs
        bool closeAfter = true; // close once everything is written; false: stay open, silent
        bool reset = false; // end with a reset (RST) instead of a close

        // Closes the connection as soon as the request has arrived, without a word.
        static Script closeAtOnce();
        // Writes these bytes and closes.
        static Script bytes(const QByteArray &data);
        // A 200 response with Content-Length and the body as given.
        static Script http(
            const QByteArray &body, const QByteArray &contentType = "application/json");
        // Reads the request and never answers.
        static Script silent();
        // Resets the connection as soon as the request has arrived.
        static Script resetAtOnce();
    };

    explicit RawServer(QObject *parent = nullptr);
    ~RawServer() override;

    void setScript(const Script &script) { m_script = script; }
    // The script for the requests to one server function ("getName": the path segment after
    // "/datasnap/rest/VYKURest/"); all other requests are answered from setScript's.
    void setScript(const QByteArray &function, const Script &script)
    {
        m_functionScripts.insert(function, script);
    }

    // "127.0.0.1:PORT", as an admin types it into the server field.
    [[nodiscard]] QString address() const;
    [[nodiscard]] int connectionCount() const { return m_connections; }
    // Requests whose headers arrived complete.
    [[nodiscard]] int requestCount() const { return int(m_requestLines.size()); }
    // "GET /datasnap/rest/VYKURest/getTime HTTP/1.1", one per request, in their order.
    [[nodiscard]] QList<QByteArray> requestLines() const { return m_requestLines; }
    // Requests to one server function ("SavePunch").
    [[nodiscard]] int requestCount(const QByteArray &function) const;
    // The server function a request line asks for ("getName"), empty for another path.
    [[nodiscard]] static QByteArray functionOf(const QByteArray &requestLine);

Q_SIGNALS:
    void requestReceived(const QByteArray &requestLine);

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &requestLine);

    QTcpServer *m_server = nullptr;
    Script m_script;
    QHash<QByteArray, Script> m_functionScripts;
    int m_connections = 0;
    QList<QByteArray> m_requestLines;
};

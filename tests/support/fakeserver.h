#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

// A time-recording server on 127.0.0.1 with a free port, for tests and benchmarks.
// It records every request and answers each server function (the first path segment after
// "/datasnap/rest/VYKURest/") from a script: the queued replies of that function first,
// then its default. A function without a script gets 404 "unscripted: <name>", which no
// client takes for success.
class FakeServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        QByteArray body;
        QByteArray contentType = "application/json";
        int status = 200;
        int delayMs = 0;
        QList<QPair<QByteArray, QByteArray>> headers;

        // The DataSnap envelope {"result":["<text>"]}, the text placed as given (write
        // escapes like \u00fc yourself, as the real server does).
        static Reply envelope(const QString &text);
        static Reply raw(
            const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
        static Reply empty();
        static Reply httpStatus(int code, const QByteArray &body = {});
        static Reply redirect(const QString &location);
        // The same reply, sent after a delay (the client may give up before it comes).
        [[nodiscard]] Reply delayed(int ms) const;
    };

    struct Request {
        QByteArray method;
        QString path; // as sent, percent-encoded
        QString function; // "getName", "SavePunch"
        QString argument; // the rest of the path after the function's "/", still encoded
        QList<QPair<QByteArray, QByteArray>> headers;
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
    };

    // Which certificate a server speaking https shows (tests/data/tls): none (plain http),
    // one made out to 127.0.0.1 and localhost, or one made out to other.example only. Both
    // are signed by the test authority of testCaFile(), which no system trusts.
    enum class Tls { None, Loopback, OtherName };

    explicit FakeServer(QObject *parent = nullptr) : FakeServer(Tls::None, parent) { }
    explicit FakeServer(Tls tls, QObject *parent = nullptr);
    ~FakeServer() override;

    // The test authority's certificate (PEM), for CurlExchange's file of trusted certificates.
    [[nodiscard]] static QString testCaFile();
    // Another authority's, which signed none of the servers' certificates.
    [[nodiscard]] static QString strangerCaFile();

    [[nodiscard]] bool isListening() const { return m_port != 0; }
    [[nodiscard]] quint16 port() const { return m_port; }
    // "127.0.0.1:PORT", as an admin types it into the server field.
    [[nodiscard]] QString address() const;
    // "http://127.0.0.1:PORT", or "https://..." for a server with a certificate
    [[nodiscard]] QString baseUrl() const;

    // The function's name without "/" ("getTime", "getName").
    void setDefault(const QString &function, const Reply &reply);
    void enqueue(const QString &function, const Reply &reply);

    [[nodiscard]] QList<Request> requests() const { return m_requests; }
    [[nodiscard]] QStringList paths() const;
    // The paths of the requests to one function ("SavePunch"), in their order.
    [[nodiscard]] QStringList paths(const QString &function) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const QString &path);

private:
    Reply replyFor(const QString &function);
    QHttpServerResponse respond(const Reply &reply);

    QThreadPool m_pool; // delayed replies wait here, not in the global pool
    QMutex m_stopMutex;
    QWaitCondition m_stop;
    bool m_stopping = false;
    QHash<QString, QQueue<Reply>> m_queues;
    QHash<QString, Reply> m_defaults;
    QList<Request> m_requests;
    // Listens on loopback with sockets that outlive a client gone before its answer.
    quint16 listenKeepingSockets();

    QHttpServer m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_port = 0;
    bool m_tls = false;
};

// A server that accepts connections and never answers.
class SilentServer : public QObject {
    Q_OBJECT
public:
    explicit SilentServer(QObject *parent = nullptr);
    ~SilentServer() override;
    [[nodiscard]] QString address() const;
    [[nodiscard]] int connectionCount() const { return m_connections; }

private:
    class QTcpServer *m_server = nullptr;
    int m_connections = 0;
};

// "127.0.0.1:PORT" of a port on which nothing listens (connections are refused at once).
[[nodiscard]] QString closedPortAddress();

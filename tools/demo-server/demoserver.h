#pragma once

#include "demoreports.h"
#include "demostore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// Faults the server can be told to show, for tests and demonstrations.
struct DemoServerOptions {
    bool acceptAny = false; // an unknown identifier is enrolled instead of refused
    bool imsiError = false; // every SavePunch is refused with ERR_IMSI
    int delayMs = 0; // every answer waits this long
    int failPercent = 0; // this share of requests gets an error text instead of a result
    int dropPercent = 0; // this share of connections is closed without an answer
    // This share of requests is carried out (a punch is stored) and then the connection is
    // closed without an answer: the reply lost on its way back.
    int lostAnswerPercent = 0;
};

// The time-recording server of the demo: the VYKURest functions over plain HTTP/1.1 GET, answered
// from its own SQLite file. One request per connection; each answer closes the connection.
class DemoServer : public QObject {
    Q_OBJECT

public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    explicit DemoServer(QObject *parent = nullptr);
    ~DemoServer() override;

    [[nodiscard]] bool openDatabase(const QString &file, bool reset, QString *error);
    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port, QString *error);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QHostAddress address() const;

    void setOptions(const DemoServerOptions &options) { m_options = options; }
    [[nodiscard]] const DemoServerOptions &options() const { return m_options; }

    // The server's clock; the local time unless a test sets another.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The answer to one GET request target ("/datasnap/rest/VYKURest/..."), without faults.
    [[nodiscard]] Answer answer(const QByteArray &target);

    [[nodiscard]] static QString defaultDatabaseFile();

signals:
    // One line per request: time, peer, request, and what was answered.
    void requestLogged(const QString &line);

private:
    void acceptConnections();
    void serve(QTcpSocket *socket, const QByteArray &method, const QByteArray &target);
    void reply(QTcpSocket *socket, const QByteArray &method, const QByteArray &target);
    void send(QTcpSocket *socket, const Answer &answer);
    void log(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
        const QString &outcome);

    Answer ok(const QString &payload) const;
    Answer refuse(int status, const QString &text) const;
    // The identifier if the server knows it (enrolling it when any identifier is accepted).
    bool known(const QString &kennung);

    Answer savePunch(const QByteArray &args);
    Answer dayRange(const QString &function, const QByteArray &args);

    QTcpServer *m_tcp = nullptr;
    DemoStore m_store;
    DemoReports m_reports;
    DemoServerOptions m_options;
    std::function<QDateTime()> m_clock;
};

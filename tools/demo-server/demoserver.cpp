/*
 * Runs a small HTTP server that answers the app's REST calls from a DemoStore and DemoReports.
 * acceptConnections buffers each connection until its header ends, serve may drop or delay the
 * request, reply may fail it or lose its answer, and answer routes the path to a function and
 * builds a JSON body through ok or refuse. Each connection carries at most one request and is
 * closed after the answer. Current time comes from m_clock, and the failures chosen by m_options
 * come from the global random generator.
 */
#include "demoserver.h"

#include "demojson.h"
#include "demolangfile.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <memory>

namespace {

// Every served path starts with this prefix; the segment after it names the function and the rest
// holds its arguments.
const QByteArray kPrefix = "/datasnap/rest/VYKURest/";
// Header bytes allowed before a complete header arrives, and how long a connection may wait
// without one.
constexpr int kMaxHeader = 16 * 1024;
constexpr int kIdleMs = 30 * 1000;

// Unlisted status codes, 500 among them, all read "Internal Server Error".
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Internal Server Error";
    }
}

// Percent-decodes first, then reads UTF-8, so "%C3%BC" becomes one character.
QString decoded(const QByteArray &raw)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// "yyyymmdd", strictly eight digits.
QDate parseDay(const QByteArray &text)
{
    // The digit check turns away signs, blanks and letters; fromString then rejects impossible
    // dates such as a thirteenth month by returning an invalid date.
    if (text.size() != 8)
        return {};
    for (const char c : text) {
        if (c < '0' || c > '9')
            return {};
    }
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
}

// Twelve characters: the date through parseDay, then two-digit hour and minute.
QDateTime parseStamp(const QByteArray &text)
{
    if (text.size() != 12)
        return {};
    const QDate day = parseDay(text.left(8));
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = text.mid(8, 2).toInt(&hourOk);
    const int minute = text.mid(10, 2).toInt(&minuteOk);
    // toInt reads "-0" as zero, so a leading '-' in hour or minute is rejected here; QTime then
    // rejects hour 24 or minute 60.
    if (!day.isValid() || !hourOk || !minuteOk || text.at(8) == '-' || text.at(10) == '-')
        return {};
    const QTime time(hour, minute);
    if (!time.isValid())
        return {};
    return QDateTime(day, time);
}

// A request line fit for one log line: printable ASCII only, bounded.
QString printable(const QByteArray &raw)
{
    QString out;
    // Every byte outside 0x20 to 0x7e becomes '?', so a multi-byte UTF-8 character shows as
    // several.
    for (const char c : raw.left(240))
        out += (c >= 0x20 && c < 0x7f) ? QLatin1Char(c) : QLatin1Char('?');
    if (raw.size() > 240)
        out += QStringLiteral("...");
    return out;
}

} // namespace

// m_clock is where answers take the current time from; the default reads the local clock.
DemoServer::DemoServer(QObject *parent)
    : QObject(parent), m_reports(m_store), m_clock([] { return QDateTime::currentDateTime(); })
{
}

DemoServer::~DemoServer() = default;

QString DemoServer::defaultDatabaseFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/vyapp-demo-server/demo.s3db");
}

bool DemoServer::openDatabase(const QString &file, bool reset, QString *error)
{
    return m_store.open(file, reset, error);
}

bool DemoServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    // A second call replaces the previous server; on failure m_tcp stays set to a server that is
    // not listening, so port() returns 0. error must point to a string, as it is written without a
    // check.
    delete m_tcp;
    m_tcp = new QTcpServer(this);
    if (!m_tcp->listen(address, port)) {
        *error = m_tcp->errorString();
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, &DemoServer::acceptConnections);
    return true;
}

quint16 DemoServer::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

QHostAddress DemoServer::address() const
{
    return m_tcp ? m_tcp->serverAddress() : QHostAddress();
}

void DemoServer::acceptConnections()
{
    // Drains every pending connection; each socket deletes itself once disconnected, taking its
    // idle timer, a child, along.
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never finishes its request is let go after a while.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        idle->start(kIdleMs);

        // Bytes gathered across readyRead calls, owned through the lambda for as long as the
        // connection lasts.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, idle, buffer] {
            // Once a request has been taken, further input is read and thrown away.
            if (socket->property("taken").toBool()) {
                socket->readAll(); // one request per connection
                return;
            }
            buffer->append(socket->readAll());
            // The header ends at the first blank line, with CRLF or bare LF line ends; any body
            // after it is ignored.
            qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                end = buffer->indexOf("\n\n");
            if (end < 0) {
                // Only an incomplete header is bounded: past 16 KiB it gets 431, and the taken
                // mark discards what follows.
                if (buffer->size() > kMaxHeader) {
                    socket->setProperty("taken", true);
                    idle->stop();
                    log(socket, "?", buffer->left(60), QStringLiteral("431 request too large"));
                    send(socket, refuse(431, QStringLiteral("Anfrage zu groß")));
                }
                return;
            }
            socket->setProperty("taken", true);
            idle->stop();
            // The text before the first '\n', with its '\r' trimmed, must be three fields split by
            // single blanks, e.g. "GET /x HTTP/1.1"; a double blank yields an empty field and
            // fails.
            const QByteArray requestLine = buffer->left(buffer->indexOf('\n')).trimmed();
            const QList<QByteArray> parts = requestLine.split(' ');
            if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/")) {
                log(socket, "?", requestLine, QStringLiteral("400 malformed request line"));
                send(socket, refuse(400, QStringLiteral("Ungültige Anfrage")));
                return;
            }
            serve(socket, parts.at(0), parts.at(1));
        });
    }
}

void DemoServer::serve(QTcpSocket *socket, const QByteArray &method, const QByteArray &target)
{
    auto *rng = QRandomGenerator::global();
    // bounded(100) yields 0 to 99, so dropPercent 25 drops about a quarter of requests and 100
    // drops all; a dropped request gets no answer and does no work.
    if (m_options.dropPercent > 0 && int(rng->bounded(100)) < m_options.dropPercent) {
        log(socket, method, target, QStringLiteral("dropped"));
        socket->disconnectFromHost();
        return;
    }
    if (m_options.delayMs <= 0) {
        reply(socket, method, target);
        return;
    }
    // The work is done when the answer is due, and only if the client is still waiting for it:
    // a request the client gave up on changes nothing.
    QPointer<QTcpSocket> guarded(socket);
    // The QPointer turns null once the disconnected socket is deleted; the timer is tied to this,
    // so it never fires after the server is gone.
    QTimer::singleShot(m_options.delayMs, this, [this, guarded, method, target] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
            log(nullptr, method, target, QStringLiteral("client gone before the answer"));
            return;
        }
        reply(guarded, method, target);
    });
}

void DemoServer::reply(QTcpSocket *socket, const QByteArray &method, const QByteArray &target)
{
    Answer a;
    // Only GET is served; failPercent answers 500 before answer runs, so a failed request stores
    // nothing.
    if (method != "GET") {
        a = refuse(405, QStringLiteral("Nur GET"));
    } else if (m_options.failPercent > 0
        && int(QRandomGenerator::global()->bounded(100)) < m_options.failPercent) {
        a = refuse(500, QStringLiteral("Interner Serverfehler (Demo)"));
    } else {
        // answer has already run here, so a SavePunch is stored even when its answer is then lost;
        // the log keeps the status it would have had.
        a = answer(target);
        if (m_options.lostAnswerPercent > 0
            && int(QRandomGenerator::global()->bounded(100)) < m_options.lostAnswerPercent) {
            log(socket, method, target, QStringLiteral("answer lost (done: %1)").arg(a.status));
            socket->disconnectFromHost(); // nothing written: the client never hears of it
            return;
        }
    }
    // The log shows at most 100 body bytes, read as Latin-1.
    QString preview = QString::fromLatin1(a.body.left(100));
    if (a.body.size() > 100)
        preview += QStringLiteral("...");
    log(socket, method, target, QString::number(a.status) + QLatin1Char(' ') + preview);
    send(socket, a);
}

void DemoServer::send(QTcpSocket *socket, const Answer &answer)
{
    // Content-Length counts body bytes; disconnectFromHost closes only after the pending data has
    // been written.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
        + reasonPhrase(answer.status) + "\r\n" + "Content-Type: application/json; charset=UTF-8\r\n"
        + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"
        + "Connection: close\r\n\r\n";
    socket->write(head + answer.body);
    socket->disconnectFromHost();
}

void DemoServer::log(
    QTcpSocket *socket, const QByteArray &method, const QByteArray &target, const QString &outcome)
{
    // A null socket, as for a client gone before a delayed answer, is logged with peer "-".
    const QString peer = socket ? socket->peerAddress().toString() : QStringLiteral("-");
    emit requestLogged(QStringLiteral("%1 %2 %3 %4 -> %5")
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), peer,
                               printable(method), printable(target), outcome));
}

DemoServer::Answer DemoServer::ok(const QString &payload) const
{
    // Success payloads start with "OK_", so savePunch's "ERR_IMSI" reaches the client as
    // "OK_ERR_IMSI" with status 200.
    return {200, DemoJson::envelope(QStringLiteral("OK_") + payload)};
}

DemoServer::Answer DemoServer::refuse(int status, const QString &text) const
{
    return {status, DemoJson::error(text)};
}

bool DemoServer::known(const QString &kennung)
{
    // A stored name makes the identifier known; with acceptAny, any non-empty identifier is
    // enrolled on first sight, so even a lookup adds it to the store.
    if (m_store.employeeName(kennung))
        return true;
    if (m_options.acceptAny && !kennung.isEmpty()) {
        m_store.enroll(kennung);
        return true;
    }
    return false;
}

DemoServer::Answer DemoServer::answer(const QByteArray &rawTarget)
{
    // Without an open database every request, getTime included, gets 500.
    if (!m_store.isOpen())
        return refuse(500, QStringLiteral("Keine Datenbank"));
    QByteArray target = rawTarget;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    if (!target.startsWith(kPrefix))
        return refuse(404, QStringLiteral("Unbekannte Ressource"));

    const QByteArray rest = target.mid(kPrefix.size());
    const qsizetype slash = rest.indexOf('/');
    // Function names compare case-insensitively, so getName and GETNAME match; hasArgs tells
    // "getName", refused with 400, from "getName/", which passes on an empty identifier.
    const QString function = QString::fromLatin1(slash < 0 ? rest : rest.left(slash)).toLower();
    const bool hasArgs = slash >= 0;
    const QByteArray args = hasArgs ? rest.mid(slash + 1) : QByteArray();
    const QDateTime now = m_clock();

    if (function == QLatin1String("gettime")) {
        // A trailing slash with nothing after it still counts as no arguments.
        if (!args.isEmpty())
            return refuse(400, QStringLiteral("getTime erwartet keine Argumente"));
        return ok(now.toString(QStringLiteral("yyyyMMddHHmm")));
    }
    if (function == QLatin1String("getlangfile")) {
        if (!args.isEmpty())
            return refuse(400, QStringLiteral("getLangFile erwartet keine Argumente"));
        return ok(DemoLangFile::script());
    }
    if (function == QLatin1String("savepunch")) {
        if (!hasArgs)
            return refuse(400, QStringLiteral("SavePunch: Argumente fehlen"));
        return savePunch(args);
    }
    if (function == QLatin1String("getzeitbuch") || function == QLatin1String("getantrag")) {
        if (!hasArgs)
            return refuse(400, QStringLiteral("Argumente fehlen"));
        return dayRange(function, args);
    }

    // These functions take the whole percent-decoded rest as the identifier, without splitting on
    // '_'.
    static const QStringList byIdentifier = {QStringLiteral("getname"), QStringLiteral("getawg"),
        QStringLiteral("getkostst"), QStringLiteral("getprojekt"), QStringLiteral("getarbeit"),
        QStringLiteral("getkonten"), QStringLiteral("geturlaub")};
    if (!byIdentifier.contains(function))
        return refuse(404, QStringLiteral("Unbekannte Funktion"));
    if (!hasArgs)
        return refuse(400, QStringLiteral("Kennung fehlt"));
    const QString kennung = decoded(args);
    if (!known(kennung))
        return ok(QString()); // an unknown identifier gets an empty result

    // Three fields per item, with ';' removed from text and code since it separates fields; text
    // A, code B, lnr 7 give "A;B;7;", or "B;A;7;" when codeFirst.
    const auto records = [this](DemoStore::MasterKind kind, bool codeFirst) {
        QString out;
        for (const DemoMasterItem &item : m_store.masterData(kind)) {
            const QString text = QString(item.text).replace(QLatin1Char(';'), QLatin1Char(' '));
            const QString kurz = QString(item.kurz).replace(QLatin1Char(';'), QLatin1Char(' '));
            out += codeFirst ? kurz + QLatin1Char(';') + text : text + QLatin1Char(';') + kurz;
            out += QLatin1Char(';') + QString::number(item.lnr) + QLatin1Char(';');
        }
        return out;
    };
    if (function == QLatin1String("getname"))
        return ok(m_store.employeeName(kennung).value_or(QString()));
    if (function == QLatin1String("getawg"))
        return ok(records(DemoStore::AbsenceReason, false));
    if (function == QLatin1String("getkostst"))
        return ok(records(DemoStore::CostCentre, false));
    if (function == QLatin1String("getprojekt"))
        return ok(records(DemoStore::Project, true));
    if (function == QLatin1String("getarbeit"))
        return ok(records(DemoStore::WorkType, true));
    if (function == QLatin1String("getkonten"))
        return ok(m_reports.accounts(kennung, now));
    // Only geturlaub reaches this point, every other listed name having returned above.
    return ok(m_reports.vacation(kennung, now));
}

DemoServer::Answer DemoServer::savePunch(const QByteArray &args)
{
    // identifier_0_yyyymmddhhnn_kind_status_costcentre_lon_lat_ ; the fixed fields are taken from
    // the right, so an identifier that itself holds "_" still arrives whole.
    const QList<QByteArray> f = args.split('_');
    // The trailing '_' leaves an empty last field, so the last eight fields are terminal through
    // lat plus that empty one and n >= 9 keeps at least one identifier part;
    // "a_b_0_stamp_0_0_0_1.5_2.5_" splits into 10 fields with identifier "a_b".
    const qsizetype n = f.size();
    if (n < 9 || !f.last().isEmpty())
        return refuse(400, QStringLiteral("SavePunch: falsche Anzahl Felder"));
    QStringList idParts;
    // Parts are decoded after the split, so an encoded "%5F" also arrives as '_'.
    for (qsizetype i = 0; i < n - 8; ++i)
        idParts.append(decoded(f.at(i)));

    DemoPunch p;
    p.kennung = idParts.join(QLatin1Char('_'));
    p.terminal = decoded(f.at(n - 8));
    p.zeit = parseStamp(f.at(n - 7));
    bool artOk = false, statOk = false, kostOk = false, lonOk = false, latOk = false;
    p.art = f.at(n - 6).toInt(&artOk);
    p.stat = f.at(n - 5).toInt(&statOk);
    p.kostSt = f.at(n - 4).toInt(&kostOk);
    p.lon = QByteArray::fromPercentEncoding(f.at(n - 3)).toDouble(&lonOk);
    p.lat = QByteArray::fromPercentEncoding(f.at(n - 2)).toDouble(&latOk);
    // Checks run as time, numbers, coordinates, and only when all pass is the identifier looked
    // up.
    if (!p.zeit.isValid())
        return refuse(400, QStringLiteral("SavePunch: ungültige Zeit"));
    if (!artOk || !statOk || !kostOk)
        return refuse(400, QStringLiteral("SavePunch: ungültige Zahl"));
    if (!lonOk || !latOk || !std::isfinite(p.lon) || !std::isfinite(p.lat))
        return refuse(400, QStringLiteral("SavePunch: ungültige Koordinate"));

    // An unknown identifier or the imsiError option answers with a success status carrying
    // "ERR_IMSI", and nothing is stored.
    if (m_options.imsiError || !known(p.kennung))
        return ok(QStringLiteral("ERR_IMSI"));
    QString error;
    // The store's error text stays here; the client sees only a 500.
    if (!m_store.savePunch(p, &error))
        return refuse(500, QStringLiteral("Buchung nicht gespeichert"));
    return ok(QStringLiteral("Buchung gespeichert ")
        + p.zeit.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

DemoServer::Answer DemoServer::dayRange(const QString &function, const QByteArray &args)
{
    // identifier_yyyymmdd_yyyymmdd_
    const QList<QByteArray> f = args.split('_');
    const qsizetype n = f.size();
    // From the right: the empty field after the trailing '_', then the two dates, with at least
    // one identifier part before them.
    if (n < 4 || !f.last().isEmpty())
        return refuse(400, QStringLiteral("falsche Anzahl Felder"));
    const QDate first = parseDay(f.at(n - 3));
    const QDate last = parseDay(f.at(n - 2));
    // Dates are checked before the identifier, so a bad date answers 400 even for an unknown
    // identifier.
    if (!first.isValid() || !last.isValid())
        return refuse(400, QStringLiteral("ungültiges Datum"));
    QStringList idParts;
    for (qsizetype i = 0; i < n - 3; ++i)
        idParts.append(decoded(f.at(i)));
    const QString kennung = idParts.join(QLatin1Char('_'));
    if (!known(kennung))
        return ok(QString());
    // The clock is read again here rather than taking the time read in answer.
    const QDateTime now = m_clock();
    // getantrag ignores both dates, as applications takes only the identifier and now.
    if (function == QLatin1String("getzeitbuch"))
        return ok(m_reports.journal(kennung, first, last, now));
    return ok(m_reports.applications(kennung, now));
}

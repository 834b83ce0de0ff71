// The client's punch path without its window, for scripts/chaos: it opens VYAPP.s3db in its
// working folder, sends the punches that wait there (as the app does at every start), then
// makes one punch after another the way a tap on the booking area does (server time,
// SendPunch with offline storage, and after a sent punch the stored ones), until it has made
// its punches or is killed.
//
// Every punch books a cost centre of its own, its marker, so the server's data shows which
// punch arrived how often. One line per event on standard output, flushed at once, so a
// kill -9 loses nothing that was printed; each starts with the milliseconds since the epoch:
//
//   <ms> START first=N count=M            the program runs, before the resend of stored punches
//   <ms> TRY m                            punch m is about to be sent
//   <ms> SENT m | STORED m                SendPunch reported it sent, or stored in VYAPPBUCH
//   <ms> NOTSENT m | REJECTED m           neither (the employee would have been told)
//   <ms> RESENT m                         stored punch m was sent and deleted from VYAPPBUCH
//   <ms> MSG text | LOG text              a message box, a log line
//   <ms> DONE waiting=K                   all punches made; K punches still wait
//
//   vyapp-chaos-client --workdir DIR --server HOST:PORT [--first N] [--count M] [--timeout S]
//                      [--pause MS]
#include "base/clock.h"
#include "base/dialogs.h"
#include "base/livesettings.h"
#include "base/log.h"
#include "booking/buchrec.h"
#include "booking/offlinequeue.h"
#include "booking/punchmessages.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "server/servertime.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "store/schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

void emitLine(const QString &text)
{
    const QByteArray line = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' '
        + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Message boxes become lines; the resend's count messages also tell the watcher.
class PrintedDialogs final : public Dialogs {
public:
    std::function<void(const QString &)> onMessage;

    QCoro::Task<> showMessage(QString text) override
    {
        emitLine(QStringLiteral("MSG ") + text);
        if (onMessage)
            onMessage(text);
        co_return;
    }
    QCoro::Task<bool> confirm(QString text) override
    {
        emitLine(QStringLiteral("MSG ") + text);
        co_return false;
    }
};

// Which stored punch a run of the offline queue has just sent. The queue sends its rows in the
// order of storing and deletes each before it announces the count, so the k-th "Buchung(en)
// gesendet" of a run is the k-th row as the run found them; the row's absence is checked.
class ResendWatch {
public:
    explicit ResendWatch(PunchQueue &queue) : m_queue(queue) { }

    void begin()
    {
        m_rows.clear();
        m_next = 0;
        qint64 last = -1;
        QString error;
        while (const auto row = m_queue.oldestAfter(last, &error)) {
            m_rows.append(*row);
            last = row->lnr;
        }
        if (!error.isEmpty())
            emitLine(QStringLiteral("LOG chaos: queue not readable: ") + error);
    }

    void message(const QString &text)
    {
        if (!text.endsWith(QLatin1String("Buchung(en) gesendet")))
            return;
        if (m_next >= m_rows.size()) {
            emitLine(QStringLiteral("LOG chaos: a resend the watch cannot place"));
            return;
        }
        const PunchQueue::Stored &row = m_rows.at(m_next++);
        QString error;
        const auto still = m_queue.oldestAfter(row.lnr - 1, &error);
        if (still && still->lnr == row.lnr)
            emitLine(QStringLiteral("LOG chaos: row %1 announced but still stored").arg(row.lnr));
        emitLine(QStringLiteral("RESENT %1").arg(row.row.kostSt));
    }

private:
    PunchQueue &m_queue;
    QList<PunchQueue::Stored> m_rows;
    qsizetype m_next = 0;
};

struct Options {
    QString workdir;
    QString server;
    qint64 first = 1;
    qint64 count = 0;
    int timeout = 2;
    int pauseMs = 0;
};

bool readOptions(const QStringList &arguments, Options *o, QString *error)
{
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("workdir"), QStringLiteral("Folder of VYAPP.s3db."), QStringLiteral("DIR")},
        {QStringLiteral("server"), QStringLiteral("Server address."), QStringLiteral("HOST:PORT")},
        {QStringLiteral("first"), QStringLiteral("Marker of the first punch."),
            QStringLiteral("N")},
        {QStringLiteral("count"), QStringLiteral("Punches to make."), QStringLiteral("M")},
        {QStringLiteral("timeout"), QStringLiteral("Time-out in seconds."), QStringLiteral("S")},
        {QStringLiteral("pause"), QStringLiteral("Pause between punches."), QStringLiteral("MS")},
    });
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    o->workdir = parser.value(QStringLiteral("workdir"));
    o->server = parser.value(QStringLiteral("server"));
    if (o->workdir.isEmpty() || o->server.isEmpty()) {
        *error = QStringLiteral("--workdir and --server are needed");
        return false;
    }
    bool ok = true;
    const auto number = [&](const char *name, qint64 min, qint64 max, qint64 fallback) {
        if (!parser.isSet(QLatin1String(name)))
            return fallback;
        bool good = false;
        const qint64 v = parser.value(QLatin1String(name)).toLongLong(&good);
        if (!good || v < min || v > max) {
            *error = QStringLiteral("--%1 needs a number from %2 to %3")
                         .arg(QLatin1String(name))
                         .arg(min)
                         .arg(max);
            ok = false;
        }
        return v;
    };
    // Markers are cost centres: they stay within an int.
    o->first = number("first", 1, 1000000000, 1);
    o->count = number("count", 0, 1000000, 0);
    o->timeout = int(number("timeout", 2, 20, 2));
    o->pauseMs = int(number("pause", 0, 60000, 0));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The log lines come as "LOG" lines on standard output, not also on standard error.
    QLoggingCategory::setFilterRules(QStringLiteral("vyapp.debug=false"));

    Options o;
    QString error;
    if (!readOptions(QCoreApplication::arguments(), &o, &error)) {
        std::fprintf(stderr, "vyapp-chaos-client: %s\n", qPrintable(error));
        return 2;
    }
    if (!QDir().mkpath(o.workdir)) {
        std::fprintf(stderr, "vyapp-chaos-client: cannot make %s\n", qPrintable(o.workdir));
        return 2;
    }

    Clock clock;
    PrintedDialogs dialogs;
    Log log;
    QObject::connect(&log, &Log::lineAdded,
        [](const QString &line) { emitLine(QStringLiteral("LOG ") + line); });
    Database db;
    Translator translator{db, log};
    LiveSettings settings;
    settings.server = o.server;
    settings.timeout = o.timeout;
    ServerLink link{settings, log};
    ServerTime serverTime{link, clock, log};
    PunchQueue queue{db};
    PunchMessages messages{translator, dialogs, log};
    PunchSender sender{link, queue, messages, log};
    OfflineQueue offline{queue, sender, messages, log};
    ResendWatch watch{queue};
    dialogs.onMessage = [&watch](const QString &text) { watch.message(text); };

    if (!db.open(QDir(o.workdir).filePath(QStringLiteral("VYAPP.s3db")))) {
        std::fprintf(stderr, "vyapp-chaos-client: %s\n", qPrintable(db.lastError()));
        return 2;
    }
    if (!Schema::checkTables(db, log, &error)) {
        std::fprintf(stderr, "vyapp-chaos-client: %s\n", qPrintable(error));
        return 2;
    }

    int exitCode = 0;
    QTimer::singleShot(0, &app, [&] {
        emitLine(QStringLiteral("START first=%1 count=%2").arg(o.first).arg(o.count));
        watch.begin();
        QCoro::waitFor(offline.SendOfflinePunches());
        for (qint64 m = o.first; m < o.first + o.count; ++m) {
            emitLine(QStringLiteral("TRY %1").arg(m));
            Buchrec punch;
            punch.Art = PunchKind::Kostenstelle;
            punch.KostSt = int(m);
            punch.Zeit = QCoro::waitFor(serverTime.getServertime()).time;
            const PunchSender::Result result = QCoro::waitFor(sender.SendPunch(punch, true));
            switch (result) {
            case PunchSender::Sent:
                emitLine(QStringLiteral("SENT %1").arg(m));
                break;
            case PunchSender::Stored:
                emitLine(QStringLiteral("STORED %1").arg(m));
                break;
            case PunchSender::NotSent:
                emitLine(QStringLiteral("NOTSENT %1").arg(m));
                break;
            case PunchSender::Rejected:
                emitLine(QStringLiteral("REJECTED %1").arg(m));
                exitCode = 1;
                break;
            }
            if (result == PunchSender::Sent) {
                watch.begin();
                QCoro::waitFor(offline.SendOfflinePunches());
            }
            if (o.pauseMs > 0)
                QThread::msleep(o.pauseMs);
        }
        emitLine(QStringLiteral("DONE waiting=%1").arg(queue.count().value_or(-1)));
        db.close();
        QCoreApplication::exit(exitCode);
    });
    return QCoreApplication::exec();
}

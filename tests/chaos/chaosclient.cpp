// The client's booking road without its window, for scripts/chaos: it opens VYAPP.s3db in its
// working folder, sends the punches that wait there (as the app does at every start), then
// taps one punch after another the way the booking area does (PunchRoad::book: the punch
// written to VYAPPBUCH, the area's 100 ms flash, the server's time, SavePunch, the row settled
// by the outcome; after a sent punch, the stored ones), until it has made its punches or is
// killed.
//
// Every punch books a cost centre of its own, its marker, so the server's data shows which
// punch arrived how often. One line per event on standard output, flushed at once, so a
// kill -9 loses nothing that was printed; each starts with the milliseconds since the epoch:
//
//   <ms> START first=N count=M            the program runs, before the resend of stored punches
//   <ms> TRY m                            punch m is tapped: its write is about to begin
//   <ms> WRITTEN m                        the tap wrote punch m to VYAPPBUCH (printed as its
//                                         flash begins): from here on it is never lost
//   <ms> SENT m | STORED m                the road reported it sent, or waiting in VYAPPBUCH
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
#include "booking/positiontracker.h"
#include "booking/punchmessages.h"
#include "booking/punchroad.h"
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
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <chrono>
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

// The booking area's flash, which the road awaits after the tap's write: a row the tap owns
// now that it did not own before is the punch's, so the write is done and the line says so.
// (A write that failed leaves no new owned row; the road then sends the punch the old way.)
QCoro::Task<bool> flashAfterWrite(const PunchQueue *queue, QSet<qint64> ownedBefore, qint64 marker)
{
    const QSet<qint64> owned = queue->ownedNow();
    for (const qint64 lnr : owned) {
        if (!ownedBefore.contains(lnr)) {
            emitLine(QStringLiteral("WRITTEN %1").arg(marker));
            break;
        }
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    co_return true;
}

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
    // No position source: every punch carries 0, 0, as on a device without one.
    PositionTracker position{log};
    PunchRoad road{queue, sender, serverTime, position, clock};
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
            const QSet<qint64> ownedBefore = queue.ownedNow();
            const PunchSender::Result result = QCoro::waitFor(road.book({punch,
                [&queue, ownedBefore, m] { return flashAfterWrite(&queue, ownedBefore, m); }}));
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

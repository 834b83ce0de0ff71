// A punch is kept from its tap, whenever and however the app ends: one table over the phases of
// a tapped punch and the ways the program ends, through the real program.
//
// Taps: the first tab's booking area, the project tab's area, and a correction answered yes.
// Phases: the 100 ms flash, the tap's getTime awaited, its SavePunch awaited, and SavePunch's
// answer in but the punch's road not yet gone on (its row not yet settled). The correction has
// no flash and asks no time: only its SavePunch and its answer.
// Endings: the end button, the window's close, SIGTERM (a logout, a shutdown) and SIGKILL (a
// kill -9, standing for a crash or a power cut).
//
// vyapp-punchandwait taps and ends itself in the phase asked for (the flash and the moment of
// the answer are too short to be hit from outside), on a folder of its own and a server that
// holds the reply the phase waits for. Afterwards the punch is on that server or waits in
// VYAPPBUCH. Then the real program, vyapp, starts again on the same folder with a second server
// that takes punches, and sends what waits: the punch is on a server at least once, and twice
// only when the first server had taken it before the end (a kill between its answer and the
// delete of its row). The two servers tell apart what was taken before the end from what the
// next start sent.
#include "base/log.h"
#include "store/database.h"
#include "store/masterdatastore.h"
#include "store/punchqueue.h"
#include "store/schema.h"
#include "support/fakeserver.h"
#include "support/programfolders.h"
#include "support/warnings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

using Reply = FakeServer::Reply;

namespace {

// A held reply outlasts every row; the program's time-out (30 s) is longer still, so a held
// call is awaited until the end.
constexpr int HoldMs = 20000;
// The server's time: a punch's row keeps the time of its tap until its outcome is settled.
const QString ServerStamp = QStringLiteral("202412090815");
const QString ServerTimeRow = QStringLiteral("2024-12-09 08:15:00");

// The project and the work type the project tap picks (the first of each list).
constexpr int ProjectNumber = 4711;
constexpr int WorkTypeNumber = 7;

// A punch as SavePunch carried it: "0001_0_<yyyymmddhhnn>_<kind>_<status>_<cost centre>_...".
struct Sent {
    QString stamp;
    int art = -1;
    int stat = -1;
    int kostSt = -1;
};

QList<Sent> savePunches(const FakeServer &server)
{
    QList<Sent> out;
    for (const FakeServer::Request &r : server.requests()) {
        if (r.function != QLatin1String("SavePunch"))
            continue;
        const QStringList fields = r.argument.split(QLatin1Char('_'));
        Sent s;
        s.stamp = fields.value(2);
        s.art = fields.value(3).toInt();
        s.stat = fields.value(4).toInt();
        s.kostSt = fields.value(5).toInt();
        out.append(s);
    }
    return out;
}

// Under the sanitizers: what a program reported on its way out.
bool hasSanitizerReport(const QByteArray &errors)
{
    return errors.contains("Sanitizer") || errors.contains("runtime error");
}

int requestsTo(const FakeServer &server, const QString &function)
{
    return int(server.paths(function).size());
}

} // namespace

class TestPunchPhases : public QObject, private ProgramFolders {
    Q_OBJECT

    bool writeIni(const FakeServer &server) const
    {
        QFile f(documents() + QStringLiteral("/VYAPP.INI"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && f.write(QStringLiteral("[vyapp]\nkennung=0001\nname=Müller, Hans\nconn=%1\n"
                                      "timeout=30\nlocation=0\n")
                           .arg(server.address())
                           .toUtf8())
            > 0;
    }

    // The tables, and the master data the project tap picks from.
    bool seed(QString *error) const
    {
        Database db;
        Log log;
        if (!db.open(dbPath())) {
            *error = db.lastError();
            return false;
        }
        bool ok = Schema::checkTables(db, log, error);
        if (ok) {
            Transaction t(db);
            ok = MasterDataStore::replaceKind(db, t, 2,
                     {{QStringLiteral("Phasen"), QStringLiteral("P4711"), ProjectNumber}}, error)
                && MasterDataStore::replaceKind(db, t, 3,
                    {{QStringLiteral("Prüfen"), QStringLiteral("PT"), WorkTypeNumber}}, error)
                && t.commit();
            if (!ok && error->isEmpty())
                *error = t.error();
        }
        db.close();
        return ok;
    }

    // The punches waiting in VYAPPBUCH; nothing when the table cannot be read. Read while the
    // program runs too: a reader next to its connection, closed at once.
    std::optional<QList<PunchQueue::Stored>> waiting() const
    {
        Database db;
        if (!db.open(dbPath()))
            return std::nullopt;
        std::optional<QList<PunchQueue::Stored>> rows;
        {
            PunchQueue queue(db);
            QString error;
            rows = queue.byTime(&error);
        }
        db.close();
        return rows;
    }

    // How many punches wait; -1 when the table cannot be read.
    int waitingCount() const
    {
        const std::optional<QList<PunchQueue::Stored>> rows = waiting();
        return rows ? int(rows->size()) : -1;
    }

    // Started with the end signals at their default whatever this test inherited.
    void setUpProgram(QProcess &program, const QString &path, const QStringList &extra) const
    {
        program.setProgram(path);
        program.setArguments(QStringList{QStringLiteral("--workdir"), work(),
                                 QStringLiteral("--documents"), documents()}
            + extra);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setChildProcessModifier([] {
            for (const int s : {SIGTERM, SIGINT, SIGHUP})
                ::signal(s, SIG_DFL);
        });
    }

    // Whether a punch that SavePunch carried, or a row in the table, is the tap's punch.
    static bool isTheTap(const QString &tap, int art, int stat, int kostSt)
    {
        if (tap == QLatin1String("project"))
            return art == 9 && stat == ProjectNumber && kostSt == WorkTypeNumber;
        return art == 0 && stat == 0 && kostSt == 0;
    }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        QVERIFY(renew());
    }

    void punchIsKeptWhateverEndsTheApp_data()
    {
        QTest::addColumn<QString>("tap"); // punch (the first tab), project, correction
        QTest::addColumn<QString>("phase"); // tap (the flash), getTime, SavePunch, answer
        QTest::addColumn<QString>("ending"); // button, close, sigterm, sigkill

        const QList<QPair<QString, const char *>> taps{{QStringLiteral("punch"), "first tab"},
            {QStringLiteral("project"), "project tab"},
            {QStringLiteral("correction"), "correction"}};
        const QList<QPair<QString, const char *>> phases{{QStringLiteral("tap"), "in the flash"},
            {QStringLiteral("getTime"), "while getTime is awaited"},
            {QStringLiteral("SavePunch"), "while SavePunch is awaited"},
            {QStringLiteral("answer"), "with the answer in, before the delete"}};
        const QList<QPair<QString, const char *>> endings{{QStringLiteral("button"), "end button"},
            {QStringLiteral("close"), "window closed"}, {QStringLiteral("sigterm"), "SIGTERM"},
            {QStringLiteral("sigkill"), "kill -9"}};
        for (const auto &[tap, tapName] : taps) {
            for (const auto &[phase, phaseName] : phases) {
                // A correction is sent as composed: no flash, no server time.
                if (tap == QLatin1String("correction")
                    && (phase == QLatin1String("tap") || phase == QLatin1String("getTime")))
                    continue;
                for (const auto &[ending, endingName] : endings) {
                    QTest::addRow("%s, %s: %s", tapName, phaseName, endingName)
                        << tap << phase << ending;
                }
            }
        }
    }

    void punchIsKeptWhateverEndsTheApp()
    {
        QFETCH(QString, tap);
        QFETCH(QString, phase);
        QFETCH(QString, ending);
        const bool area = tap != QLatin1String("correction");
        const bool killed = ending == QLatin1String("sigkill");
        QString error;
        QVERIFY2(seed(&error), qPrintable(error));

        // The first server holds the reply of the phase's call.
        FakeServer first;
        Reply time = Reply::envelope(QStringLiteral("OK_") + ServerStamp);
        Reply taken = Reply::envelope(QStringLiteral("OK_"));
        if (phase == QLatin1String("getTime"))
            time = time.delayed(HoldMs);
        if (phase == QLatin1String("SavePunch"))
            taken = taken.delayed(HoldMs);
        first.setDefault(QStringLiteral("getTime"), time);
        first.setDefault(QStringLiteral("SavePunch"), taken);
        // The journal's refresh after a correction.
        first.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope(QStringLiteral("OK_")));
        QVERIFY(writeIni(first));
        const QDate dayBefore = QDate::currentDate();

        QProcess program;
        QProcess restart;
        // A failed row leaves no program behind.
        const auto noneLeft = qScopeGuard([&] {
            for (QProcess *p : {&program, &restart}) {
                if (p->state() != QProcess::NotRunning) {
                    p->kill();
                    p->waitForFinished(10000);
                }
            }
        });
        setUpProgram(program, QStringLiteral(VY_PUNCHANDWAIT),
            {QStringLiteral("--tap"), tap, QStringLiteral("--end"), ending,
                QStringLiteral("--end-at"), phase});
        QByteArray output;
        connect(&program, &QProcess::readyReadStandardOutput, this,
            [&] { output += program.readAllStandardOutput(); });
        program.start();
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(
            program.state() == QProcess::NotRunning, output.constData(), 30000);
        output += program.readAllStandardOutput();
        const QByteArray errors = program.readAllStandardError();
        const QByteArray context = output + "\n---- stderr\n" + errors;
        QVERIFY2(!hasSanitizerReport(errors), errors.constData());
        // It ended in the phase, the way asked for.
        QVERIFY2(output.contains("ENDING\n"), context.constData());
        if (killed) {
            QVERIFY2(program.exitStatus() == QProcess::CrashExit, context.constData());
        } else {
            QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                context.constData());
            QVERIFY2(output.contains("\nBEGUN\n"), context.constData());
            // The end closed the database: the log is back in the file, the lock given up.
            QCOMPARE(QDir(work()).entryList(QDir::Files | QDir::Hidden),
                QStringList{QStringLiteral("VYAPP.s3db")});
        }
        const QDate dayAfter = QDate::currentDate();

        // The punch waits in the table (or the first server has it: seen below, once every
        // request the program sent before its end has been read).
        const std::optional<QList<PunchQueue::Stored>> left = waiting();
        QVERIFY(left);
        QVERIFY2(left->size() <= 1, context.constData());
        for (const PunchQueue::Stored &s : *left) {
            QVERIFY2(isTheTap(tap, s.row.art, s.row.stat, s.row.kostSt), qPrintable(s.row.zeit));
            if (area) {
                // Its outcome was never settled: the row keeps the time of its tap.
                QVERIFY2(s.row.zeit != ServerTimeRow, qPrintable(s.row.zeit));
            } else {
                const QStringList chosen{
                    dayBefore.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 12:34:00")),
                    dayAfter.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 12:34:00"))};
                QVERIFY2(chosen.contains(s.row.zeit), qPrintable(s.row.zeit));
            }
        }

        // The program again on the same folder, with a server that takes punches: what waits
        // is sent at the start.
        FakeServer second;
        second.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_") + ServerStamp));
        second.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QVERIFY(writeIni(second));
        setUpProgram(restart, QStringLiteral(VY_APP), {});
        restart.start();
        QVERIFY2(restart.waitForStarted(10000), qPrintable(restart.errorString()));
        // Up (its database open, the end signals watched) and through what waited.
        const qsizetype expected = left->size();
        QTRY_VERIFY2_WITH_TIMEOUT(restart.state() != QProcess::Running
                || (QFileInfo::exists(dbPath() + QStringLiteral(".lock"))
                    && QFileInfo::exists(dbPath() + QStringLiteral("-wal"))
                    && requestsTo(second, QStringLiteral("SavePunch")) >= expected
                    && waitingCount() == 0),
            "the next start did not send what waited", 30000);
        QCOMPARE(restart.state(), QProcess::Running);
        ::kill(pid_t(restart.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(restart.state() == QProcess::NotRunning, 10000);
        const QByteArray restartErrors = restart.readAllStandardError();
        QVERIFY2(restart.exitStatus() == QProcess::NormalExit && restart.exitCode() == 0,
            restartErrors.constData());
        QVERIFY2(!hasSanitizerReport(restartErrors), restartErrors.constData());
        const std::optional<QList<PunchQueue::Stored>> after = waiting();
        QVERIFY(after);
        QVERIFY(after->isEmpty());

        // What the first server took before the end: by now every request the first program
        // sent has been read.
        const QList<Sent> before = savePunches(first);
        const QList<Sent> resent = savePunches(second);
        for (const Sent &s : before + resent) {
            QVERIFY2(isTheTap(tap, s.art, s.stat, s.kostSt), qPrintable(s.stamp));
            if (!area) {
                QVERIFY2(s.stamp.endsWith(QLatin1String("1234"))
                        && (s.stamp.startsWith(dayBefore.addDays(-1).toString(u"yyyyMMdd"))
                            || s.stamp.startsWith(dayAfter.addDays(-1).toString(u"yyyyMMdd"))),
                    qPrintable(s.stamp));
            }
        }
        const QString tally = QStringLiteral("taken before the end %1, waiting %2, sent at the "
                                             "next start %3")
                                  .arg(before.size())
                                  .arg(left->size())
                                  .arg(resent.size());
        qInfo().noquote() << tally;
        // Not lost: on the server or on the disk, and after the next start on the server.
        QVERIFY2(before.size() + left->size() >= 1, qPrintable(tally));
        QVERIFY2(before.size() <= 1, qPrintable(tally));
        QCOMPARE(resent.size(), left->size());
        QVERIFY2(before.size() + resent.size() >= 1, qPrintable(tally));
        // A copy only where the server had taken the punch before the end.
        QVERIFY2(before.size() + resent.size() == 1 || !before.isEmpty(), qPrintable(tally));

        // The phase held: what the first server saw, and what the table kept.
        const int times = requestsTo(first, QStringLiteral("getTime"));
        if (phase == QLatin1String("tap")) {
            QVERIFY2(first.requests().isEmpty(), qPrintable(first.paths().join(u' ')));
            QVERIFY2(left->size() == 1, qPrintable(tally));
        } else if (phase == QLatin1String("getTime")) {
            QVERIFY2(times <= 1 && before.isEmpty() && left->size() == 1, qPrintable(tally));
        } else if (phase == QLatin1String("SavePunch")) {
            QCOMPARE(times, area ? 1 : 0);
            QVERIFY2(left->size() == 1, qPrintable(tally));
        } else {
            QCOMPARE(times, area ? 1 : 0);
            QVERIFY2(before.size() == 1, qPrintable(tally));
            // Killed between the answer and the delete: the row waits, and the next start
            // sends a copy.
            if (killed)
                QVERIFY2(left->size() == 1, qPrintable(tally));
        }
    }
};

QTEST_GUILESS_MAIN(TestPunchPhases)
#include "tst_punchphases.moc"

// The end is a safe point: the real program ends within a second whatever the server does, by
// SIGTERM, SIGINT or SIGHUP (a logout, a shutdown, Ctrl-C, a closed terminal), by its end button
// or by its window's close, all through the one end sequence. It ends with exit code 0, the
// database closed (no -wal, -shm or lock file left), no handler resumed (no line logged after the
// end), no punch of the table lost, and, under the sanitizers, no report: neither freed memory
// read by a worker still inside libcurl, nor a leak.
//
// The signals go to the program itself, `vyapp`, which sends a waiting punch at its start; the
// end button and the close go through vyapp-punchandwait, the same window and end sequence
// with a tap and an end made as a user would.
#include "base/log.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "store/schema.h"
#include "support/programfolders.h"
#include "support/rawserver.h"
#include "support/warnings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

namespace {

// The end, from the signal or the tap to the process gone: at most a second. Under the address
// sanitizer the leak check that runs at the exit is timed with it, and takes a few hundred
// milliseconds more on a busy machine.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 EndMs = 3000;
#else
constexpr qint64 EndMs = 1000;
#endif

enum class Answer {
    Silent, // reads the request and never answers
    Trickle, // a 200 whose body comes one byte every 50 ms, far from its declared end
};

RawServer::Script scriptFor(Answer answer)
{
    if (answer == Answer::Silent)
        return RawServer::Script::silent();
    RawServer::Script trickle;
    trickle.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                   "Content-Length: 100000\r\n\r\n";
    trickle.body = QByteArray(100000, 'x');
    trickle.trickleMs = 50;
    return trickle;
}

// The lines a program printed after "ENDING".
QList<QByteArray> linesAfterEnding(const QByteArray &output)
{
    const qsizetype at = output.indexOf("ENDING\n");
    if (at < 0)
        return {};
    QList<QByteArray> lines = output.mid(at + 7).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

class TestEndSequence : public QObject, private ProgramFolders {
    Q_OBJECT

    QString iniPath() const { return documents() + QStringLiteral("/VYAPP.INI"); }

    QByteArray iniFor(const QString &server, int timeoutSeconds) const
    {
        return QStringLiteral("[vyapp]\nkennung=0001\nname=Müller, Hans\nconn=%1\ntimeout=%2\n"
                              "location=0\n")
            .arg(server)
            .arg(timeoutSeconds)
            .toUtf8();
    }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) >= 0;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One waiting punch in the table, as an earlier run that could not send it left it: the
    // program sends it at its start.
    bool seedWaitingPunch(QString *error) const
    {
        Database db;
        Log log;
        if (!db.open(dbPath())) {
            *error = db.lastError();
            return false;
        }
        if (!Schema::checkTables(db, log, error))
            return false;
        PunchQueue queue(db);
        PunchQueue::Row row;
        row.zeit = QStringLiteral("2024-12-09 07:58:00");
        const SqlResult stored = queue.insert(row);
        *error = stored.error;
        db.close();
        return stored.ok;
    }

    int waitingPunches() const
    {
        Database db;
        if (!db.open(dbPath()))
            return -1;
        PunchQueue queue(db);
        const int n = queue.count().value_or(-1);
        db.close();
        return n;
    }

    // Started with the end signals at their default whatever this test inherited (a test run
    // under nohup would otherwise hand SIGHUP on ignored).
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

    // The end was clean: exit code 0 within EndMs of `endStart`, no sanitizer report, and the
    // database closed by the end sequence.
    void verifyCleanEnd(QProcess &program, const QElapsedTimer &sinceEnd, const QByteArray &output)
    {
        QElapsedTimer limit;
        limit.start();
        while (program.state() != QProcess::NotRunning && limit.elapsed() < 10000)
            program.waitForFinished(5);
        const qint64 took = sinceEnd.elapsed();
        const QByteArray errors = program.readAllStandardError();
        const QByteArray context = output + "\n---- stderr\n" + errors;
        QVERIFY2(program.state() == QProcess::NotRunning, context.constData());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, context.constData());
        QVERIFY2(program.exitCode() == 0, context.constData());
        QVERIFY2(
            !errors.contains("Sanitizer") && !errors.contains("runtime error"), errors.constData());
        QVERIFY2(took <= EndMs, qPrintable(QStringLiteral("the end took %1 ms").arg(took)));
        // Closed by the end: the log is back in the file, the lock given up.
        QCOMPARE(QDir(work()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("VYAPP.s3db")});
    }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        QVERIFY(renew());
    }

    // SIGTERM, SIGINT and SIGHUP while the program's start-up sends a waiting punch and the
    // server holds it: the program ends at once, the punch still waiting in the table.
    void signalEndsTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("SIGTERM while SavePunch is awaited") << int(SIGTERM) << Answer::Silent;
        QTest::newRow("SIGINT while SavePunch is awaited") << int(SIGINT) << Answer::Silent;
        QTest::newRow("SIGHUP while SavePunch is awaited") << int(SIGHUP) << Answer::Silent;
        QTest::newRow("SIGTERM during a trickling reply") << int(SIGTERM) << Answer::Trickle;
    }

    void signalEndsTheProgram()
    {
        QFETCH(int, signal);
        QFETCH(Answer, answer);
        RawServer server;
        server.setScript(scriptFor(answer));
        QVERIFY(writeFile(iniPath(), iniFor(server.address(), 30)));
        QString error;
        QVERIFY2(seedWaitingPunch(&error), qPrintable(error));

        QProcess program;
        setUpProgram(program, QStringLiteral(VY_APP), {});
        program.start();
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            server.requestCount("SavePunch") == 1 || program.state() != QProcess::Running, 30000);
        QCOMPARE(program.state(), QProcess::Running);

        QElapsedTimer sinceEnd;
        sinceEnd.start();
        ::kill(pid_t(program.processId()), signal);
        verifyCleanEnd(program, sinceEnd, program.readAllStandardOutput());
        if (QTest::currentTestFailed())
            return;
        // Nothing sent twice, nothing lost: the punch waits for the next start.
        QCOMPARE(server.requestCount("SavePunch"), 1);
        QCOMPARE(waitingPunches(), 1);
    }

    // The end button and the window's close run the same end as the signals: while a tap's
    // call is awaited (a silent server, a trickling reply), and right after a call's time-out,
    // while its worker may still be inside libcurl.
    void endThroughTheWindow_data()
    {
        QTest::addColumn<QString>("tap"); // punch, save (the settings), none
        QTest::addColumn<QString>("ending"); // button, close
        QTest::addColumn<QString>("endAt"); // tap, awaited, timeout
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("timeoutSeconds");
        QTest::addColumn<bool>("seeded"); // one punch waits at the start

        QTest::newRow("end button during the punch's flash")
            << "punch"
            << "button"
            << "tap" << Answer::Silent << 30 << false;
        QTest::newRow("end button while the punch's getTime is awaited")
            << "punch"
            << "button"
            << "awaited" << Answer::Silent << 30 << false;
        QTest::newRow("window closed while the punch's getTime is awaited")
            << "punch"
            << "close"
            << "awaited" << Answer::Silent << 30 << false;
        QTest::newRow("end button during a trickling getTime reply")
            << "punch"
            << "button"
            << "awaited" << Answer::Trickle << 30 << false;
        QTest::newRow("end button while the settings' save awaits getName")
            << "save"
            << "button"
            << "awaited" << Answer::Silent << 30 << false;
        QTest::newRow("end button right after a resend's time-out")
            << "none"
            << "button"
            << "timeout" << Answer::Silent << 1 << true;
        QTest::newRow("window closed right after a resend's time-out")
            << "none"
            << "close"
            << "timeout" << Answer::Silent << 1 << true;
    }

    void endThroughTheWindow()
    {
        QFETCH(QString, tap);
        QFETCH(QString, ending);
        QFETCH(QString, endAt);
        QFETCH(Answer, answer);
        QFETCH(int, timeoutSeconds);
        QFETCH(bool, seeded);
        RawServer server;
        server.setScript(scriptFor(answer));
        const QByteArray ini = iniFor(server.address(), timeoutSeconds);
        QVERIFY(writeFile(iniPath(), ini));
        if (seeded) {
            QString error;
            QVERIFY2(seedWaitingPunch(&error), qPrintable(error));
        }

        QProcess program;
        setUpProgram(program, QStringLiteral(VY_PUNCHANDWAIT),
            {QStringLiteral("--tap"), tap, QStringLiteral("--end"), ending,
                QStringLiteral("--end-at"), endAt});
        QByteArray output;
        QElapsedTimer sinceEnd;
        connect(&program, &QProcess::readyReadStandardOutput, this, [&] {
            output += program.readAllStandardOutput();
            if (!sinceEnd.isValid() && output.contains("ENDING\n"))
                sinceEnd.start();
        });
        program.start();
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(
            sinceEnd.isValid() || program.state() != QProcess::Running, output.constData(), 30000);
        QVERIFY2(sinceEnd.isValid(), output.constData() + program.readAllStandardError());
        verifyCleanEnd(program, sinceEnd, output);
        if (QTest::currentTestFailed())
            return;
        output += program.readAllStandardOutput();
        // The window's control began the end sequence, and no handler went on after it: no
        // line logged, no box, no punch finished.
        QVERIFY2(linesAfterEnding(output) == QList<QByteArray>{"BEGUN"}, output.constData());
        if (tap == QLatin1String("save")) {
            // The save never came to writing: the file holds the name as it was.
            QCOMPARE(readFile(iniPath()), ini);
            QVERIFY2(!output.contains("error@getName"), output.constData());
        }
        if (seeded)
            QCOMPARE(waitingPunches(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEndSequence)
#include "tst_endsequence.moc"

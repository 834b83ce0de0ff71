// One app per database: the real program, started twice on the same working folder. The second
// says so and ends without touching a file; once the first is killed, its lock is stale and the
// next start takes it over. A clean end leaves only VYAPP.s3db in the folder.
#include "base/log.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "store/schema.h"
#include "support/fakeserver.h"
#include "support/programfolders.h"
#include "support/warnings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Every file of the folders with its size, modification time and content hash.
QStringList snapshot(const QStringList &folders)
{
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QFile f(info.filePath());
            const QByteArray hash = f.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()
                : QByteArray("unreadable");
            files << QStringLiteral("%1 %2 %3 %4")
                         .arg(info.filePath())
                         .arg(info.size())
                         .arg(info.lastModified().toMSecsSinceEpoch())
                         .arg(QString::fromLatin1(hash));
        }
    }
    files.sort();
    return files;
}

// The punches waiting in the database at `path`; with `seed`, one is stored first (the file and
// its tables are made).
int waitingIn(const QString &path, bool seed = false)
{
    Database db(QStringLiteral("waiting"));
    Log log;
    QString error;
    if (!db.open(path) || !Schema::checkTables(db, log, &error))
        return -1;
    PunchQueue queue(db);
    if (seed && !queue.insert({QStringLiteral("2024-12-09 07:58:00"), 0, 0, 0, 0, 0}).ok)
        return -1;
    const int n = queue.count().value_or(-1);
    db.close();
    return n;
}

} // namespace

class TestSingleInstance : public QObject, private ProgramFolders {
    Q_OBJECT

    QString lockPath() const { return work() + QStringLiteral("/VYAPP.s3db.lock"); }

    void setUpProgram(QProcess &program, const QStringList &extra = {})
    {
        program.setProgram(QStringLiteral(VY_APP));
        program.setArguments(QStringList{QStringLiteral("--workdir"), work(),
                                 QStringLiteral("--documents"), documents()}
            + extra);
        program.setProcessChannelMode(QProcess::SeparateChannels);
    }

    // The first app, running (offscreen) until it is ended; true once it has the database.
    bool startFirst(QProcess &program)
    {
        setUpProgram(program);
        program.start();
        if (!program.waitForStarted(10000))
            return false;
        // The start-up has run when the database is open in WAL mode and the lock is there.
        return QTest::qWaitFor(
                   [&] {
                       return QFileInfo::exists(lockPath())
                           && QFileInfo::exists(work() + QStringLiteral("/VYAPP.s3db-wal"));
                   },
                   20000)
            && program.state() == QProcess::Running;
    }

    // A --self-test run on the same folders; its standard output.
    QByteArray runSecond(int *exitCode)
    {
        QProcess second;
        setUpProgram(second, {QStringLiteral("--self-test")});
        second.start();
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished();
            return {};
        }
        *exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
        return second.readAllStandardOutput();
    }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        QVERIFY(renew());
        QFile ini(documents() + QStringLiteral("/VYAPP.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                      .arg(closedPortAddress())
                      .toUtf8());
    }

    void secondInstanceEndsAndTouchesNothing()
    {
        QProcess first;
        QVERIFY(startFirst(first));
        // The first app is done with its start when its files stop changing.
        QStringList before = snapshot({work(), documents()});
        const auto settled = [&] {
            QTest::qWait(300);
            const QStringList now = snapshot({work(), documents()});
            const bool same = now == before;
            before = now;
            return same;
        };
        QVERIFY(QTest::qWaitFor(settled, 10000));

        int code = 0;
        const QByteArray out = runSecond(&code);
        QCOMPARE(code, 1);
        QVERIFY2(out.startsWith("MSG> VY.app läuft schon mit dieser Datenbank:"), out.constData());
        QVERIFY2(!out.contains("STATE>") && !out.contains("MEMO>"), out.constData());
        QCOMPARE(snapshot({work(), documents()}), before);

        // The first app goes on holding the database.
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // Started under the usual umask 022, with a settings file an older version left at 0644:
    // every file of the app is its user's alone, and so is the folder it makes.
    void filesArePrivate()
    {
        QFile::setPermissions(documents() + QStringLiteral("/VYAPP.INI"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
        QDir(work()).removeRecursively(); // made by the app
        QProcess first;
        first.setChildProcessModifier([] { ::umask(022); });
        QVERIFY(startFirst(first));
        const auto mode = [](const QString &path) {
            struct stat st { };
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777)
                                                                         : -1;
        };
        // Tightened once the start-up has read it.
        QTRY_COMPARE(mode(documents() + QStringLiteral("/VYAPP.INI")), 0600);
        for (const char *name :
            {"VYAPP.s3db", "VYAPP.s3db-wal", "VYAPP.s3db-shm", "VYAPP.s3db.lock"})
            QCOMPARE(mode(work() + QLatin1Char('/') + QLatin1String(name)), 0600);
        QCOMPARE(mode(work()), 0700);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // Started from the menu entry (--data-folder) in a home folder where a start from a shell
    // left a database with a waiting punch: the database moves into the data folder, the log
    // says so, and the punch is sent from there.
    void dataFolderTakesTheOldDatabase()
    {
        FakeServer server;
        server.setDefault(QStringLiteral("SavePunch"), FakeServer::Reply::envelope("OK_"));
        QFile ini(documents() + QStringLiteral("/VYAPP.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                      .arg(server.address())
                      .toUtf8());
        ini.close();
        const QString old = work() + QStringLiteral("/VYAPP.s3db");
        QCOMPARE(waitingIn(old, true), 1);
        const QString data = path(QStringLiteral("data"));
        const QString moved = data + QStringLiteral("/vyapp/VYAPP.s3db");

        QProcess program;
        program.setProgram(QStringLiteral(VY_APP));
        program.setArguments({QStringLiteral("--data-folder"), QStringLiteral("--documents"),
            documents(), QStringLiteral("--self-test")});
        program.setWorkingDirectory(work());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        program.setProcessEnvironment(env);
        program.start();
        QVERIFY(program.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 30000);
        const QByteArray out = program.readAllStandardOutput();
        QVERIFY2(out.contains("MEMO> moved@start /"), out.constData());
        QVERIFY(!QFileInfo::exists(old));
        QCOMPARE(server.paths(QStringLiteral("SavePunch")).size(), 1);
        QCOMPARE(waitingIn(moved), 0);
    }

    // The menu entry starts the app with its database in the data folder.
    void desktopEntryUsesTheDataFolder()
    {
        QFile entry(QStringLiteral(VY_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("\nExec=vyapp --data-folder\n"));
    }

    void staleLockIsTakenOver()
    {
        QProcess first;
        QVERIFY(startFirst(first));
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(lockPath())); // nothing ran after the kill

        int code = -1;
        const QByteArray out = runSecond(&code);
        QCOMPARE(code, 0);
        QVERIFY2(!out.contains("läuft schon"), out.constData());
        QVERIFY2(out.contains("STATE>"), out.constData());
        // A clean end: the log is back in the file, the lock is gone.
        QCOMPARE(QDir(work()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("VYAPP.s3db")});
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

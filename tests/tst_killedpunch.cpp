// A punch survives the end of the program: the program stores a punch it cannot send, and is
// killed (SIGKILL, nothing runs after it) the moment it logs "Buchung gespeichert". The next
// start on the same folder has the punch waiting, round after round.
#include "app/services.h"
#include "booking/punchtab.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/warnings.h"

#include <QProcess>
#include <QSqlRecord>
#include <QTest>
#include <csignal>
#include <sys/types.h>

namespace {
constexpr auto Stored = "MEMO> Buchung gespeichert";
} // namespace

class TestKilledPunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void storedPunchSurvivesKill()
    {
        FormFixture f;
        f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                       .arg(closedPortAddress())
                       .toUtf8());
        for (int round = 1; round <= 3; ++round) {
            QProcess program;
            program.setProgram(QStringLiteral(VY_PUNCHANDWAIT));
            program.setArguments({QStringLiteral("--documents"), f.dir.path(),
                QStringLiteral("--workdir"), f.dir.path()});
            program.setProcessChannelMode(QProcess::SeparateChannels);
            QByteArray output;
            bool killed = false;
            connect(&program, &QProcess::readyReadStandardOutput, this, [&] {
                output += program.readAllStandardOutput();
                if (!killed && output.contains(Stored)) {
                    // At once, before the program can do anything after the log line.
                    ::kill(pid_t(program.processId()), SIGKILL);
                    killed = true;
                }
            });
            program.start();
            QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
            QTRY_VERIFY2_WITH_TIMEOUT(
                killed || program.state() == QProcess::NotRunning, output.constData(), 30000);
            QVERIFY2(killed, output.constData() + program.readAllStandardError());
            QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 10000);
            QCOMPARE(program.exitStatus(), QProcess::CrashExit);

            // The next start has every punch stored so far, this one too.
            f.start();
            QCOMPARE(f.services().queue.count().value_or(-1), round);
            const SqlResult rows = f.services().db.run(
                QStringLiteral("select ART, KOSTST, ZEIT from VYAPPBUCH order by LNR"));
            QVERIFY2(rows.ok, qPrintable(rows.error));
            QCOMPARE(rows.rows.size(), round);
            const QSqlRecord last = rows.rows.last();
            QCOMPARE(last.value(0).toInt(), 0);
            QCOMPARE(last.value(1).toInt(), 0);
            QVERIFY(QDateTime::fromString(
                last.value(2).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        .isValid());
            f.close(); // the next program gets the file to itself
        }
    }
};

QTEST_MAIN(TestKilledPunch)
#include "tst_killedpunch.moc"

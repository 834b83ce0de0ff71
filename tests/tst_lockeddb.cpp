// The database file held by another program: the start says so instead of calling existing
// tables missing, each statement gives up after about a second, and a punch fails visibly.
#include "base/log.h"
#include "booking/punchtab.h"
#include "store/database.h"
#include "store/scriptrunner.h"
#include "support/controls.h"
#include "support/corefixture.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Another program on the same file, inside a transaction. On a file with a write-ahead log
// such a lock keeps out writers only: readers go on reading. To keep readers out too, the other
// program first takes the file back to the rollback journal, which it can while nobody else
// has the file open; the app then cannot switch it to the log either.
class Locker {
public:
    enum Blocks { Writers, ReadersAndWriters };

    Locker(const QString &path, Blocks blocks)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        if (!db.open())
            return;
        QSqlQuery q(db);
        if (blocks == ReadersAndWriters) {
            m_locked = q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && q.next()
                && q.value(0).toString() == QLatin1String("delete")
                && q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        } else {
            m_locked = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        }
    }
    ~Locker()
    {
        release();
        QSqlDatabase::removeDatabase(Name);
    }
    Locker(const Locker &) = delete;
    Locker &operator=(const Locker &) = delete;

    [[nodiscard]] bool isLocked() const { return m_locked; }
    void release()
    {
        QSqlDatabase db = QSqlDatabase::database(Name, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        m_locked = false;
    }

private:
    static inline const QString Name = QStringLiteral("locker");
    bool m_locked = false;
};

QStringList linesWith(const QStringList &lines, const QString &part)
{
    return lines.filter(part);
}

} // namespace

class TestLockedDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void startWhileLocked()
    {
        FormFixture f;
        f.startFor(closedPortAddress()); // the tables exist
        f.close();

        Locker locker(f.dbPath(), Locker::ReadersAndWriters);
        QVERIFY(locker.isLocked());
        QElapsedTimer took;
        took.start();
        TabbedForm &form = f.start();
        qInfo("start-up on a locked file: %lld ms", took.elapsed());

        const QStringList lines = form.log().lines();
        QVERIFY2(!linesWith(lines, QStringLiteral("database is locked")).isEmpty(),
            qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(linesWith(lines, QStringLiteral("nicht vorhanden")).isEmpty(),
            qPrintable(lines.join(QLatin1Char('\n'))));
        // Each statement waits about a second for the lock, not five.
        const SqlResult timeout = f.services().db.run(QStringLiteral("PRAGMA busy_timeout"));
        QVERIFY(timeout.ok);
        QCOMPARE(timeout.rows.value(0).value(0).toInt(), Database::BusyTimeoutMs);
        QCOMPARE(Database::BusyTimeoutMs, 1000);

        // The write-ahead log could not be switched on; the start says why.
        QVERIFY2(lines.contains(QStringLiteral("WAL@getAppParams database is locked")),
            qPrintable(lines.join(QLatin1Char('\n'))));

        // The journal has its day and view although the start stopped early: a view and a
        // step end with a log line and at most a month of days, never a walk without end.
        QVERIFY(tabPage<JournalTab>(form, "TIBuchungen")->DatBuch().isValid());
        for (const char *name : {"BtnBuchMonat", "BtnBuchplus"}) {
            const qsizetype before = form.log().lines().size();
            control<QAbstractButton>(tabPage<JournalTab>(form, "TIBuchungen"), name)->click();
            VY_SETTLE();
            QVERIFY2(form.log().lines().size() > before, name);
            QVERIFY2(rowCount(gridOf(tabPage<JournalTab>(form, "TIBuchungen"))) <= 1 + 31, name);
        }

        // Once the other program is done, the next start finds everything as it was, and
        // runs with the log again.
        locker.release();
        TabbedForm &again = f.start();
        QVERIFY(linesWith(again.log().lines(), QStringLiteral("nicht vorhanden")).isEmpty());
        QVERIFY(linesWith(again.log().lines(), QStringLiteral("except@timstart")).isEmpty());
        QVERIFY(linesWith(again.log().lines(), QStringLiteral("WAL@")).isEmpty());
        QCOMPARE(f.services().db.journalMode(), QStringLiteral("wal"));
    }

    // With the log, a program that holds the write lock keeps nobody from reading: the start
    // reads every table and fills the pickers, and says nothing about locks.
    void startWhileWriteLocked()
    {
        FormFixture f;
        f.startFor(closedPortAddress());
        f.services().db.run(QStringLiteral(
            "insert into VYAPPAWG (TEXT, KURZ, LNR, TYP) values ('Montage', 'M1', 7, 1)"));
        f.close();

        Locker locker(f.dbPath(), Locker::Writers);
        QVERIFY(locker.isLocked());
        TabbedForm &form = f.start();
        const QStringList lines = form.log().lines();
        QVERIFY2(linesWith(lines, QStringLiteral("database is locked")).isEmpty(),
            qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(linesWith(lines, QStringLiteral("nicht vorhanden")).isEmpty(),
            qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(linesWith(lines, QStringLiteral("except@timstart")).isEmpty(),
            qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(f.services().db.journalMode(), QStringLiteral("wal"));
        const auto *costCentres
            = tabPage<PunchTab>(form, "TIVY")->findChild<QComboBox *>(QStringLiteral("CboKostSt"));
        QVERIFY(costCentres);
        QVERIFY(costCentres->findText(QStringLiteral("M1"), Qt::MatchContains) > 0);
    }

    void tableCheckTellsLockedFromMissing()
    {
        FormFixture f;
        f.startFor(closedPortAddress());
        f.close();
        // A file the other program holds in the rollback-journal mode: nobody may read.
        Locker locker(f.dbPath(), Locker::ReadersAndWriters);
        QVERIFY(locker.isLocked());
        Database db(QStringLiteral("reader"));
        QVERIFY(db.open(f.dbPath()));
        QCOMPARE(db.walRefusal(), QStringLiteral("database is locked"));
        QString error;
        QCOMPARE(db.hasTable(QStringLiteral("VYAPPKONTO"), &error), std::nullopt);
        QCOMPARE(error, QStringLiteral("database is locked"));
        error.clear();
        QCOMPARE(db.hasColumn(QStringLiteral("VYAPPBUCH"), QStringLiteral("BSAVE"), &error),
            std::nullopt);
        QCOMPARE(error, QStringLiteral("database is locked"));

        locker.release();
        QCOMPARE(db.hasTable(QStringLiteral("VYAPPKONTO")), std::optional<bool>(true));
        QCOMPARE(db.hasTable(QStringLiteral("NOPE")), std::optional<bool>(false));
    }

    // A language file takes the write lock before its first statement: while another program
    // holds it, nothing of the script runs, and the reason is SQLite's own.
    void languageScriptTakesTheWriteLockFirst()
    {
        CoreFixture c(QStringLiteral("script"));
        Locker locker(c.db.filePath(), Locker::Writers);
        QVERIFY(locker.isLocked());
        QString error;
        QVERIFY(!RunLanguageScript(
            c.db, QStringLiteral("select count(*) from sqlite_master;"), {}, &error));
        QCOMPARE(error, QStringLiteral("database is locked"));

        locker.release();
        QVERIFY2(RunLanguageScript(c.db,
                     QStringLiteral("create table VYAPPLANG (GER TEXT);"
                                    " insert into VYAPPLANG values ('Tag');"),
                     {}, &error),
            qPrintable(error));
        QVERIFY(c.db.tableExists(QStringLiteral("VYAPPLANG")));
    }

    // The server cannot be reached and the punch cannot be stored: the employee is told why,
    // nothing says "gebucht!", and the same punch can be tapped again once the file is free.
    void punchWhileLocked()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        Locker locker(f.dbPath(), Locker::Writers);
        QVERIFY(locker.isLocked());

        tab->BtnKOGEClick();
        QElapsedTimer took;
        took.start();
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        qInfo("punch on a locked file: %lld ms", took.elapsed());
        QCOMPARE(f.dialogs.messages,
            QStringList{QStringLiteral("Buchung konnte nicht gespeichert werden\n"
                                       "database is locked")});
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->text() != QLatin1String("gebucht!"));
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());

        locker.release();
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("gebucht!"));
        const SqlResult stored
            = f.services().db.run(QStringLiteral("select count(*) from VYAPPBUCH"));
        QCOMPARE(stored.rows.value(0).value(0).toInt(), 1);
    }
};

QTEST_MAIN(TestLockedDb)
#include "tst_lockeddb.moc"

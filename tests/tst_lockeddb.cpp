// The database file held by another program: the start says so instead of calling existing
// tables missing, each statement gives up after about a second, and a punch fails visibly.
#include "base/log.h"
#include "widgets/bookingarea.h"
#include "booking/punchtab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Another program on the same file, inside an exclusive transaction: nobody else may read.
class Locker
{
public:
    explicit Locker(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        m_locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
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

class TestLockedDb : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startWhileLocked()
    {
        FormFixture f;
        f.startFor(closedPortAddress()); // the tables exist
        f.form.reset();

        Locker locker(f.dbPath());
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
        const SqlResult timeout = form.database().run(QStringLiteral("PRAGMA busy_timeout"));
        QVERIFY(timeout.ok);
        QCOMPARE(timeout.rows.value(0).value(0).toInt(), Database::BusyTimeoutMs);
        QCOMPARE(Database::BusyTimeoutMs, 1000);

        // Once the other program is done, the next start finds everything as it was.
        locker.release();
        TabbedForm &again = f.start();
        QVERIFY(linesWith(again.log().lines(), QStringLiteral("nicht vorhanden")).isEmpty());
        QVERIFY(linesWith(again.log().lines(), QStringLiteral("except@timstart")).isEmpty());
    }

    void tableCheckTellsLockedFromMissing()
    {
        FormFixture f;
        f.startFor(closedPortAddress());
        Database &db = f.form->database();
        QCOMPARE(db.hasTable(QStringLiteral("VYAPPKONTO")), std::optional<bool>(true));
        QCOMPARE(db.hasTable(QStringLiteral("NOPE")), std::optional<bool>(false));
        Locker locker(f.dbPath());
        QVERIFY(locker.isLocked());
        QString error;
        QCOMPARE(db.hasTable(QStringLiteral("VYAPPKONTO"), &error), std::nullopt);
        QCOMPARE(error, QStringLiteral("database is locked"));
        error.clear();
        QCOMPARE(db.hasColumn(QStringLiteral("VYAPPBUCH"), QStringLiteral("BSAVE"), &error),
                 std::nullopt);
        QCOMPARE(error, QStringLiteral("database is locked"));
    }

    // The server cannot be reached and the punch cannot be stored: the employee is told why,
    // nothing says "gebucht!", and the same punch can be tapped again once the file is free.
    void punchWhileLocked()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        PunchTab *tab = form.punchTab;
        Locker locker(f.dbPath());
        QVERIFY(locker.isLocked());

        tab->BtnKOGEClick();
        QElapsedTimer took;
        took.start();
        tab->BtnBuchenOKClick();
        qInfo("punch on a locked file: %lld ms", took.elapsed());
        QCOMPARE(f.dialogs.messages,
                 QStringList{QStringLiteral("Buchung konnte nicht gespeichert werden\n"
                                            "database is locked")});
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->text() != QLatin1String("gebucht!"));
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());

        locker.release();
        tab->BtnBuchenOKClick();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("gebucht!"));
        const SqlResult stored = form.database().run(QStringLiteral("select count(*) from VYAPPBUCH"));
        QCOMPARE(stored.rows.value(0).value(0).toInt(), 1);
    }
};

QTEST_MAIN(TestLockedDb)
#include "tst_lockeddb.moc"

// The schema steps: a new file gets every step, an old file is upgraded once with its rows,
// a failing step leaves the file as it was.
#include "base/log.h"
#include "store/database.h"
#include "store/schema.h"
#include "support/warnings.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList columns(Database &db, const QString &table)
{
    QStringList out;
    for (const QSqlRecord &r : db.run(QStringLiteral("PRAGMA table_info(%1)").arg(table)).rows)
        out << r.value(1).toString();
    return out;
}

// What the file holds: its version, its tables and their columns, the rows of the offline table.
QStringList snapshot(Database &db)
{
    // The version comes first and reads -1 when userVersion() gives no value, so a file whose
    // version cannot be read never matches a file at version 0.
    QStringList out{QString::number(db.userVersion().value_or(-1))};
    // Tables are ordered by name, so two snapshots compare equal regardless of the order in which
    // tables were created; a table left behind by a step shows up as an extra entry.
    for (const QSqlRecord &r :
        db.run(QStringLiteral("select name from sqlite_master where type='table' order by name"))
            .rows) {
        const QString table = r.value(0).toString();
        out << table + QLatin1Char(':') + columns(db, table).join(QLatin1Char(','));
    }
    // Offline rows are ordered by LNR and each cell becomes text joined by '|'. A cell whose value
    // converts to an empty string leaves nothing between its separators.
    for (const QSqlRecord &r :
        db.run(QStringLiteral("select * from VYAPPBUCH order by LNR")).rows) {
        QStringList cells;
        for (int i = 0; i < r.count(); ++i)
            cells << r.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before each test function, so this setting applies to every test below.
    void init() { failOnUnexpectedWarnings(); }

    void newFileGetsTheLatestVersion()
    {
        QTemporaryDir dir;
        Database db;
        // Each test opens a file inside its own fresh QTemporaryDir, which deletes it on
        // destruction, so no test sees another's file.
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        Log log;
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        QCOMPARE(db.userVersion(), std::optional<int>(Schema::latestVersion()));
        for (const char *table : {"VYAPPBUCH", "VYAPPKONTO", "VYAPPAWG", "VYAPPURL", "VYAPPBUCH2"})
            QVERIFY2(db.tableExists(QString::fromLatin1(table)), table);
        // Building a new file writes no log lines; only upgrades and failures are expected to log.
        QVERIFY(log.lines().isEmpty());
    }

    void earlierFileIsUpgradedOnceWithItsRows()
    {
        QTemporaryDir dir;
        Database db;
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        // As an earlier client wrote it: no version, the offline table without BSAVE.
        QVERIFY(db.run(QStringLiteral(
            "CREATE TABLE VYAPPBUCH (LNR INTEGER PRIMARY KEY AUTOINCREMENT, ZEIT DATETIME NOT"
            " NULL, ART INTEGER, STAT INTEGER, KOSTST INTEGER, LON FLOAT, LAT FLOAT,"
            " VAR1 INTEGER, VAR2 INTEGER)")));
        QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT)"
                                      " values ('2024-03-04 07:58:00',1,0,4711,8.5,47.25)")));
        // SQLite reports user_version 0 for a file that never set it, which is how an unversioned
        // earlier file is recognised.
        QCOMPARE(db.userVersion(), std::optional<int>(0));

        Log log;
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        QVERIFY(columns(db, QStringLiteral("VYAPPBUCH")).contains(QStringLiteral("BSAVE")));
        QCOMPARE(db.userVersion(), std::optional<int>(Schema::latestVersion()));
        const QStringList after = snapshot(db);
        // The row has ten cells: seven written values, then three empty ones, which are VAR1, VAR2
        // and BSAVE. This shows the upgrade kept LNR 1 and every value the earlier client stored.
        QVERIFY(after.contains(QStringLiteral("1|2024-03-04 07:58:00|1|0|4711|8.5|47.25|||")));
        // The exact line must appear once; a second add or a differently worded line fails here.
        QCOMPARE(log.lines().count(QStringLiteral("added > VYAPPBUCH.BSAVE")), 1);

        // The second start finds nothing to do.
        Log second;
        QVERIFY2(Schema::checkTables(db, second, &error), qPrintable(error));
        // Comparing the whole snapshot checks that the second run changed nothing: version,
        // tables, columns and the row.
        QCOMPARE(snapshot(db), after);
        QVERIFY(second.lines().isEmpty());
    }

    void displayTextsComeBackAsStored_data()
    {
        QTest::addColumn<bool>("oldFile"); // the row was stored before the steps ran
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        // A text comes back unchanged only if the column keeps it as text. With numeric affinity
        // SQLite would store "0815" as 815 and "1.000" as 1.
        QTest::newRow("cost-centre code") << false << "VYAPPAWG"
                                          << "KURZ"
                                          << "0815"
                                          << "0815";
        QTest::newRow("name that looks like a number") << false << "VYAPPAWG"
                                                       << "TEXT"
                                                       << "1.50"
                                                       << "1.50";
        QTest::newRow("journal cost centre") << false << "VYAPPBUCH2"
                                             << "KOSTST"
                                             << "0815"
                                             << "0815";
        QTest::newRow("journal status") << false << "VYAPPBUCH2"
                                        << "STAT"
                                        << "1.000"
                                        << "1.000";
        // Rows stored before the step already lost their zero; the step keeps them as they are.
        QTest::newRow("old row kept") << true << "VYAPPAWG"
                                      << "KURZ"
                                      << "0815"
                                      << "815";
        QTest::newRow("old journal row kept") << true << "VYAPPBUCH2"
                                              << "KOSTST"
                                              << "0815"
                                              << "815";
    }

    void displayTextsComeBackAsStored()
    {
        QFETCH(bool, oldFile);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        Database db;
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        Log log;
        QString error;
        const QString insert = QStringLiteral("insert into %1 (%2) values (?)").arg(table, column);
        // The old file is built from the first-version create statements and marked version 1, and
        // the row is inserted before checkTables runs, so the steps meet an existing row.
        if (oldFile) {
            // Tables as the first version made them, numbered as version 1.
            for (const QStringList &create :
                {Schema::createVyappBuch(), Schema::createVyappAwg(), Schema::createVyappBuch2()})
                QVERIFY(db.run(create));
            QVERIFY(db.run(QStringLiteral("PRAGMA user_version = 1")));
            QVERIFY(db.run(insert, {stored}));
        }
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        // For a new file the row is inserted only after the steps have built the final tables.
        if (!oldFile)
            QVERIFY(db.run(insert, {stored}));
        const SqlResult r = db.run(QStringLiteral("select %1 from %2").arg(column, table));
        QCOMPARE(r.rows.size(), 1);
        QTEST(r.rows.first().value(0).toString(), "readBack");
        QCOMPARE(log.lines().isEmpty(), !oldFile); // an upgrade is logged, a new file says nothing
    }

    void laterStepsRunOnceEach()
    {
        QTemporaryDir dir;
        Database db;
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        int runs = 0;
        // The real steps are copied and one numbered latestVersion()+1 is appended. checkTables
        // has already brought the file to latestVersion(), so only the appended step is pending in
        // either runSteps call.
        QList<Schema::Step> steps = Schema::steps();
        steps << Schema::Step{Schema::latestVersion() + 1, QStringLiteral("VYAPPTEST"),
            [&runs](Database &d, const Transaction &, QString *e) {
                ++runs;
                const SqlResult r = d.run(QStringLiteral("create table VYAPPTEST (A)"));
                *e = r.error;
                return r.ok;
            }};
        Log log;
        QString error;
        QVERIFY(Schema::checkTables(db, log, &error));
        QVERIFY2(Schema::runSteps(db, log, steps, &error), qPrintable(error));
        QVERIFY2(Schema::runSteps(db, log, steps, &error), qPrintable(error));
        // The second runSteps skips the step because the file's version already equals the step's
        // number.
        QCOMPARE(runs, 1);
        QCOMPARE(db.userVersion(), std::optional<int>(Schema::latestVersion() + 1));
        // A successful step logs "upgraded > " followed by its name, and nothing else is logged.
        QCOMPARE(log.lines(), QStringList{QStringLiteral("upgraded > VYAPPTEST")});
    }

    void failingStepLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        Database db;
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        Log log;
        QString error;
        QVERIFY(Schema::checkTables(db, log, &error));
        QVERIFY(db.run(
            QStringLiteral("insert into VYAPPBUCH (ZEIT,ART) values ('2024-03-04 07:58:00',0)")));
        // The snapshot holds one offline row, which the broken step deletes before failing.
        const QStringList before = snapshot(db);

        QList<Schema::Step> steps = Schema::steps();
        steps << Schema::Step{Schema::latestVersion() + 1, QStringLiteral("broken"),
            [](Database &d, const Transaction &, QString *e) {
                // Half of the step is done when the other half fails.
                if (!d.run(QStringLiteral("create table VYAPPHALF (A)")))
                    return false;
                // Deleting the only row is a change the snapshot can detect if it were kept.
                if (!d.run(QStringLiteral("delete from VYAPPBUCH")))
                    return false;
                const SqlResult r = d.run(QStringLiteral("select * from NOSUCHTABLE"));
                *e = r.error;
                return r.ok;
            }};
        // runSteps reports failure and passes on the message of the failed select, which names the
        // missing table.
        QVERIFY(!Schema::runSteps(db, log, steps, &error));
        QVERIFY(error.contains(QStringLiteral("NOSUCHTABLE")));
        // An equal snapshot means VYAPPHALF is gone, the deleted row is back and the version is
        // unchanged: everything the step did was undone.
        QCOMPARE(snapshot(db), before);
        QCOMPARE(log.lines().size(), 1);
        // The failure is logged once, as "error@CheckTables " followed by the step's name and then
        // the error.
        QVERIFY(log.lines().first().startsWith(QStringLiteral("error@CheckTables broken ")));
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication; the moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"

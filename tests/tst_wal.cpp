// The database file runs with a write-ahead log: on open the mode and the sync level are read
// back, a file system that refuses the log leaves the file in its old mode and working, and a
// clean close leaves the one file behind.
#include "base/log.h"
#include "store/database.h"
#include "store/schema.h"
#include "support/warnings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestWal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    // A new file and one made in the rollback-journal mode before both come out in WAL mode,
    // with synchronous=FULL (2), and take a punch.
    void walOnOpen_data()
    {
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("new file") << false;
        QTest::newRow("file of the rollback-journal days") << true;
    }
    void walOnOpen()
    {
        QFETCH(bool, oldFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VYAPP.s3db"));
        if (oldFile) {
            Database old(QStringLiteral("old"));
            QVERIFY(old.open(path));
            QVERIFY(old.run(QStringLiteral("PRAGMA journal_mode=DELETE")));
            QVERIFY(old.run(QStringLiteral("create table T (A integer)")));
            old.close();
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"VYAPP.s3db"});
        }
        Database db;
        QVERIFY(db.open(path));
        QCOMPARE(db.journalMode(), QStringLiteral("wal"));
        QCOMPARE(db.walRefusal(), QString());
        QCOMPARE(db.run(QStringLiteral("PRAGMA journal_mode")).rows.value(0).value(0).toString(),
            QStringLiteral("wal"));
        QCOMPARE(db.run(QStringLiteral("PRAGMA synchronous")).rows.value(0).value(0).toInt(), 2);
        Log log;
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT, ART) values (?, 1)"),
            {QStringLiteral("2024-12-09 08:15:00")}));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
    }

    // A file system without shared memory (here SQLite's dot-file locking) keeps the rollback
    // journal: the reason is known, commits still sync fully, and the database works.
    void refusedWalKeepsOldMode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VYAPP.s3db"));
        Database db;
        QVERIFY(db.open(QStringLiteral("file:%1?vfs=unix-dotfile").arg(path), true));
        QCOMPARE(db.journalMode(), QStringLiteral("delete"));
        QVERIFY2(db.walRefusal().contains(QStringLiteral("delete")), qPrintable(db.walRefusal()));
        QCOMPARE(db.run(QStringLiteral("PRAGMA synchronous")).rows.value(0).value(0).toInt(), 2);
        Log log;
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT, ART) values (?, 1)"),
            {QStringLiteral("2024-12-09 08:15:00")}));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        db.close();

        // The next open on an ordinary file system tries again, and gets the log.
        QVERIFY(db.open(path));
        QCOMPARE(db.journalMode(), QStringLiteral("wal"));
        QCOMPARE(
            db.run(QStringLiteral("select count(*) from VYAPPBUCH")).rows.value(0).value(0).toInt(),
            1);
    }

    // After a clean close only VYAPP.s3db is left, holding every commit.
    void cleanCloseLeavesOneFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VYAPP.s3db"));
        {
            Database db;
            QVERIFY(db.open(path));
            Log log;
            QString error;
            QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
            for (int i = 0; i < 3; ++i)
                QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT, ART) values (?, 1)"),
                    {QStringLiteral("2024-12-09 08:15:00")}));
            QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
            QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
            db.close();
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"VYAPP.s3db"});
        }
        Database again;
        QVERIFY(again.open(path));
        QCOMPARE(again.run(QStringLiteral("select count(*) from VYAPPBUCH"))
                     .rows.value(0)
                     .value(0)
                     .toInt(),
            3);
    }
    // run() keeps what it prepared: the same text runs again with its new values only (fewer
    // values than places are refused, never filled from the last run), a kept statement holds
    // no snapshot that would keep another connection from checkpointing the whole log, a
    // change of the tables lets go of them (a kept "select *" reads the new columns), the
    // number kept is bounded, and a close lets go of them.
    void keptStatements()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VYAPP.s3db"));
        Database db;
        QVERIFY(db.open(path));
        QVERIFY(db.run(QStringLiteral("create table T (A integer, B text)")));
        const QString insert = QStringLiteral("insert into T (A, B) values (?, ?)");
        const QString select = QStringLiteral("select B from T where A = ?");
        QVERIFY(db.run(insert, {1, QStringLiteral("one")}));
        QVERIFY(db.run(insert, {2, QVariant()}));
        QCOMPARE(db.run(select, {1}).rows.value(0).value(0).toString(), QStringLiteral("one"));
        QVERIFY(db.run(select, {2}).rows.value(0).value(0).isNull());
        QVERIFY(db.run(select, {3}).rows.isEmpty());
        QVERIFY(db.keptStatements() >= 2);
        QVERIFY(!db.run(insert, {3}));
        QCOMPARE(
            db.run(QStringLiteral("select count(*) from T")).rows.value(0).value(0).toInt(), 2);

        Database other(QStringLiteral("other"));
        QVERIFY(other.open(path));
        QVERIFY(other.run(insert, {4, QStringLiteral("four")}));
        const SqlResult checkpoint = other.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY2(checkpoint, qPrintable(checkpoint.error));
        QCOMPARE(checkpoint.rows.value(0).value(0).toInt(), 0); // 1: a reader held it up
        QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
        QCOMPARE(db.run(select, {4}).rows.value(0).value(0).toString(), QStringLiteral("four"));
        other.close();

        const QString all = QStringLiteral("select * from T where A = ?");
        QCOMPARE(db.run(all, {1}).rows.value(0).count(), 2);
        QVERIFY(db.run(QStringLiteral("alter table T add column C text default 'c'")));
        const SqlResult widened = db.run(all, {1});
        QCOMPARE(widened.rows.value(0).count(), 3);
        QCOMPARE(widened.rows.value(0).value(2).toString(), QStringLiteral("c"));

        for (int i = 0; i < Database::MaxKeptStatements + 5; ++i)
            QVERIFY(db.run(QStringLiteral("select %1").arg(i)));
        QVERIFY(db.keptStatements() <= Database::MaxKeptStatements);
        db.close();
        QCOMPARE(db.keptStatements(), 0);
        QVERIFY(db.open(path));
        QCOMPARE(db.run(select, {1}).rows.value(0).value(0).toString(), QStringLiteral("one"));
    }
};

QTEST_GUILESS_MAIN(TestWal)
#include "tst_wal.moc"

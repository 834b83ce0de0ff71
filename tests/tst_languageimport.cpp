// The language file: unescaped, run as a script that may only touch VYAPPLANG, all or nothing.
#include "base/log.h"
#include "i18n/languageimport.h"
#include "i18n/translator.h"
#include "store/database.h"
#include "store/schema.h"
#include "support/dialogrecorder.h"
#include "support/logcapture.h"
#include "support/warnings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The German key of the refusal message, stored in VYAPPLANG with an English text, so
// refusedScripts can see that the user's message goes through the translator: the language is ENG,
// so the dialog shows "Language file not taken".
const QString NotTaken = QStringLiteral("Sprachdatei konnte nicht übernommen werden");

// A database as the app leaves it: the schema, one stored punch, English translations.
struct Store {
    QTemporaryDir dir;
    Database db;
    Log log;
    // Members are built in declaration order, so db, log and translator already exist when the
    // lines below receive them; moving these two above db or log would hand them unbuilt objects.
    Translator translator{db, log};
    DialogRecorder dialogs;
    LanguageImport import{db, translator, log, dialogs};

    // withLang false leaves out the VYAPPLANG table entirely, the state firstLanguageFile starts
    // from.
    explicit Store(bool withLang = true)
    {
        QVERIFY(dir.isValid());
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        // The one punch, at 07:58; acceptedScripts finds its row among the snapshot lines by that
        // time.
        QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT, ART, STAT, KOSTST, LON, LAT)"
                                      " values (?, 1, 0, 0, 8.5, 47.25)"),
            {QStringLiteral("2024-03-04 07:58:00")}));
        // ENG is set before the table is read, so getSprache answers from the ENG column, e.g.
        // "Tag" gives "Day".
        translator.setLanguage(QStringLiteral("ENG"));
        if (!withLang)
            return;
        QVERIFY(db.run(QStringLiteral("create table VYAPPLANG (GER STRING, ENG STRING, FRA STRING,"
                                      " SPA STRING, ITA STRING, POL STRING)")));
        for (const auto &[ger, eng] :
            QList<QPair<QString, QString>>{{QStringLiteral("Tag"), QStringLiteral("Day")},
                {NotTaken, QStringLiteral("Language file not taken")}})
            QVERIFY(db.run(
                QStringLiteral("insert into VYAPPLANG (GER, ENG) values (?, ?)"), {ger, eng}));
        // Opened only once the table is filled; firstLanguageFile shows that open fails while
        // there is no VYAPPLANG.
        QVERIFY(translator.open());
    }

    // Everything a script could damage, as text.
    QStringList snapshot()
    {
        // Each query contributes its own text, followed by one '|'-joined line per row; a failed
        // query adds its error instead, so a dropped or missing table shows up as a difference
        // rather than as nothing.
        QStringList out;
        for (const QString &sql :
            {QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by name"),
                QStringLiteral("select * from sqlite_sequence order by name"),
                QStringLiteral("select * from VYAPPBUCH order by LNR"),
                QStringLiteral("select * from VYAPPLANG order by rowid")}) {
            const SqlResult r = db.run(sql);
            out << sql + (r.ok ? QString() : QStringLiteral(" failed: ") + r.error);
            for (const QSqlRecord &rec : r.rows) {
                QStringList cells;
                for (int i = 0; i < rec.count(); ++i)
                    cells << rec.value(i).toString();
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }

    // The column name is pasted into the SQL and the German key is bound; an error or a missing
    // row both give an empty string.
    QString cell(const QString &column, const QString &ger)
    {
        const SqlResult r
            = db.run(QStringLiteral("select %1 from VYAPPLANG where GER = ?").arg(column), {ger});
        return r.ok && !r.rows.isEmpty() ? r.rows.first().value(0).toString() : QString();
    }
};

} // namespace

class TstLanguageImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void unescape_data();
    void unescape();
    void escapedScriptFillsTable();
    void acceptedScripts_data();
    void acceptedScripts();
    void refusedScripts_data();
    void refusedScripts();
    void costlyScripts_data();
    void costlyScripts();
    void firstLanguageFile();
};

void TstLanguageImport::unescape_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("script");

    QTest::newRow("escaped line breaks vanish") << R"(a;\r\nb;\nc\N)"
                                                << "a;b;c";
    QTest::newRow("backslash d, any case") << R"(a\db\Dc)"
                                           << "abc";
    QTest::newRow("tab and return, exact case") << R"(a\tb\rc\Td\Re)"
                                                << R"(abc\Td\Re)";
    QTest::newRow("escaped double quote") << R"(\"GER\")"
                                          << "\"GER\"";
    QTest::newRow("real line breaks stay") << "a\nb"
                                           << "a\nb";
    QTest::newRow("latin escape") << R"(Arriv\u00e9e)" << QStringLiteral("Arrivée");
    QTest::newRow("beyond latin") << R"(Pracownik \u0142 \u20AC)"
                                  << QStringLiteral("Pracownik ł €");
    QTest::newRow("surrogate pair") << R"(\ud83d\ude00!)" << QStringLiteral("\U0001F600!");
    QTest::newRow("lone surrogate") << R"(\ud83dx)" << QStringLiteral("\uFFFDx");
    QTest::newRow("digits not hexadecimal") << R"(a\u00zzb)"
                                            << "a b";
    // Decoded as the server link decodes every reply: the digits that are left count.
    QTest::newRow("cut short at the end") << R"(a\u00e)" << QStringLiteral("a\u000e");
    // The escapes are deleted before \u is decoded: an escaped n never survives as a letter.
    QTest::newRow("order of the steps") << R"(x\u005cny)"
                                        << "x\\ny";
}

void TstLanguageImport::unescape()
{
    QFETCH(QString, reply);
    QFETCH(QString, script);
    QCOMPARE(LanguageImport::unescape(reply), script);
}

void TstLanguageImport::escapedScriptFillsTable()
{
    Store s;
    const QString payload = QStringLiteral(
        R"(DROP TABLE IF EXISTS VYAPPLANG;\r\nCREATE TABLE VYAPPLANG\r\n(GER STRING, ENG STRING,)"
        R"( FRA STRING, SPA STRING, ITA STRING, POL STRING);\r\n)"
        R"(INSERT INTO VYAPPLANG (\"GER\", ENG, FRA) VALUES ('Kommen - Gehen', 'Clock in - out',)"
        R"( 'Arriv\u00e9e - d\u00e9part');\r\n)"
        R"(INSERT INTO VYAPPLANG (GER, ENG, POL) VALUES ('Mitarbeiter', 'Employee', 'Pracownik');\r\n)");

    QVERIFY2(s.import.importPayload(payload), qPrintable(s.import.lastError()));

    QCOMPARE(s.cell(QStringLiteral("FRA"), QStringLiteral("Kommen - Gehen")),
        QStringLiteral("Arrivée - départ"));
    // The new table is read at once; the old one is gone.
    QVERIFY(s.translator.isOpen());
    QCOMPARE(s.translator.getSprache(QStringLiteral("Kommen - Gehen")),
        QStringLiteral("Clock in - out"));
    QCOMPARE(s.translator.getSprache(QStringLiteral("Mitarbeiter")), QStringLiteral("Employee"));
    QCOMPARE(s.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Tag"));
    // The punch count stays 1: the script touched nothing but VYAPPLANG.
    QCOMPARE(s.db.run(QStringLiteral("select count(*) from VYAPPBUCH")).rows.first().value(0), 1);
    QVERIFY(s.log.lines().isEmpty());
    QVERIFY(s.dialogs.messages.isEmpty());
}

// times is how often the payload is imported in a row; tag is the expected translation of "Tag".
// Importing twice shows that the drop, the create with index and AUTOINCREMENT (which writes
// sqlite_sequence) and the savepoint can all run again. The empty payload succeeds and keeps
// "Day".
void TstLanguageImport::acceptedScripts_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("tag");

    QTest::newRow("its own BEGIN and COMMIT")
        << R"(BEGIN TRANSACTION;\nDELETE FROM VYAPPLANG;\nINSERT INTO VYAPPLANG (GER, ENG))"
           R"( VALUES ('Tag', 'Day2');\nCOMMIT;\n)"
        << 1 << "Day2";
    QTest::newRow("key, index and savepoint, imported twice")
        << R"(DROP TABLE IF EXISTS VYAPPLANG; CREATE TABLE VYAPPLANG (ID INTEGER PRIMARY KEY)"
           R"( AUTOINCREMENT, GER STRING, ENG STRING); CREATE INDEX IX_LANG ON VYAPPLANG (GER);)"
           R"( SAVEPOINT fill; INSERT INTO VYAPPLANG (GER, ENG) VALUES ('Tag', 'Day3');)"
           R"( RELEASE fill; SELECT count(*) FROM VYAPPLANG;)"
        << 2 << "Day3";
    QTest::newRow("blanks and a comment at the end")
        << R"(UPDATE VYAPPLANG SET ENG = upper(ENG) WHERE GER = 'Tag'; -- done\n   )" << 1 << "DAY";
    QTest::newRow("nothing at all") << "" << 1 << "Day";
}

void TstLanguageImport::acceptedScripts()
{
    QFETCH(QString, payload);
    QFETCH(int, times);
    QFETCH(QString, tag);

    Store s;
    // Only the snapshot lines holding 07:58 are compared, since several scripts legitimately
    // rewrite the catalogue and VYAPPLANG.
    const QStringList punches = s.snapshot().filter(QStringLiteral("07:58"));
    for (int i = 0; i < times; ++i)
        QVERIFY2(s.import.importPayload(payload), qPrintable(s.import.lastError()));

    QCOMPARE(s.translator.getSprache(QStringLiteral("Tag")), tag);
    QCOMPARE(s.snapshot().filter(QStringLiteral("07:58")), punches);
    QVERIFY(s.log.lines().isEmpty());
    // The app's own writes work as before: the transaction is closed.
    QVERIFY(
        s.db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT) values ('2024-03-04 12:00:00')")));
}

// Each payload either reaches beyond VYAPPLANG, changes the transaction itself, or fails inside
// SQLite. The wipe prefix runs an allowed statement first, so the checks prove that it too is
// undone.
void TstLanguageImport::refusedScripts_data()
{
    QTest::addColumn<QString>("payload");

    const QString wipe = QStringLiteral("DELETE FROM VYAPPLANG; ");
    QTest::newRow("drop the punches") << wipe + "DROP TABLE VYAPPBUCH;";
    QTest::newRow("delete the punches") << wipe + "DELETE FROM VYAPPBUCH;";
    QTest::newRow("read the punches") << "INSERT INTO VYAPPLANG (GER) SELECT ZEIT FROM VYAPPBUCH;";
    QTest::newRow("alter the punches") << "ALTER TABLE VYAPPBUCH ADD EVIL INTEGER;";
    QTest::newRow("another table") << wipe + "CREATE TABLE EVIL (A);";
    QTest::newRow("temporary table") << "CREATE TEMP TABLE VYAPPLANG (GER, ENG);";
    QTest::newRow("trigger") << "CREATE TRIGGER T1 AFTER INSERT ON VYAPPLANG"
                                " BEGIN DELETE FROM VYAPPBUCH; END;";
    // %1 becomes the temporary folder in refusedScripts, and the test then checks that no evil.db
    // appeared there.
    QTest::newRow("attach a file") << "ATTACH DATABASE '%1/evil.db' AS evil;";
    QTest::newRow("pragma") << wipe + "PRAGMA writable_schema = 1;";
    QTest::newRow("its own rollback") << wipe + "ROLLBACK;";
    QTest::newRow("commit, then drop") << wipe + "COMMIT; DROP TABLE VYAPPBUCH;";
    QTest::newRow("catalogue write") << "DELETE FROM sqlite_master WHERE name = 'VYAPPBUCH';";
    QTest::newRow("autoincrement counter") << "DELETE FROM sqlite_sequence;";
    QTest::newRow("syntax error") << wipe
            + R"(\nINSERT INTO VYAPPLANG (GER, ENG) VALUES ('Tag', 'Daily';)";
    QTest::newRow("unknown column") << wipe + "INSERT INTO VYAPPLANG (GER, XXX) VALUES ('a', 'b');";
}

void TstLanguageImport::refusedScripts()
{
    QFETCH(QString, payload);

    Store s;
    // Captures the debug output, where the logged error must appear exactly once with the
    // "MemoAdd> " prefix.
    LogCapture capture;
    const QStringList before = s.snapshot();

    QVERIFY(!s.import.importPayload(payload.replace(QStringLiteral("%1"), s.dir.path())));

    // All or nothing: punches, catalogue and the old translations as they were ...
    QCOMPARE(s.snapshot(), before);
    QVERIFY(!QFile::exists(s.dir.filePath(QStringLiteral("evil.db"))));
    // ... and readable at once.
    QVERIFY(s.translator.isOpen());
    QCOMPARE(s.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Day"));
    // One tagged line with SQLite's reason, one message for the user.
    QCOMPARE(s.log.lines().size(), 1);
    QVERIFY(s.log.lines().first().startsWith(QStringLiteral("Error@BtnSpracheClick ")));
    const QStringList debug = capture.lines().filter(QStringLiteral("Error@BtnSpracheClick"));
    QCOMPARE(debug.size(), 1);
    QCOMPARE(
        debug.first(), QStringLiteral("MemoAdd> Error@BtnSpracheClick ") + s.import.lastError());
    QVERIFY(!s.import.lastError().isEmpty());
    QCOMPARE(s.dialogs.messages, QStringList{QStringLiteral("Language file not taken")});
}

// Scripts the authorizer allows but that would freeze the window or fill the disk: each is
// stopped by its limit and rolled back like a refused one.
void TstLanguageImport::costlyScripts_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<int>("growthBytes");
    QTest::addColumn<QString>("reason");

    const int minute = 60000;
    const int large = 1 << 30;
    QString doubling;
    for (int i = 0; i < 40; ++i)
        doubling += QStringLiteral(
            "INSERT INTO VYAPPLANG (GER, ENG) SELECT GER || 'x', ENG FROM VYAPPLANG;");
    // Starting from two rows, forty doublings would ask for about 2^41 rows; the 1 MiB growth
    // limit stops it with "full".
    QTest::newRow("table doubled forty times") << doubling << minute << (1 << 20) << "full";
    QTest::newRow("recursive insert without end")
        << "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
           " INSERT INTO VYAPPLANG (GER) SELECT x FROM c;"
        << minute << (1 << 20) << "full";
    // UNION, unlike UNION ALL, keeps producing new values but writes nothing, so only the 300 ms
    // time limit can stop it.
    QTest::newRow("recursive select without end")
        << "WITH RECURSIVE c(x) AS (SELECT 1 UNION SELECT x + 1 FROM c) SELECT max(x) FROM c;"
        << 300 << large << "interrupted";
    QTest::newRow("randomblob of 200 MB")
        << "INSERT INTO VYAPPLANG (GER) VALUES (randomblob(2e8));" << minute << large << "too big";
    QTest::newRow("randomblob of a gigabyte")
        << "INSERT INTO VYAPPLANG (GER) VALUES (randomblob(1e9));" << minute << large << "too big";
    QTest::newRow("zeroblob of a gigabyte")
        << "INSERT INTO VYAPPLANG (GER) VALUES (zeroblob(1e9));" << minute << large << "too big";
    // hex doubles the length: 600000 random bytes become 1,200,000 characters, refused as a single
    // value that is too big.
    QTest::newRow("text of a megabyte and more")
        << "UPDATE VYAPPLANG SET ENG = hex(randomblob(600000));" << minute << large << "too big";
    // 200000 statements that each do nothing must still be stopped within 50 ms, so the time limit
    // counts for the whole script, not per statement.
    QTest::newRow("many short statements")
        << QStringLiteral("UPDATE VYAPPLANG SET ENG = ENG WHERE 0;").repeated(200000) << 50 << large
        << "interrupted";
}

void TstLanguageImport::costlyScripts()
{
    QFETCH(QString, payload);
    QFETCH(int, timeMs);
    QFETCH(int, growthBytes);
    QFETCH(QString, reason);

    Store s;
    ScriptLimits limits;
    limits.time = std::chrono::milliseconds(timeMs);
    limits.maxGrowthBytes = growthBytes;
    s.import.setLimits(limits);
    const QStringList before = s.snapshot();
    const QString file = s.dir.filePath(QStringLiteral("VYAPP.s3db"));
    // The database runs with a write-ahead log: a rolled-back script grows -wal, not the file.
    QCOMPARE(s.db.journalMode(), QStringLiteral("wal"));
    const QString wal = file + QStringLiteral("-wal");
    // QFileInfo gives 0 for a -wal file that does not exist, so the sum also works before the log
    // is created.
    const qint64 sizeBefore = QFileInfo(file).size() + QFileInfo(wal).size();
    const QVariant maxPagesBefore
        = s.db.run(QStringLiteral("PRAGMA max_page_count")).rows.value(0).value(0);

    QElapsedTimer took;
    took.start();
    QVERIFY(!s.import.importPayload(payload));
    qInfo("stopped after %lld ms: %s", took.elapsed(), qPrintable(s.import.lastError()));

    QVERIFY2(s.import.lastError().contains(reason), qPrintable(s.import.lastError()));
    QCOMPARE(s.snapshot(), before);
    QCOMPARE(s.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Day"));
    QCOMPARE(s.dialogs.messages, QStringList{QStringLiteral("Language file not taken")});
    // The log holds each page with a frame header of its own: a little over the growth.
    const qint64 sizeAfter = QFileInfo(file).size() + QFileInfo(wal).size();
    // Example for a 1 MiB limit: 1048576 + 16384 + 65536 bytes may be added at most, leaving room
    // for the frame headers and a few pages already written.
    QVERIFY2(sizeAfter <= sizeBefore + growthBytes + growthBytes / 64 + 65536,
        qPrintable(QStringLiteral("%1 bytes before, %2 after").arg(sizeBefore).arg(sizeAfter)));
    // The limits were the script's only: the app's own statements have the old ones again.
    QCOMPARE(
        s.db.run(QStringLiteral("PRAGMA max_page_count")).rows.value(0).value(0), maxPagesBefore);
    // A 2 MiB bound value would be refused if the script's value-size limit (below 1.2 million
    // characters, as the hex row shows) were still set; only its length is stored.
    QVERIFY(s.db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT, VAR1) values (?, length(?))"),
        {QStringLiteral("2024-03-04 12:00:00"), QString(2 << 20, QLatin1Char('x'))}));
}

// Without a table, open fails and getSprache returns the key. The import creates the table, and
// the translator opens it without being asked.
void TstLanguageImport::firstLanguageFile()
{
    Store s(false);
    QVERIFY(!s.translator.open());
    QCOMPARE(s.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Tag"));

    QVERIFY(s.import.importPayload(QStringLiteral(
        R"(CREATE TABLE VYAPPLANG (GER STRING, ENG STRING, FRA STRING, SPA STRING, ITA STRING,)"
        R"( POL STRING);\r\nINSERT INTO VYAPPLANG (GER, ENG) VALUES ('Tag', 'Day');)")));

    QVERIFY(s.translator.isOpen());
    QCOMPARE(s.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Day"));
}

// No widgets are needed: the DialogRecorder collects the user messages instead of showing them.
QTEST_GUILESS_MAIN(TstLanguageImport)
#include "tst_languageimport.moc"

// getSprache: German stays German, new texts are collected once, translations come from the
// table held in memory, and the table is only used once it has been opened.
#include "base/log.h"
#include "i18n/translator.h"
#include "store/database.h"
#include "support/warnings.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test and each data row builds its own fixture in a fresh temporary directory, so rows
// inserted by one case never reach another. The members are built in declaration order, so db and
// log already exist when translator is constructed from them.
struct LangDb {
    QTemporaryDir dir;
    Database db;
    Log log;
    Translator translator{db, log};

    LangDb()
    {
        // QVERIFY records the failure and returns from the constructor only, so the test body
        // still runs against whatever state the fixture reached.
        QVERIFY(dir.isValid());
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
    }

    void createLang()
    {
        // There is one column per language code. The codes GER, ENG and FRA used in the test data
        // name these columns, while XYZ deliberately has none.
        QVERIFY(db.run(QStringLiteral("create table VYAPPLANG (GER STRING, ENG STRING, FRA STRING,"
                                      " SPA STRING, ITA STRING, POL STRING)")));
        // Only GER and ENG are filled, so every other language cell is NULL. The rows cover a
        // translated text, an empty ENG cell, a NULL ENG cell and an apostrophe.
        const QList<QVariantList> rows{
            {QStringLiteral("Tag"), QStringLiteral("Day")},
            {QStringLiteral("Woche"), QStringLiteral("")},
            {QStringLiteral("Monat"), QVariant()},
            {QStringLiteral("Mitarbeiter's"), QStringLiteral("Employee's")},
        };
        for (const QVariantList &r : rows)
            QVERIFY(db.run(QStringLiteral("insert into VYAPPLANG (GER, ENG) values (?, ?)"), r));
    }

    int rowCount()
    {
        const SqlResult r = db.run(QStringLiteral("select count(*) from VYAPPLANG"));
        // A failed query gives -1 instead of a count. That lets a missing table be told apart from
        // an empty one.
        return r.ok ? r.rows.first().value(0).toInt() : -1;
    }

    QList<QSqlRecord> rowsOf(const QString &ger)
    {
        // GER is matched exactly through a bound parameter, so texts with apostrophes need no
        // quoting.
        return db.run(QStringLiteral("select * from VYAPPLANG where GER = ?"), {ger}).rows;
    }
};

} // namespace

class TstTranslator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so any warning not expected by the case
    // fails it.
    void init() { failOnUnexpectedWarnings(); }
    void getSprache_data();
    void getSprache();
    void newTextCollectedOnce();
    void closedTableStaysGerman();
};

void TstTranslator::getSprache_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // This is true when getSprache is expected to add exactly one row to the table.
    QTest::addColumn<bool>("inserted");
    // This is true when the log is expected to hold the exact line "Error@getSprache".
    QTest::addColumn<bool>("errorLogged");

    const QString neu = QStringLiteral("Neuer Text");
    QTest::newRow("German, known text") << "GER"
                                        << "Tag"
                                        << "Tag" << false << false;
    QTest::newRow("German, new text inserts nothing") << "GER" << neu << neu << false << false;
    QTest::newRow("English translated") << "ENG"
                                        << "Tag"
                                        << "Day" << false << false;
    QTest::newRow("English, no row: inserted, German back") << "ENG" << neu << neu << true << false;
    QTest::newRow("English, empty cell") << "ENG"
                                         << "Woche"
                                         << "Woche" << false << false;
    QTest::newRow("English, NULL cell") << "ENG"
                                        << "Monat"
                                        << "Monat" << false << false;
    QTest::newRow("French, row without French") << "FRA"
                                                << "Tag"
                                                << "Tag" << false << false;
    // An empty text comes back empty and is never collected, even for a non-German language.
    QTest::newRow("empty text: no row") << "ENG"
                                        << ""
                                        << "" << false << false;
    // The lookup is case-sensitive. "tag" does not match the row "Tag", so it counts as new and is
    // inserted.
    QTest::newRow("compare is exact") << "ENG"
                                      << "tag"
                                      << "tag" << true << false;
    QTest::newRow("apostrophe, translated") << "ENG"
                                            << "Mitarbeiter's"
                                            << "Employee's" << false << false;
    QTest::newRow("apostrophe, collected") << "ENG"
                                           << "Chef's Büro"
                                           << "Chef's Büro" << true << false;
    // XYZ names no column. For a text that has a row, reading the missing column logs the error
    // and the German text comes back. For a new text (next row) it is collected without an error.
    QTest::newRow("code without column, row") << "XYZ"
                                              << "Tag"
                                              << "Tag" << false << true;
    QTest::newRow("code without column, collected") << "XYZ" << neu << neu << true << false;
}

void TstTranslator::getSprache()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, inserted);
    QFETCH(bool, errorLogged);

    LangDb f;
    f.createLang();
    // The language is set before open(), in the same order every test here uses.
    f.translator.setLanguage(language);
    QVERIFY(f.translator.open());
    const int before = f.rowCount();

    QCOMPARE(f.translator.getSprache(text), expected);

    // A lookup adds at most one row, and only in the cases marked as inserted.
    QCOMPARE(f.rowCount(), before + (inserted ? 1 : 0));
    if (inserted) {
        // The new row holds the German text only.
        const QList<QSqlRecord> rows = f.rowsOf(text);
        QCOMPARE(rows.size(), 1);
        // Only the language columns of the table are checked, so the XYZ rows are checked the same
        // way. The QVERIFY2 message names the column that is not NULL.
        for (const char *code : {"ENG", "FRA", "SPA", "ITA", "POL"})
            QVERIFY2(rows.first().value(QLatin1String(code)).isNull(), code);
    }
    QCOMPARE(f.log.lines().contains(QStringLiteral("Error@getSprache")), errorLogged);
}

void TstTranslator::newTextCollectedOnce()
{
    LangDb f;
    f.createLang();
    f.translator.setLanguage(QStringLiteral("ENG"));
    QVERIFY(f.translator.open());
    const QString text = QStringLiteral("Zeitkonten");

    QCOMPARE(f.translator.getSprache(text), text);
    // The second call adds nothing, because the translator keeps the texts it has collected in
    // memory.
    QCOMPARE(f.translator.getSprache(text), text);
    QCOMPARE(f.rowsOf(text).size(), 1);

    // Opened again (as after an import), the collected text is still known: no second row.
    QVERIFY(f.translator.reload());
    QCOMPARE(f.translator.getSprache(text), text);
    QCOMPARE(f.rowsOf(text).size(), 1);

    // A translation that arrived in the table shows once the table has been read again.
    QVERIFY(f.db.run(
        QStringLiteral("update VYAPPLANG set ENG = 'Time accounts' where GER = ?"), {text}));
    // Translations are served from memory, so the update to ENG is invisible until reload() reads
    // the table again.
    QVERIFY(f.translator.reload());
    QCOMPARE(f.translator.getSprache(text), QStringLiteral("Time accounts"));
    QVERIFY(f.log.lines().isEmpty());
}

void TstTranslator::closedTableStaysGerman()
{
    LangDb f;
    // createLang() is not called yet, so the table does not exist.
    f.translator.setLanguage(QStringLiteral("ENG"));

    // No table: nothing to open, nothing created.
    QVERIFY(!f.translator.open());
    QCOMPARE(f.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Tag"));
    // open() on a missing table fails without creating it.
    QVERIFY(!f.db.tableExists(QStringLiteral("VYAPPLANG")));

    // The table exists but is not open yet (start-up before the captions are translated):
    // German, and nothing is collected.
    f.createLang();
    const int before = f.rowCount();
    QCOMPARE(f.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Tag"));
    QCOMPARE(f.translator.getSprache(QStringLiteral("Neuer Text")), QStringLiteral("Neuer Text"));
    // Neither call above collected anything while the table was not open.
    QCOMPARE(f.rowCount(), before);

    QVERIFY(f.translator.open());
    QCOMPARE(f.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Day"));
    f.translator.close();
    // After close() the translator answers in German again. Across the whole open/close cycle the
    // row count stays the same.
    QCOMPARE(f.translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Tag"));
    QCOMPARE(f.rowCount(), before);
    QVERIFY(f.log.lines().isEmpty());
}

QTEST_GUILESS_MAIN(TstTranslator)
#include "tst_translator.moc"

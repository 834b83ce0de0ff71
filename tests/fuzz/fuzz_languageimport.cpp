// The language-file guard on any payload: the script runs against a database that also holds
// a waiting punch and master data, inside small limits. Whatever the script does, the other
// tables, the schema outside VYAPPLANG and the file's version stay exactly as they were; a
// script that fails leaves VYAPPLANG as it was; and the import ends within its time budget.
#include "base/dialogs.h"
#include "base/log.h"
#include "fuzzcheck.h"
#include "i18n/languageimport.h"
#include "i18n/translator.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

class SilentDialogs final : public Dialogs {
public:
    QCoro::Task<> showMessage(QString) override { co_return; }
    QCoro::Task<bool> confirm(QString) override { co_return false; }
};

constexpr std::chrono::milliseconds Budget{50};
// What the import may take beyond its budget: the rollback and opening the table again.
constexpr qint64 SlackMs = 1000;

QStringList rows(Database &db, const QString &sql)
{
    QStringList out;
    const SqlResult r = db.run(sql);
    FUZZ_CHECK(r.ok);
    for (const QSqlRecord &rec : r.rows) {
        QStringList cells;
        for (int i = 0; i < rec.count(); ++i)
            cells << rec.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

const QString Others = QStringLiteral(
    "select type, name, tbl_name, sql from sqlite_master where upper(tbl_name) <> 'VYAPPLANG' "
    "order by type, name"); // table names compare without case: "VyAPPLANG" is VYAPPLANG
const QString Lang = QStringLiteral("select * from VYAPPLANG");

struct World {
    int argc = 1;
    char arg0[5] = "fuzz";
    char *argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    Log log;
    SilentDialogs dialogs;
    Database db{QStringLiteral("fuzz")};
    Translator translator{db, log};
    QStringList others;
    QStringList punches;
    QStringList awg;
    QStringList lang;
    int version = 0;

    World()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("vyapp.debug=false"));
        FUZZ_CHECK(dir.isValid());
        FUZZ_CHECK(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        // Nothing here needs to survive a power cut: no sync, many more inputs a second.
        FUZZ_CHECK(db.run(QStringLiteral("pragma synchronous = off")).ok);
        for (const char *sql :
            {"create table VYAPPBUCH (LNR INTEGER PRIMARY KEY AUTOINCREMENT, ZEIT DATETIME)",
                "insert into VYAPPBUCH (ZEIT) values ('2024-12-09 08:15:00')",
                "create table VYAPPAWG (TEXT STRING, KURZ STRING, LNR Integer, TYP Integer)",
                "insert into VYAPPAWG values ('Urlaub', 'U', 1, 0)", "pragma user_version = 7"})
            FUZZ_CHECK(db.run(QString::fromLatin1(sql)).ok);
        resetLang();
        others = rows(db, Others);
        punches = rows(db, QStringLiteral("select * from VYAPPBUCH"));
        awg = rows(db, QStringLiteral("select * from VYAPPAWG"));
        version = db.userVersion().value_or(-1);
    }

    // The table every input starts from, so no input builds on what an earlier one left.
    void resetLang()
    {
        translator.close();
        FUZZ_CHECK(db.run(QStringLiteral("drop table if exists VYAPPLANG")).ok);
        FUZZ_CHECK(db.run(QStringLiteral("create table VYAPPLANG (GER TEXT, ENG TEXT)")).ok);
        FUZZ_CHECK(db.run(QStringLiteral("insert into VYAPPLANG values ('Ende', 'End')")).ok);
        translator.open();
        lang = rows(db, Lang);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World w;
    // A log of its own per input: the log keeps its lines, and a log that grew with every
    // input would look like a leak to the fuzzer and slow every run.
    Log log;
    LanguageImport import(w.db, w.translator, log, w.dialogs);
    ScriptLimits limits;
    limits.time = Budget;
    limits.maxValueBytes = 64 << 10;
    limits.maxGrowthBytes = 1 << 20;
    import.setLimits(limits);

    QElapsedTimer took;
    took.start();
    const bool ok = import.importPayload(Fuzz::utf8(data, size));
    FUZZ_CHECK(took.elapsed() <= Budget.count() + SlackMs);

    FUZZ_CHECK(rows(w.db, Others) == w.others);
    FUZZ_CHECK(rows(w.db, QStringLiteral("select * from VYAPPBUCH")) == w.punches);
    FUZZ_CHECK(rows(w.db, QStringLiteral("select * from VYAPPAWG")) == w.awg);
    FUZZ_CHECK(w.db.userVersion().value_or(-1) == w.version);
    FUZZ_CHECK(rows(w.db, QStringLiteral("select name from sqlite_temp_master")).isEmpty());
    if (!ok)
        FUZZ_CHECK(rows(w.db, Lang) == w.lang);
    else
        w.resetLang();
    return 0;
}

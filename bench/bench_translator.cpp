// getSprache in English: 10,000 lookups of 300 distinct texts, from the table held in memory
// against a table-existence check and a select per lookup.
#include "base/log.h"
#include "i18n/translator.h"
#include "store/database.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int DistinctTexts = 300;
constexpr int Lookups = 10000;

struct LangFixture {
    QTemporaryDir dir;
    Database db{QStringLiteral("bench-translator")};
    QStringList texts;

    LangFixture()
    {
        if (!db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))))
            return;
        db.run(QStringLiteral("create table VYAPPLANG (GER STRING, ENG STRING, FRA STRING,"
                              " SPA STRING, ITA STRING, POL STRING)"));
        Transaction tx(db);
        for (int i = 0; i < DistinctTexts; ++i) {
            texts << QStringLiteral("Buchungstext Nummer %1").arg(i);
            db.run(QStringLiteral("insert into VYAPPLANG (GER, ENG) values (?, ?)"),
                {texts.last(), QStringLiteral("Booking text number %1").arg(i)});
        }
        (void)tx.commit();
    }
};

// One lookup as a query per text: existence check, select with the text spliced in,
// an insert for a new text, the language column of the first row.
QString getSpracheByQuery(Database &db, const QString &slang, const QString &text)
{
    if (slang == QLatin1String("GER") || text.isEmpty()
        || !db.tableExists(QStringLiteral("VYAPPLANG")))
        return text;
    const SqlResult found
        = db.run(QStringLiteral("select * from VYAPPLANG where GER='") + text + QLatin1Char('\''));
    if (!found.ok)
        return text;
    if (found.rows.isEmpty()) {
        db.run(
            QStringLiteral("insert into VYAPPLANG (GER) values ('") + text + QStringLiteral("')"));
        return text;
    }
    const QString translated = found.rows.first().value(slang).toString();
    return translated.isEmpty() ? text : translated;
}

void setCounters(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * Lookups);
    // Seconds per lookup (shown as e.g. "1.2u" for 1.2 µs).
    state.counters["per_lookup"] = benchmark::Counter(double(state.iterations()) * Lookups,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_getSprache_Memory(benchmark::State &state)
{
    LangFixture f;
    Log log;
    Translator translator(f.db, log);
    translator.setLanguage(QStringLiteral("ENG"));
    if (!translator.open()) {
        state.SkipWithError("VYAPPLANG not readable");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < Lookups; ++i)
            benchmark::DoNotOptimize(translator.getSprache(f.texts.at(i % DistinctTexts)));
    }
    setCounters(state);
}

void BM_getSprache_PerQuery(benchmark::State &state)
{
    LangFixture f;
    const QString slang = QStringLiteral("ENG");
    for (auto _ : state) {
        for (int i = 0; i < Lookups; ++i)
            benchmark::DoNotOptimize(getSpracheByQuery(f.db, slang, f.texts.at(i % DistinctTexts)));
    }
    setCounters(state);
}

} // namespace

BENCHMARK(BM_getSprache_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_getSprache_PerQuery)->Unit(benchmark::kMillisecond);

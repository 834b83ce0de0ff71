#include "store/schema.h"

#include "base/log.h"
#include "store/database.h"

#include <optional>

namespace Schema {

QStringList createVyappBuch()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPBUCH"),
        QStringLiteral("(LNR INTEGER PRIMARY KEY AUTOINCREMENT,"),
        QStringLiteral("ZEIT DATETIME NOT NULL,"), QStringLiteral("ART INTEGER,"),
        QStringLiteral("STAT INTEGER,"), QStringLiteral("KOSTST INTEGER,"),
        QStringLiteral("LON FLOAT,"), QStringLiteral("LAT FLOAT,"), QStringLiteral("VAR1 INTEGER,"),
        QStringLiteral("VAR2 INTEGER,"), QStringLiteral("BSAVE INTEGER)")};
}

QStringList createVyappKonto()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPKONTO"),
        QStringLiteral("(KONTO STRING,"), QStringLiteral("TAG STRING,"),
        QStringLiteral("WOCHE STRING,"), QStringLiteral("ABRECH STRING,"),
        QStringLiteral("JAHR STRING,"), QStringLiteral("LNR INTEGER PRIMARY KEY);")};
}

QStringList createVyappAwg()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPAWG"), QStringLiteral("(TEXT STRING,"),
        QStringLiteral("KURZ STRING,"), QStringLiteral("LNR Integer,"),
        QStringLiteral("TYP Integer);")};
}

QStringList createVyappUrl()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPURL"), QStringLiteral("(TEXT STRING,"),
        QStringLiteral("JAHR STRING,"), QStringLiteral("LNR INTEGER PRIMARY KEY);")};
}

QStringList createVyappBuch2()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPBUCH2"),
        QStringLiteral("(ZEIT STRING,"), QStringLiteral("ART STRING,"),
        QStringLiteral("STAT STRING,"), QStringLiteral("KOSTST STRING,"),
        QStringLiteral("LNR INTEGER PRIMARY KEY)")};
}

namespace {

// Gives a table a new shape with its rows: renamed aside, made anew, filled, the old one dropped,
// all inside the step's transaction.
bool rebuild(Database &db, const QString &table, const QString &columns, const QString &names,
    QString *error)
{
    const QString aside = table + QStringLiteral("_OLD");
    for (const QString &sql : {QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, aside),
             QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns),
             QStringLiteral("INSERT INTO %1 (%3) SELECT %3 FROM %2").arg(table, aside, names),
             QStringLiteral("DROP TABLE %1").arg(aside)}) {
        const SqlResult r = db.run(sql);
        if (!r.ok) {
            *error = r.error;
            return false;
        }
    }
    return true;
}

} // namespace

const QList<Step> &steps()
{
    // Step 1 is the shape the presence checks above make: it only numbers the file.
    static const QList<Step> list{
        {1, QString(), [](Database &, const Transaction &, QString *) { return true; }},
        // Codes keep their leading zeros: "0815" stays "0815", not the number 815.
        {2, QStringLiteral("VYAPPAWG TEXT,KURZ"),
            [](Database &db, const Transaction &, QString *error) {
                return rebuild(db, QStringLiteral("VYAPPAWG"),
                    QStringLiteral("TEXT TEXT, KURZ TEXT, LNR Integer, TYP Integer"),
                    QStringLiteral("TEXT,KURZ,LNR,TYP"), error);
            }},
        // The journal's display texts come back as the server sent them ("0815", "1.50");
        // ZEIT keeps its numeric affinity, the period queries compare it.
        {3, QStringLiteral("VYAPPBUCH2 ART,STAT,KOSTST"),
            [](Database &db, const Transaction &, QString *error) {
                return rebuild(db, QStringLiteral("VYAPPBUCH2"),
                    QStringLiteral("ZEIT STRING, ART TEXT, STAT TEXT, KOSTST TEXT,"
                                   " LNR INTEGER PRIMARY KEY"),
                    QStringLiteral("ZEIT,ART,STAT,KOSTST,LNR"), error);
            }},
        // The accounts' values come back as the server sent them ("4.50", "1.000"), not
        // as the numbers 4.5 and 1.
        {4, QStringLiteral("VYAPPKONTO,VYAPPURL TEXT"),
            [](Database &db, const Transaction &, QString *error) {
                return rebuild(db, QStringLiteral("VYAPPKONTO"),
                           QStringLiteral("KONTO TEXT, TAG TEXT, WOCHE TEXT, ABRECH TEXT,"
                                          " JAHR TEXT, LNR INTEGER PRIMARY KEY"),
                           QStringLiteral("KONTO,TAG,WOCHE,ABRECH,JAHR,LNR"), error)
                    && rebuild(db, QStringLiteral("VYAPPURL"),
                        QStringLiteral("TEXT TEXT, JAHR TEXT, LNR INTEGER PRIMARY KEY"),
                        QStringLiteral("TEXT,JAHR,LNR"), error);
            }},
        // Every preview looks a reason and a cost centre up by kind and number. An index
        // changes nothing a user sees, so the step logs nothing.
        {5, QString(),
            [](Database &db, const Transaction &, QString *error) {
                const SqlResult r = db.run(QStringLiteral(
                    "CREATE INDEX if not exists VYAPPAWG_TYP_LNR on VYAPPAWG (TYP, LNR)"));
                if (!r.ok && error)
                    *error = r.error;
                return r.ok;
            }},
    };
    return list;
}

int latestVersion()
{
    return steps().last().version;
}

bool runSteps(Database &db, Log &log, const QList<Step> &list, QString *error, bool quiet)
{
    const std::optional<int> current = db.userVersion();
    if (!current) {
        if (error)
            *error = db.lastError();
        return false;
    }
    int version = *current;
    for (const Step &step : list) {
        if (step.version <= version)
            continue;
        QString why;
        Transaction transaction(db);
        bool ok = transaction.isActive();
        if (!ok)
            why = transaction.error();
        ok = ok && step.apply(db, transaction, &why);
        ok = ok && db.setUserVersion(transaction, step.version, &why);
        if (ok && !transaction.commit()) {
            why = transaction.error();
            ok = false;
        }
        if (!ok) {
            log.MemoAdd(QStringLiteral("error@CheckTables ") + step.name + QLatin1Char(' ') + why);
            if (error)
                *error = why;
            return false;
        }
        if (!step.name.isEmpty() && !quiet)
            log.MemoAdd(QStringLiteral("upgraded > ") + step.name);
        version = step.version;
    }
    return true;
}

bool checkTables(Database &db, Log &log, QString *error)
{
    auto run = [&](const QStringList &lines) {
        const SqlResult r = db.run(lines);
        if (!r.ok && error)
            *error = r.error;
        return r.ok;
    };

    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database not open");
        return false;
    }

    // A table that cannot be looked at (the file locked by another process) is not missing:
    // the check fails with the database's reason instead of creating anything.
    QString askError;
    auto has = [&](const QString &table) {
        const std::optional<bool> found = db.hasTable(table, &askError);
        if (!found && error)
            *error = askError;
        return found;
    };

    // The offline table: files from before BSAVE existed get the column, rows kept.
    const auto buch = has(QStringLiteral("VYAPPBUCH"));
    if (!buch)
        return false;
    // A new file gets every step too, without a word in the log: nothing was upgraded.
    const bool fresh = !*buch;
    if (!*buch) {
        if (!run(createVyappBuch()))
            return false;
    } else {
        const auto bsave
            = db.hasColumn(QStringLiteral("VYAPPBUCH"), QStringLiteral("BSAVE"), &askError);
        if (!bsave) {
            if (error)
                *error = askError;
            return false;
        }
        if (!*bsave) {
            if (!run({QStringLiteral("ALTER TABLE VYAPPBUCH ADD BSAVE INTEGER")}))
                return false;
            log.MemoAdd(QStringLiteral("added > VYAPPBUCH.BSAVE"));
        }
    }
    const auto konto = has(QStringLiteral("VYAPPKONTO"));
    if (!konto || (!*konto && !run(createVyappKonto())))
        return false;
    if (!run(createVyappAwg()))
        return false;
    const auto url = has(QStringLiteral("VYAPPURL"));
    if (!url || (!*url && !run(createVyappUrl())))
        return false;
    const auto buch2 = has(QStringLiteral("VYAPPBUCH2"));
    if (!buch2 || (!*buch2 && !run(createVyappBuch2())))
        return false;
    return runSteps(db, log, steps(), error, fresh);
}

} // namespace Schema

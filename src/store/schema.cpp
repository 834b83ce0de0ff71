#include "store/schema.h"

#include "base/log.h"
#include "store/database.h"

#include <optional>

namespace Schema {

QStringList createVyappBuch()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPBUCH"),
            QStringLiteral("(LNR INTEGER PRIMARY KEY AUTOINCREMENT,"),
            QStringLiteral("ZEIT DATETIME NOT NULL,"),
            QStringLiteral("ART INTEGER,"),
            QStringLiteral("STAT INTEGER,"),
            QStringLiteral("KOSTST INTEGER,"),
            QStringLiteral("LON FLOAT,"),
            QStringLiteral("LAT FLOAT,"),
            QStringLiteral("VAR1 INTEGER,"),
            QStringLiteral("VAR2 INTEGER,"),
            QStringLiteral("BSAVE INTEGER)")};
}

QStringList createVyappKonto()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPKONTO"),
            QStringLiteral("(KONTO STRING,"),
            QStringLiteral("TAG STRING,"),
            QStringLiteral("WOCHE STRING,"),
            QStringLiteral("ABRECH STRING,"),
            QStringLiteral("JAHR STRING,"),
            QStringLiteral("LNR INTEGER PRIMARY KEY);")};
}

QStringList createVyappAwg()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPAWG"),
            QStringLiteral("(TEXT STRING,"),
            QStringLiteral("KURZ STRING,"),
            QStringLiteral("LNR Integer,"),
            QStringLiteral("TYP Integer);")};
}

QStringList createVyappUrl()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPURL"),
            QStringLiteral("(TEXT STRING,"),
            QStringLiteral("JAHR STRING,"),
            QStringLiteral("LNR INTEGER PRIMARY KEY);")};
}

QStringList createVyappBuch2()
{
    return {QStringLiteral("CREATE TABLE if not exists VYAPPBUCH2"),
            QStringLiteral("(ZEIT STRING,"),
            QStringLiteral("ART STRING,"),
            QStringLiteral("STAT STRING,"),
            QStringLiteral("KOSTST STRING,"),
            QStringLiteral("LNR INTEGER PRIMARY KEY)")};
}

namespace {

// Gives every column of a table text affinity, rows kept: SQLite cannot change a column's
// type, so the table is built anew beside the old one, filled from it, and takes its name.
// STRING is numeric affinity in SQLite: a value like "4.50" came back as 4.5, "1.000" as 1.
bool rebuildAsText(Database &db, const QString &table, const QStringList &columns,
                   QString *error)
{
    const QString fresh = table + QStringLiteral("_TEXT");
    const QString names = columns.join(QLatin1String(", "));
    const QStringList statements{
            QStringLiteral("DROP TABLE IF EXISTS ") + fresh,
            QStringLiteral("CREATE TABLE ") + fresh + QStringLiteral(" (")
                    + columns.join(QLatin1String(" TEXT, "))
                    + QStringLiteral(" TEXT, LNR INTEGER PRIMARY KEY)"),
            QStringLiteral("INSERT INTO ") + fresh + QStringLiteral(" (") + names
                    + QStringLiteral(", LNR) SELECT ") + names + QStringLiteral(", LNR FROM ")
                    + table,
            QStringLiteral("DROP TABLE ") + table,
            QStringLiteral("ALTER TABLE ") + fresh + QStringLiteral(" RENAME TO ") + table,
    };
    for (const QString &statement : statements) {
        const SqlResult r = db.run(statement);
        if (!r.ok) {
            if (error)
                *error = table + QStringLiteral(" as text: ") + r.error;
            return false;
        }
    }
    return true;
}

} // namespace

const QList<Step> &steps()
{
    // Step 1 is the shape the presence checks above make: it only numbers the file.
    // Step 4: the time and vacation accounts keep their values as the server wrote them.
    static const QList<Step> list{
            {1, QString(), [](Database &, const Transaction &, QString *) { return true; }},
            {4, QString(),
             [](Database &db, const Transaction &, QString *error) {
                 return rebuildAsText(db, QStringLiteral("VYAPPKONTO"),
                                      {QStringLiteral("KONTO"), QStringLiteral("TAG"),
                                       QStringLiteral("WOCHE"), QStringLiteral("ABRECH"),
                                       QStringLiteral("JAHR")},
                                      error)
                         && rebuildAsText(db, QStringLiteral("VYAPPURL"),
                                          {QStringLiteral("TEXT"), QStringLiteral("JAHR")},
                                          error);
             }},
    };
    return list;
}

int latestVersion()
{
    return steps().last().version;
}

bool runSteps(Database &db, Log &log, const QList<Step> &list, QString *error)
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
        if (!step.name.isEmpty())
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
    if (!*buch) {
        if (!run(createVyappBuch()))
            return false;
    } else {
        const auto bsave = db.hasColumn(QStringLiteral("VYAPPBUCH"), QStringLiteral("BSAVE"), &askError);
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
    return runSteps(db, log, steps(), error);
}

} // namespace Schema

/*
 * Reads and rewrites the VYAPPAWG rows of one kind through Database::run and runMany. replaceKind
 * deletes that kind and inserts the given entries in list order, which entries() reads back by
 * rowid. find looks up one row by kind and number.
 */
#include "store/masterdatastore.h"

#include "store/database.h"

#include <QSqlRecord>

namespace MasterDataStore {

bool replaceKind(Database &db, const Transaction &transaction, int typ, const QList<Entry> &entries,
    QString *error)
{
    Q_UNUSED(transaction); // its presence is the point: this runs inside one
    // A failed delete leaves r failed, so the inserts are skipped and its reason reaches error
    // below.
    SqlResult r = db.run(QStringLiteral("delete from VYAPPAWG where TYP=?"), {typ});
    if (r.ok) {
        QList<QVariantList> rows;
        rows.reserve(entries.size());
        for (const Entry &e : entries)
            rows << QVariantList{e.text, e.kurz, e.lnr, typ};
        // runMany stops at the first failing row, and that failure becomes the result that decides
        // the return value.
        r = db.runMany(
            {QStringLiteral("Insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)")}, rows);
    }
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

std::optional<QList<Entry>> entries(Database &db, int typ, QString *error)
{
    // In the order the server sent them (the index on TYP, LNR would sort them by number).
    const SqlResult r = db.run(
        QStringLiteral("select TEXT,KURZ,LNR from VYAPPAWG where TYP=? order by rowid"), {typ});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    QList<Entry> out;
    out.reserve(r.rows.size());
    for (const QSqlRecord &row : r.rows)
        out << Entry{row.value(0).toString(), row.value(1).toString(), row.value(2).toInt()};
    return out;
}

std::optional<Entry> find(Database &db, int typ, int lnr)
{
    const SqlResult r
        = db.run(QStringLiteral("select TEXT,KURZ,LNR from VYAPPAWG where TYP=? and LNR=? limit 1"),
            {typ, lnr});
    // A failed query also has no rows, so find gives nothing both when the row is missing and when
    // the table could not be read.
    if (r.rows.isEmpty())
        return std::nullopt;
    const QSqlRecord &row = r.rows.first();
    return Entry{row.value(0).toString(), row.value(1).toString(), row.value(2).toInt()};
}

} // namespace MasterDataStore

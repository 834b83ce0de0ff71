#include "store/reportcache.h"

#include "store/database.h"

#include <QLocale>
#include <sqlite3.h>

namespace {

struct TableLayout {
    QString name;
    QStringList columns;
};

const TableLayout &layoutOf(ReportCache::Table table)
{
    static const TableLayout journal{QStringLiteral("VYAPPBUCH2"),
        {QStringLiteral("ZEIT"), QStringLiteral("ART"), QStringLiteral("STAT"),
            QStringLiteral("KOSTST")}};
    static const TableLayout accounts{QStringLiteral("VYAPPKONTO"),
        {QStringLiteral("KONTO"), QStringLiteral("TAG"), QStringLiteral("WOCHE"),
            QStringLiteral("ABRECH"), QStringLiteral("JAHR")}};
    static const TableLayout vacation{
        QStringLiteral("VYAPPURL"), {QStringLiteral("TEXT"), QStringLiteral("JAHR")}};
    switch (table) {
    case ReportCache::Table::Journal:
        break;
    case ReportCache::Table::TimeAccounts:
        return accounts;
    case ReportCache::Table::Vacation:
        return vacation;
    }
    return journal;
}

// "select ZEIT, ART, STAT, KOSTST from VYAPPBUCH2"
QString selectFrom(const TableLayout &layout)
{
    return QStringLiteral("select ") + layout.columns.join(QLatin1String(", "))
        + QStringLiteral(" from ") + layout.name;
}

// A value as the Qt driver would hand it over and QVariant::toString write it: integers and
// reals in their shortest form, text as stored.
QString columnText(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return QLocale::c().toString(
            sqlite3_column_double(statement, column), 'g', QLocale::FloatingPointShortest);
    case SQLITE_NULL:
        return {};
    default:
        break;
    }
    const auto *text = static_cast<const QChar *>(sqlite3_column_text16(statement, column));
    return QString(text, sqlite3_column_bytes16(statement, column) / 2);
}

// The rows of a select, every value bound, straight through SQLite's own API: a month of the
// journal is thousands of rows, and the Qt driver's per-row cost is several times SQLite's.
ReportCache::Rows selectRows(
    Database &db, const TableLayout &layout, const QString &select, const QStringList &values = {})
{
    ReportCache::Rows out;
    sqlite3 *handle = db.handle();
    if (!handle) {
        out.error = QStringLiteral("database not open");
        return out;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = select.toUtf8();
    const auto fail = [&out, handle, &statement] {
        out.error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(statement);
        return out;
    };
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr)
        != SQLITE_OK)
        return fail();
    for (int i = 0; i < values.size(); ++i) {
        const QString &value = values.at(i);
        sqlite3_bind_text16(
            statement, i + 1, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    }
    const int n = int(layout.columns.size());
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        ReportCache::Row row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(columnText(statement, c));
        out.rows.append(std::move(row));
    }
    if (step != SQLITE_DONE)
        return fail();
    sqlite3_finalize(statement);
    out.ok = true;
    return out;
}

// Inserts the rows with one statement prepared once, straight through SQLite's own API:
// the Qt driver's per-row cost is several times SQLite's, and a refresh writes thousands of
// rows. Every value is bound. Runs only inside the open transaction it is given.
SqlResult insertAll(
    const Transaction &, Database &db, const QString &insert, const QList<ReportCache::Row> &rows)
{
    SqlResult result;
    sqlite3 *handle = db.handle();
    if (!handle) {
        result.error = QStringLiteral("database not open");
        return result;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = insert.toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr)
        != SQLITE_OK) {
        result.error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(statement);
        return result;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReportCache::Row &row = rows.at(i);
        for (int c = 0; c < row.size(); ++c) {
            const QString &value = row.at(c);
            sqlite3_bind_text16(
                statement, c + 1, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(statement, int(row.size()) + 1, i); // the stamp row is LNR 0
        if (sqlite3_step(statement) != SQLITE_DONE) {
            result.error = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(statement);
            return result;
        }
        sqlite3_reset(statement);
        ++result.rowsAffected;
    }
    sqlite3_finalize(statement);
    result.ok = true;
    return result;
}

// The whole replacement; runs only inside the open transaction it is given.
SqlResult writeAll(const Transaction &transaction, Database &db, const TableLayout &layout,
    const ReportCache::Row &stampRow, const QList<ReportCache::Row> &records)
{
    const SqlResult r = db.run(QStringLiteral("delete from ") + layout.name);
    if (!r.ok)
        return r;
    QStringList marks(layout.columns.size() + 1, QStringLiteral("?"));
    const QString insert = QStringLiteral("insert into ") + layout.name + QStringLiteral(" (")
        + layout.columns.join(QLatin1String(", ")) + QStringLiteral(", LNR) values (")
        + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    QList<ReportCache::Row> rows;
    rows.reserve(records.size() + 1);
    rows.append(stampRow);
    rows.append(records);
    return insertAll(transaction, db, insert, rows);
}

} // namespace

QString ReportCache::tableName(Table table)
{
    return layoutOf(table).name;
}

QStringList ReportCache::columns(Table table)
{
    return layoutOf(table).columns;
}

bool ReportCache::replace(
    Table table, const Row &stampRow, const QList<Row> &records, QString *error)
{
    const TableLayout &layout = layoutOf(table);
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const qsizetype n = layout.columns.size();
    if (stampRow.size() != n)
        return fail(
            QStringLiteral("stamp row: %1 values for %2 columns").arg(stampRow.size()).arg(n));
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i).size() != n)
            return fail(QStringLiteral("record %1: %2 values for %3 columns")
                            .arg(i + 1)
                            .arg(records.at(i).size())
                            .arg(n));
    }

    Transaction transaction(m_db);
    if (!transaction.isActive())
        return fail(transaction.error());
    const SqlResult r = writeAll(transaction, m_db, layout, stampRow, records);
    if (!r.ok)
        return fail(r.error); // the guard rolls back: the old rows stay
    if (!transaction.commit())
        return fail(transaction.error());
    return true;
}

std::optional<ReportCache::Row> ReportCache::stampRow(Table table, QString *error)
{
    const TableLayout &layout = layoutOf(table);
    const Rows r = selectRows(m_db, layout, selectFrom(layout) + QStringLiteral(" where LNR=0"));
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    if (r.rows.isEmpty())
        return std::nullopt;
    return r.rows.first();
}

ReportCache::Rows ReportCache::records(Table table)
{
    const TableLayout &layout = layoutOf(table);
    return selectRows(
        m_db, layout, selectFrom(layout) + QStringLiteral(" where LNR>0 order by LNR"));
}

ReportCache::Rows ReportCache::allRows(Table table)
{
    const TableLayout &layout = layoutOf(table);
    return selectRows(m_db, layout, selectFrom(layout) + QStringLiteral(" order by LNR"));
}

std::optional<bool> ReportCache::exists(Table table, QString *error) const
{
    return m_db.hasTable(layoutOf(table).name, error);
}

ReportCache::Rows ReportCache::journalBetween(const QString &from, const QString &to)
{
    const TableLayout &layout = layoutOf(Table::Journal);
    return selectRows(m_db, layout,
        selectFrom(layout)
            + QStringLiteral(" where LNR>0 and ZEIT >= ? and ZEIT < ? order by ZEIT, LNR"),
        {from, to});
}

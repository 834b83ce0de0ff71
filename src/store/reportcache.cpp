#include "store/reportcache.h"

#include "store/database.h"
#include "store/tables.h"

#include <QLocale>
#include <sqlite3.h>

namespace {

struct TableLayout {
    QString name;
    QStringList columns;
};

const TableLayout &layoutOf(ReportCache::Table table)
{
    static const TableLayout journal{Tables::Buch2,
        {QStringLiteral("ZEIT"), QStringLiteral("ART"), QStringLiteral("STAT"),
            QStringLiteral("KOSTST")}};
    static const TableLayout accounts{Tables::Konto,
        {QStringLiteral("KONTO"), QStringLiteral("TAG"), QStringLiteral("WOCHE"),
            QStringLiteral("ABRECH"), QStringLiteral("JAHR")}};
    static const TableLayout vacation{
        Tables::Url, {QStringLiteral("TEXT"), QStringLiteral("JAHR")}};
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

// A statement on the connection's own SQLite handle, past the Qt driver, whose per-row cost is
// several times SQLite's: a refresh writes thousands of rows, a month of the journal reads
// them. Finalized when it goes; error() says why it could not be prepared or stepped.
class Statement {
public:
    Statement(Database &db, const QString &sql) : m_handle(db.handle())
    {
        if (!m_handle) {
            m_error = QStringLiteral("database not open");
            return;
        }
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr)
            != SQLITE_OK)
            failed();
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    [[nodiscard]] const QString &error() const { return m_error; }
    [[nodiscard]] sqlite3_stmt *get() const { return m_statement; }

    // Binds a value compared with a column of numeric affinity (ZEIT): digits go in as the
    // number they spell, which is what SQLite would compare anyway, without turning the text
    // into a number again for every row.
    void bindCompared(int index, const QString &value)
    {
        bool number = false;
        const qint64 n = value.size() <= 18 ? value.toLongLong(&number) : 0;
        if (number && QString::number(n) == value)
            sqlite3_bind_int64(m_statement, index, n);
        else
            bind(index, value);
    }
    // Binds a text to the placeholder `index` (from 1).
    void bind(int index, const QString &value)
    {
        sqlite3_bind_text16(
            m_statement, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE, or the failure, kept in error().
    int step()
    {
        const int result = sqlite3_step(m_statement);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            failed();
        return result;
    }

private:
    void failed() { m_error = QString::fromUtf8(sqlite3_errmsg(m_handle)); }

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
};

// The rows of a select, every value bound.
ReportCache::Rows selectRows(
    Database &db, const TableLayout &layout, const QString &select, const QStringList &values = {})
{
    ReportCache::Rows out;
    Statement statement(db, select);
    for (int i = 0; statement.ok() && i < values.size(); ++i)
        statement.bindCompared(i + 1, values.at(i));
    const int n = int(layout.columns.size());
    while (statement.ok() && statement.step() == SQLITE_ROW) {
        ReportCache::Row row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(columnText(statement.get(), c));
        out.rows.append(std::move(row));
    }
    out.ok = statement.ok();
    out.error = statement.error();
    return out;
}

// Inserts the rows with one statement prepared once. Every value is bound. Runs only inside
// the open transaction it is given.
SqlResult insertAll(
    const Transaction &, Database &db, const QString &insert, const QList<ReportCache::Row> &rows)
{
    SqlResult result;
    Statement statement(db, insert);
    for (qsizetype i = 0; statement.ok() && i < rows.size(); ++i) {
        const ReportCache::Row &row = rows.at(i);
        for (int c = 0; c < row.size(); ++c)
            statement.bind(c + 1, row.at(c));
        sqlite3_bind_int64(statement.get(), int(row.size()) + 1, i); // the stamp row is LNR 0
        if (statement.step() != SQLITE_DONE)
            break;
        sqlite3_reset(statement.get());
        ++result.rowsAffected;
    }
    result.ok = statement.ok();
    result.error = statement.error();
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

#include "store/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {
// Whether a statement may be kept prepared: one that reads or writes rows. Any other (create,
// drop, alter, a pragma) may change the tables, and a kept "select *" would go on with the
// columns it was prepared for.
bool changesNoSchema(const QString &text)
{
    const QStringView start = QStringView(text).trimmed().left(7);
    for (const auto word :
        {QLatin1StringView("select"), QLatin1StringView("insert"), QLatin1StringView("update"),
            QLatin1StringView("delete"), QLatin1StringView("replace")}) {
        if (start.startsWith(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// SQLite's own message ("no such table: VYAPPBUCH"), without the driver's addition.
QString errorText(const QSqlError &e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}
} // namespace

Database::Database(QString connectionName) : m_connectionName(std::move(connectionName))
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
}

Database::~Database()
{
    m_statements.clear(); // before the connection they belong to
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::open(const QString &filePath, bool uri)
{
    m_statements.clear();
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.close();
    m_filePath = filePath;
    m_journalMode.clear();
    m_walRefusal.clear();
    db.setDatabaseName(filePath);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (uri)
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    db.setConnectOptions(options);
    if (!db.open()) {
        m_lastError = errorText(db.lastError());
        return false;
    }
    m_lastError.clear();
    useWriteAheadLog();
    return true;
}

void Database::useWriteAheadLog()
{
    // SQLite answers the mode it took: "wal", or the old mode when it refused, mostly without
    // an error (no shared memory), or with "database is locked".
    const SqlResult mode = run(QStringLiteral("PRAGMA journal_mode=WAL"));
    m_journalMode = mode.rows.value(0).value(0).toString().toLower();
    if (!mode.ok) {
        m_walRefusal = mode.error;
        const SqlResult old = run(QStringLiteral("PRAGMA journal_mode"));
        m_journalMode = old.rows.value(0).value(0).toString().toLower();
    } else if (m_journalMode != QLatin1String("wal")) {
        m_walRefusal = QStringLiteral("SQLite kept journal mode %1").arg(m_journalMode);
    }
    // In either mode a commit returns once it is on the disk.
    const SqlResult sync = run(QStringLiteral("PRAGMA synchronous=FULL"));
    if (!sync.ok && m_walRefusal.isEmpty())
        m_walRefusal = sync.error;
    m_lastError.clear();
}

void Database::close()
{
    // The last connection's close writes the log back into the file and removes -wal and -shm.
    m_statements.clear();
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.close();
}

bool Database::isOpen() const
{
    return connection().isOpen();
}

bool Database::prepare(QSqlQuery &query, const QStringList &lines, SqlResult &result)
{
    if (!connection().isOpen()) {
        result.error = QStringLiteral("database not open");
    } else if (!query.prepare(lines.join(QLatin1Char('\n')))) {
        result.error = errorText(query.lastError());
    } else {
        return true;
    }
    m_lastError = result.error;
    return false;
}

SqlResult Database::run(const QStringList &lines, const QVariantList &values)
{
    SqlResult result;
    const QString text = lines.join(QLatin1Char('\n'));
    const QSqlDatabase db = connection();
    const bool keep = changesNoSchema(text);
    // A connection closed behind our back took the kept statements with it; a statement that
    // may change the tables makes them stale.
    if (!db.isOpen() || !keep)
        m_statements.clear();
    const auto found = m_statements.constFind(text);
    // The kept statement is taken when its last run had as many values: each of them is bound
    // again below, so nothing of that run is left in it. It is out of the cache while it runs.
    const bool kept = found != m_statements.cend() && found->boundValues().size() == values.size();
    QSqlQuery query = kept ? m_statements.take(text) : QSqlQuery(db);
    if (!kept) {
        m_statements.remove(text);
        query.setForwardOnly(true);
        if (!prepare(query, lines, result))
            return result;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec()) {
        result.error = errorText(query.lastError());
        m_lastError = result.error;
        return result; // not kept: a failed statement is prepared afresh next time
    }
    if (query.isSelect()) {
        while (query.next())
            result.rows.append(query.record());
    } else {
        result.rowsAffected = query.numRowsAffected();
        result.lastInsertId = query.lastInsertId();
    }
    // Reset: no read snapshot stays open, whether the statement is kept or not.
    query.finish();
    if (keep) {
        if (m_statements.size() >= MaxKeptStatements)
            m_statements.clear();
        m_statements.emplace(text, std::move(query));
    }
    result.ok = true;
    return result;
}

SqlResult Database::runMany(const QStringList &lines, const QList<QVariantList> &rows)
{
    SqlResult result;
    QSqlQuery query(connection());
    if (!prepare(query, lines, result))
        return result;
    for (const QVariantList &values : rows) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec()) {
            result.error = errorText(query.lastError());
            m_lastError = result.error;
            return result;
        }
        result.rowsAffected += query.numRowsAffected();
    }
    result.ok = true;
    return result;
}

std::optional<bool> Database::hasTable(const QString &table, QString *error) const
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database not open");
        return std::nullopt;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "select 1 from sqlite_master where type='table' and name=? collate nocase"))) {
        if (error)
            *error = errorText(query.lastError());
        return std::nullopt;
    }
    query.addBindValue(table);
    if (!query.exec()) {
        if (error)
            *error = errorText(query.lastError());
        return std::nullopt;
    }
    const bool found = query.next();
    if (!found && query.lastError().isValid()) {
        if (error)
            *error = errorText(query.lastError());
        return std::nullopt;
    }
    return found;
}

std::optional<bool> Database::hasColumn(
    const QString &table, const QString &column, QString *error) const
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database not open");
        return std::nullopt;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A pragma takes no bound table name; the name is quoted as an identifier instead.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    if (!query.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted))) {
        if (error)
            *error = errorText(query.lastError());
        return std::nullopt;
    }
    while (query.next()) {
        if (query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (query.lastError().isValid()) {
        if (error)
            *error = errorText(query.lastError());
        return std::nullopt;
    }
    return false;
}

SqlResult Database::tableRows(const QString &table, const QString &orderBy)
{
    auto quote = [](QString name) {
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\""))
            + QLatin1Char('"');
    };
    return run(QStringLiteral("select * from %1 order by %2").arg(quote(table), quote(orderBy)));
}

std::optional<int> Database::userVersion()
{
    const SqlResult r = run(QStringLiteral("PRAGMA user_version"));
    if (!r.ok || r.rows.isEmpty())
        return std::nullopt;
    return r.rows.first().value(0).toInt();
}

bool Database::setUserVersion(const Transaction &transaction, int version, QString *error)
{
    Q_UNUSED(transaction);
    // A pragma takes no bound value; the number is ours, never text from outside.
    const SqlResult r = run(QStringLiteral("PRAGMA user_version = %1").arg(version));
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

sqlite3 *Database::handle() const
{
    // What runs straight through the handle may change the tables.
    m_statements.clear();
    QSqlDatabase db = connection();
    if (!db.isOpen() || !db.driver())
        return nullptr;
    QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

Transaction::Transaction(Database &db, Lock lock) : m_db(db), m_lock(lock)
{
    QSqlDatabase c = db.connection();
    if (!c.isOpen()) {
        m_error = QStringLiteral("database not open");
        return;
    }
    if (lock == Lock::Deferred) {
        m_active = c.transaction();
        if (!m_active)
            m_error = c.lastError().text();
        return;
    }
    QSqlQuery begin(c);
    m_active = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!m_active)
        m_error = begin.lastError().databaseText();
}

Transaction::~Transaction()
{
    if (m_active)
        m_db.connection().rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    QSqlDatabase c = m_db.connection();
    if (!c.commit()) {
        m_error = m_lock == Lock::Immediate ? c.lastError().databaseText() : c.lastError().text();
        c.rollback();
        m_active = false;
        return false;
    }
    m_active = false;
    return true;
}

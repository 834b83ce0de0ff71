#include "store/scriptrunner.h"

#include "store/database.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <sqlite3.h>

namespace {

// What the script may do, judged statement by statement by SQLite's authorizer.
struct ScriptGuard {
    // Set by the statement being prepared: dropping an AUTOINCREMENT VYAPPLANG clears its
    // sqlite_sequence row, creating an index on it fills the index.
    bool dropsLang = false;
    bool indexesLang = false;
    QString refused; // the first action refused, for the log

    // The time budget of the whole script, checked by the progress handler.
    std::chrono::steady_clock::time_point deadline;
    bool outOfTime = false;

    // In WAL mode the script's pages land in the -wal file, which a rollback does not shrink:
    // its size is bounded too (the page limit bounds only the database itself).
    QString walPath;
    qint64 walLimit = -1; // bytes; -1: no log to watch
    int walChecks = 0;
    bool walFull = false;
};

// Called by SQLite every ProgressSteps virtual-machine steps; a non-zero result interrupts the
// statement that is running.
constexpr int ProgressSteps = 1000;

int checkDeadline(void *user)
{
    auto *guard = static_cast<ScriptGuard *>(user);
    if (std::chrono::steady_clock::now() >= guard->deadline) {
        guard->outOfTime = true;
        return 1;
    }
    // A look at the log's size every few calls: a stat costs more than a thousand steps.
    if (guard->walLimit >= 0 && ++guard->walChecks % 8 == 0
        && QFileInfo(guard->walPath).size() > guard->walLimit) {
        guard->walFull = true;
        return 1;
    }
    return 0;
}

// One number from a pragma of our own (the script itself may run none).
qint64 pragmaNumber(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Bounds what the script may make while it runs: the largest string or blob, and the size of
// the file (SQLite answers "database or disk is full" beyond it). The old limits come back
// when the object goes.
class SizeLimits {
public:
    SizeLimits(sqlite3 *db, const ScriptLimits &limits) : m_db(db)
    {
        m_oldLength = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits.maxValueBytes);
        m_oldMaxPages = pragmaNumber(db, "PRAGMA max_page_count");
        const qint64 pages = pragmaNumber(db, "PRAGMA page_count");
        const qint64 pageSize = pragmaNumber(db, "PRAGMA page_size");
        if (m_oldMaxPages > 0 && pages >= 0 && pageSize > 0) {
            const qint64 max = std::min(m_oldMaxPages, pages + limits.maxGrowthBytes / pageSize);
            setMaxPages(max);
        }
    }
    ~SizeLimits()
    {
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_oldLength);
        if (m_oldMaxPages > 0)
            setMaxPages(m_oldMaxPages);
    }
    SizeLimits(const SizeLimits &) = delete;
    SizeLimits &operator=(const SizeLimits &) = delete;

private:
    void setMaxPages(qint64 pages)
    {
        const QByteArray sql = "PRAGMA max_page_count = " + QByteArray::number(pages);
        (void)pragmaNumber(m_db, sql.constData());
    }

    sqlite3 *m_db;
    int m_oldLength = 0;
    qint64 m_oldMaxPages = -1;
};

bool named(const char *name, const char *wanted)
{
    return name && sqlite3_stricmp(name, wanted) == 0;
}

bool isLang(const char *table)
{
    return named(table, "VYAPPLANG");
}

bool isSchemaTable(const char *table)
{
    // Creating and dropping a table writes its catalogue row; SQLite itself refuses direct
    // writes to the catalogue.
    return named(table, "sqlite_master") || named(table, "sqlite_schema");
}

QString describe(int action, const char *a1, const char *a2)
{
    static const std::array<const char *, 34> words{"copy", "create index", "create table",
        "create temp index", "create temp table", "create temp trigger", "create temp view",
        "create trigger", "create view", "delete from", "drop index", "drop table",
        "drop temp index", "drop temp table", "drop temp trigger", "drop temp view", "drop trigger",
        "drop view", "insert into", "pragma", "read", "select", "transaction", "update", "attach",
        "detach", "alter table", "reindex", "analyze", "create virtual table", "drop virtual table",
        "function", "savepoint", "recursive"};
    QString text = action >= 0 && action < int(words.size()) ? QString::fromLatin1(words[action])
                                                             : QString::number(action);
    if (a1)
        text += QLatin1Char(' ') + QString::fromUtf8(a1);
    if (a2)
        text += QLatin1Char(' ') + QString::fromUtf8(a2);
    return text;
}

int authorize(
    void *user, int action, const char *a1, const char *a2, const char *dbName, const char *)
{
    auto *guard = static_cast<ScriptGuard *>(user);
    auto refuse = [&] {
        if (guard->refused.isEmpty())
            guard->refused = describe(action, a1, a2);
        return SQLITE_DENY;
    };
    if (dbName && !named(dbName, "main"))
        return refuse();

    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_SAVEPOINT: // nests inside our transaction, cannot end it
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return named(a2, "load_extension") ? refuse() : SQLITE_OK;
    case SQLITE_TRANSACTION:
        // The script runs inside our transaction: its own BEGIN and COMMIT become no-ops,
        // a ROLLBACK of its own is a failure of the script.
        return named(a1, "ROLLBACK") ? refuse() : SQLITE_IGNORE;
    case SQLITE_CREATE_TABLE:
        return isLang(a1) ? SQLITE_OK : refuse();
    case SQLITE_DROP_TABLE:
        if (!isLang(a1))
            return refuse();
        guard->dropsLang = true;
        return SQLITE_OK;
    case SQLITE_CREATE_INDEX:
        if (!isLang(a2))
            return refuse();
        guard->indexesLang = true;
        return SQLITE_OK;
    case SQLITE_DROP_INDEX:
        return isLang(a2) ? SQLITE_OK : refuse();
    case SQLITE_REINDEX:
        return guard->indexesLang ? SQLITE_OK : refuse();
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (isLang(a1) || isSchemaTable(a1))
            return SQLITE_OK;
        if (named(a1, "sqlite_sequence") && guard->dropsLang
            && (action == SQLITE_READ || action == SQLITE_DELETE))
            return SQLITE_OK;
        return refuse();
    default:
        return refuse();
    }
}

// Runs the script statement by statement inside one transaction under the guard and within
// the limits. On any failure everything the script did is rolled back.
bool runGuarded(sqlite3 *db, const QString &script, const ScriptLimits &limits, QString *error)
{
    if (!db) {
        *error = QStringLiteral("database not open");
        return false;
    }
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }

    ScriptGuard guard;
    guard.deadline = std::chrono::steady_clock::now() + limits.time;
    if (const char *file = sqlite3_db_filename(db, "main"); file && *file) {
        const QString walPath = QString::fromUtf8(file) + QStringLiteral("-wal");
        const QFileInfo wal(walPath);
        if (wal.exists()) {
            guard.walPath = walPath;
            guard.walLimit = wal.size() + limits.maxGrowthBytes;
        }
    }
    const SizeLimits sizeLimits(db, limits);
    sqlite3_progress_handler(db, ProgressSteps, checkDeadline, &guard);
    sqlite3_set_authorizer(db, authorize, &guard);
    const QByteArray utf8 = script.toUtf8();
    const char *tail = utf8.constData();
    bool ok = true;
    bool full = false;
    while (ok && *tail) {
        // Many short statements never reach the progress handler's step count.
        if (checkDeadline(&guard)) {
            *error = QStringLiteral("interrupted");
            ok = false;
            break;
        }
        guard.dropsLang = false;
        guard.indexesLang = false;
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &next) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            ok = false;
            break;
        }
        tail = next;
        if (!stmt)
            continue; // only blanks or a comment were left
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            full = (rc & 0xff) == SQLITE_FULL;
            ok = false;
        }
        sqlite3_finalize(stmt);
        // Also after each statement: many short ones never reach the progress handler.
        if (ok && guard.walLimit >= 0 && QFileInfo(guard.walPath).size() > guard.walLimit)
            guard.walFull = true;
        if (guard.walFull) {
            // The same outcome as the page limit: the script would make the database too big.
            *error = QString::fromUtf8(sqlite3_errstr(SQLITE_FULL));
            full = true;
            ok = false;
        }
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (!ok && !guard.refused.isEmpty())
        *error += QStringLiteral(" (") + guard.refused + QLatin1Char(')');
    if (!ok && guard.outOfTime)
        *error += QStringLiteral(" (longer than %1 ms)").arg(limits.time.count());
    if (!ok && full)
        *error += QStringLiteral(" (file would grow by more than %1 bytes)")
                      .arg(limits.maxGrowthBytes);

    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        ok = false;
    }
    if (!ok && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace

bool RunLanguageScript(
    Database &db, const QString &script, const ScriptLimits &limits, QString *error)
{
    return runGuarded(db.handle(), script, limits, error);
}

#include "store/scriptrunner.h"

#include "store/database.h"
#include "store/tables.h"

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
    return named(table, Tables::Lang.data());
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

// The guard for one script: its time budget and, in WAL mode, how far the -wal file may grow.
void startWatch(ScriptGuard &guard, sqlite3 *db, const ScriptLimits &limits)
{
    guard.deadline = std::chrono::steady_clock::now() + limits.time;
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return;
    const QString walPath = QString::fromUtf8(file) + QStringLiteral("-wal");
    const QFileInfo wal(walPath);
    if (wal.exists()) {
        guard.walPath = walPath;
        guard.walLimit = wal.size() + limits.maxGrowthBytes;
    }
}

// The authorizer and the progress handler watch every statement while the object lives.
class Watched {
public:
    Watched(sqlite3 *db, ScriptGuard &guard) : m_db(db)
    {
        sqlite3_progress_handler(db, ProgressSteps, checkDeadline, &guard);
        sqlite3_set_authorizer(db, authorize, &guard);
    }
    ~Watched()
    {
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;

private:
    sqlite3 *m_db;
};

// How one statement ended.
enum class Ran { Done, Failed, Full };

// Prepares the next statement at *tail and steps it to its end; *tail moves past it.
Ran runNext(sqlite3 *db, const char **tail, ScriptGuard &guard, QString *error)
{
    guard.dropsLang = false;
    guard.indexesLang = false;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, *tail, -1, &stmt, tail) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return Ran::Failed;
    }
    if (!stmt)
        return Ran::Done; // only blanks or a comment were left
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return (rc & 0xff) == SQLITE_FULL ? Ran::Full : Ran::Failed;
    return Ran::Done;
}

// Runs the statements one by one until the end or the first failure. Many short statements
// never reach the progress handler's step count: the time and the log's size are also looked
// at between statements.
Ran runStatements(sqlite3 *db, const QByteArray &utf8, ScriptGuard &guard, QString *error)
{
    const char *tail = utf8.constData();
    while (*tail) {
        if (checkDeadline(&guard)) {
            *error = QStringLiteral("interrupted");
            return Ran::Failed;
        }
        const Ran ran = runNext(db, &tail, guard, error);
        if (ran == Ran::Done && guard.walLimit >= 0
            && QFileInfo(guard.walPath).size() > guard.walLimit)
            guard.walFull = true;
        if (guard.walFull) {
            // The same outcome as the page limit: the script would make the database too big.
            *error = QString::fromUtf8(sqlite3_errstr(SQLITE_FULL));
            return Ran::Full;
        }
        if (ran != Ran::Done)
            return ran;
    }
    return Ran::Done;
}

// SQLite's reason, with what the guard knows: the refused action, the time, the size.
void explain(QString *error, const ScriptGuard &guard, const ScriptLimits &limits, Ran ran)
{
    if (!guard.refused.isEmpty())
        *error += QStringLiteral(" (") + guard.refused + QLatin1Char(')');
    if (guard.outOfTime)
        *error += QStringLiteral(" (longer than %1 ms)").arg(limits.time.count());
    if (ran == Ran::Full)
        *error += QStringLiteral(" (file would grow by more than %1 bytes)")
                      .arg(limits.maxGrowthBytes);
}

} // namespace

bool RunLanguageScript(
    Database &db, const QString &script, const ScriptLimits &limits, QString *error)
{
    sqlite3 *handle = db.handle();
    if (!handle) {
        *error = QStringLiteral("database not open");
        return false;
    }
    // Everything the script does is one transaction: rolled back on any failure.
    Transaction transaction(db, Transaction::Lock::Immediate);
    if (!transaction.isActive()) {
        *error = transaction.error();
        return false;
    }
    ScriptGuard guard;
    startWatch(guard, handle, limits);
    Ran ran = Ran::Done;
    {
        const SizeLimits sizeLimits(handle, limits);
        const Watched watched(handle, guard);
        ran = runStatements(handle, script.toUtf8(), guard, error);
    }
    if (ran != Ran::Done) {
        explain(error, guard, limits, ran);
        return false;
    }
    if (!transaction.commit()) {
        *error = transaction.error();
        return false;
    }
    return true;
}

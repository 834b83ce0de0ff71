#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct sqlite3;

// Outcome of one statement: success, SQLite's error text, and for a select its rows.
struct SqlResult {
    bool ok = false;
    QString error;
    QList<QSqlRecord> rows;
    int rowsAffected = 0;
    QVariant lastInsertId;

    explicit operator bool() const { return ok; }
};

// The one SQLite connection of the app (VYAPP.s3db in the working directory).
// Every statement goes through run(): its lines are joined by LF, every value is bound,
// and a failure comes back as a value, never as an exception. run() keeps the statements it
// prepared that read or write rows (at most MaxKeptStatements, by their text) and binds the
// next values to the kept one; a kept statement is always reset after its run, so it holds no
// read snapshot that would keep the write-ahead log from being checkpointed. The tables change
// only through this connection (a kept statement would not see another's new columns).
//
// The file runs with a write-ahead log (VYAPP.s3db-wal and VYAPP.s3db-shm beside it, part of
// the database while it is open) and synchronous=FULL: a commit is on the disk when it
// returns, at about one disk sync. Where SQLite refuses the log (a file system without shared
// memory, a file another program holds locked) the file stays in its old rollback-journal
// mode, walRefusal() says why, and the next open tries again. close() checkpoints the log
// into the file and removes both side files.
class Database {
public:
    explicit Database(QString connectionName = QStringLiteral("vyapp"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // How long a statement waits for a lock that another process holds before it fails with
    // "database is locked". Short: every wait freezes the window.
    static constexpr int BusyTimeoutMs = 1000;
    // Prepared statements kept for the next run of the same text; more are not kept.
    static constexpr int MaxKeptStatements = 32;

    // Closes the connection, points it at the file and opens it (creating the file), then
    // switches it to the write-ahead log. With uri set, filePath is an SQLite URI
    // ("file:...?vfs=..."). False only when the file cannot be opened at all.
    [[nodiscard]] bool open(const QString &filePath, bool uri = false);
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QString filePath() const { return m_filePath; }
    [[nodiscard]] QString lastError() const { return m_lastError; }
    // The journal mode the open file runs in, as SQLite reads it back ("wal", "delete").
    [[nodiscard]] QString journalMode() const { return m_journalMode; }
    // Why the file is not in WAL mode after open(); empty when it is.
    [[nodiscard]] QString walRefusal() const { return m_walRefusal; }
    [[nodiscard]] QSqlDatabase connection() const;

    // Runs one statement. Placeholders "?" are bound from values in order.
    SqlResult run(const QStringList &lines, const QVariantList &values = {});
    SqlResult run(const QString &statement, const QVariantList &values = {})
    {
        return run(QStringList{statement}, values);
    }

    // How many prepared statements run() keeps now.
    [[nodiscard]] int keptStatements() const { return int(m_statements.size()); }

    // Runs one statement once per row of values, prepared once. Stops at the first failure.
    SqlResult runMany(const QStringList &lines, const QList<QVariantList> &rows);

    // Does the table (the column) exist? Nothing when the database could not be asked (not
    // open, locked by another process: "database is locked"); error then says why. A table
    // that cannot be looked at is not a missing table.
    [[nodiscard]] std::optional<bool> hasTable(
        const QString &table, QString *error = nullptr) const;
    [[nodiscard]] std::optional<bool> hasColumn(
        const QString &table, const QString &column, QString *error = nullptr) const;
    // The same, with "could not ask" counted as "no".
    [[nodiscard]] bool tableExists(const QString &table) const
    {
        return hasTable(table).value_or(false);
    }
    [[nodiscard]] bool columnExists(const QString &table, const QString &column) const
    {
        return hasColumn(table, column).value_or(false);
    }
    // All rows of a table in the given order ("LNR", "GER"), as a table object presents them.
    SqlResult tableRows(const QString &table, const QString &orderBy);

    // PRAGMA user_version: the schema step the file has reached (0 for a file that never had
    // one). Nothing when it cannot be read.
    [[nodiscard]] std::optional<int> userVersion();
    // Sets it inside the caller's transaction, so a step and its number commit together.
    bool setUserVersion(
        const class Transaction &transaction, int version, QString *error = nullptr);

    // The raw handle of the SQLite driver, for running a whole script with sqlite3_exec.
    [[nodiscard]] sqlite3 *handle() const;

private:
    bool prepare(class QSqlQuery &query, const QStringList &lines, SqlResult &result);
    void useWriteAheadLog();

    QString m_connectionName;
    QString m_filePath;
    QString m_lastError;
    QString m_journalMode;
    QString m_walRefusal;
    // run()'s prepared statements by their text: only those that read or write rows. Emptied
    // when the connection closes, when a statement that may change the tables runs, and when
    // the raw handle is handed out.
    mutable QHash<QString, QSqlQuery> m_statements;
};

// Rolls back unless committed: statements that change several rows run inside one.
class Transaction {
public:
    // Deferred takes the write lock at the first write. Immediate takes it at the start, so
    // that a file another program holds fails before anything ran, with SQLite's own reason in
    // error(), not halfway through.
    enum class Lock { Deferred, Immediate };

    explicit Transaction(Database &db, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool commit();

private:
    Database &m_db;
    Lock m_lock;
    bool m_active = false;
    QString m_error;
};

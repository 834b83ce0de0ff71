#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

// The local copies of the server's reports: the booking journal (VYAPPBUCH2), the time
// accounts (VYAPPKONTO) and the vacation accounts (VYAPPURL). Each table holds a stamp row
// (LNR 0: when the copy was fetched) and the records of the last fetch (LNR 1, 2, ... in the
// order the server sent them).
//
// A refresh replaces a table as a whole, in one transaction with every value bound: after a
// failure the table holds its old rows and stamp, never half of a fetch. Table and column
// names come only from the fixed list below, never from outside.
class ReportCache {
public:
    enum class Table {
        Journal, // ZEIT, ART, STAT, KOSTST
        TimeAccounts, // KONTO, TAG, WOCHE, ABRECH, JAHR
        Vacation, // TEXT, JAHR
    };

    // One row's values in the order of columns(table), LNR left out.
    using Row = QStringList;

    struct Rows {
        bool ok = false;
        QString error;
        QList<Row> rows;
    };

    explicit ReportCache(Database &db) : m_db(db) { }

    [[nodiscard]] static QString tableName(Table table);
    [[nodiscard]] static QStringList columns(Table table);

    // Empties the table and writes the stamp row and the records. False, with the database's
    // message in error, when anything fails: the old rows stay.
    [[nodiscard]] bool replace(
        Table table, const Row &stampRow, const QList<Row> &records, QString *error = nullptr);

    // The stamp row; std::nullopt when there is none (never filled) or it cannot be read
    // (error says which).
    [[nodiscard]] std::optional<Row> stampRow(Table table, QString *error = nullptr);

    // All records (LNR > 0) in the order they were received.
    [[nodiscard]] Rows records(Table table);

    // The stamp row and the records together, by LNR: the table as a view shows it.
    [[nodiscard]] Rows allRows(Table table);

    // Whether the table is there at all; nothing when the database could not be asked
    // (error says why).
    [[nodiscard]] std::optional<bool> exists(Table table, QString *error = nullptr) const;

    // The journal's bookings with from <= ZEIT < to ("yyyymmddhhnn" bounds), by time and,
    // at the same time, in the order received.
    [[nodiscard]] Rows journalBetween(const QString &from, const QString &to);

private:
    Database &m_db;
};

#pragma once

#include <QList>
#include <QString>
#include <optional>

class Database;
class Transaction;

// VYAPPAWG: the master data of the pickers, one kind (TYP) at a time: 0 absence reasons,
// 1 cost centres, 2 projects, 3 work types.
namespace MasterDataStore {

struct Entry {
    QString text; // display name
    QString kurz; // short code
    int lnr = 0;
};

// Replaces the rows of one kind inside the caller's transaction. False, with the database's
// error, on the first failing statement; the caller's transaction then rolls back.
[[nodiscard]] bool replaceKind(Database &db, const Transaction &transaction, int typ,
    const QList<Entry> &entries, QString *error);

// The rows of one kind in the order the table returns them. Nothing, with the error, when
// they cannot be read.
[[nodiscard]] std::optional<QList<Entry>> entries(Database &db, int typ, QString *error = nullptr);

// The row of one kind and number, when there is one.
[[nodiscard]] std::optional<Entry> find(Database &db, int typ, int lnr);

} // namespace MasterDataStore

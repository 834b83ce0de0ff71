#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Database;
class Log;
class Transaction;

// The tables of VYAPP.s3db. They are created when missing and the offline table gets its
// BSAVE column at every start, so a file written by any earlier version of this client
// opens; nothing is ever dropped or emptied here. After that the numbered steps run, each in
// one transaction together with its number (PRAGMA user_version): a file runs every step it
// has not had yet, once.
namespace Schema {

QStringList createVyappBuch();
QStringList createVyappKonto();
QStringList createVyappAwg();
QStringList createVyappUrl();
QStringList createVyappBuch2();

// One upgrade of the file: it brings the file to `version`.
struct Step {
    int version = 0;
    QString name; // for the log
    std::function<bool(Database &, const Transaction &, QString *error)> apply;
};

// The steps of this client, in their order.
[[nodiscard]] const QList<Step> &steps();
// The version a file has once every step ran.
[[nodiscard]] int latestVersion();

// Creates or upgrades the five tables, in their order, then runs the steps. Stops at the
// first failure and returns false with the database's error text; a failed step leaves the
// file as it was before that step and is logged.
bool checkTables(Database &db, Log &log, QString *error);

// The steps part on its own, with the steps given (tests bring their own). Each step that runs
// is logged as "upgraded > name", unless quiet.
bool runSteps(Database &db, Log &log, const QList<Step> &steps, QString *error, bool quiet = false);

} // namespace Schema

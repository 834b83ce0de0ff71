#pragma once

#include <QString>
#include <chrono>

class Database;

// How much a language file may cost before it is stopped and rolled back: the wall time of
// the whole script, the largest string or blob it may make, and how much the database file
// may grow.
struct ScriptLimits {
    std::chrono::milliseconds time{3000};
    int maxValueBytes = 1 << 20;
    qint64 maxGrowthBytes = qint64(32) << 20;
};

// Runs a language file, an SQL script from the network, against the database that also holds
// the punches not yet sent. It runs statement by statement inside one transaction under
// SQLite's authorizer and may only read and change VYAPPLANG (create, drop, fill, index it);
// the script's own BEGIN and COMMIT are absorbed into that transaction. Anything else
// (another table, ATTACH, a pragma, a trigger, ROLLBACK), a failing statement, or a script
// past its limits rolls the whole script back. False, with SQLite's reason, then.
bool RunLanguageScript(
    Database &db, const QString &script, const ScriptLimits &limits, QString *error);

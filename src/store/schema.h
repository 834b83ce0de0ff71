#pragma once

#include <QString>
#include <QStringList>

class Database;
class Log;

// The tables of VYAPP.s3db. They are created when missing and the offline table is upgraded
// at every start; nothing is ever dropped or emptied here.
namespace Schema {

QStringList createVyappBuch();
QStringList createVyappKonto();
QStringList createVyappAwg();
QStringList createVyappUrl();
QStringList createVyappBuch2();

// Creates or upgrades the five tables, in their order. Stops at the first failing statement
// and returns false with the database's error text.
bool checkTables(Database &db, Log &log, QString *error);

} // namespace Schema

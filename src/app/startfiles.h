#pragma once

#include "app/appoptions.h"
#include "settings/appparams.h"

#include <QString>
#include <optional>

class Database;
class Log;
class Translator;

// The two files a start opens: the settings file VYAPP.INI in the documents folder and the
// database VYAPP.s3db in the working folder. Each call writes the log lines of its part of the
// start-up; the settings fields and the window take what was read themselves.
class StartFiles {
public:
    StartFiles(Log &log, Translator &translator, Database &db, AppOptions options);

    // VYAPP.INI read, with its path in the log; nothing when it cannot be read (the log says
    // so).
    [[nodiscard]] std::optional<AppParams> readSettings();
    // The database opened, its folder made when named on the command line and missing; then
    // the two report caches looked for. False only when the file cannot be opened at all.
    [[nodiscard]] bool openDatabase(QString *error);
    // The tables created or upgraded.
    [[nodiscard]] bool checkTables(QString *error);
    // Is the table of waiting punches there? When it is not, or cannot be looked at, the log
    // says so.
    [[nodiscard]] bool offlineTableThere();

    [[nodiscard]] QString settingsPath() const { return m_sINIP; }
    [[nodiscard]] QString databasePath() const { return databasePathFor(m_options); }
    // VYAPP.s3db in the working folder of the options (--workdir), else in the process's.
    [[nodiscard]] static QString databasePathFor(const AppOptions &options);

private:
    void noteMissingTable(const QString &text);

    Log &m_log;
    Translator &m_translator;
    Database &m_db;
    AppOptions m_options;
    QString m_sINIP;
};

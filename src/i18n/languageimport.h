#pragma once

#include "store/scriptrunner.h"

#include <QString>

class Database;
class Dialogs;
class Log;
class Translator;

// Takes a language file (the reply of getLangFile) into VYAPPLANG.
//
// The file is an SQL script from the network, run against the database that also holds the
// punches not yet sent. So it runs inside one transaction and may only read and change
// VYAPPLANG (create, drop, fill, index it); the script's own BEGIN and COMMIT are absorbed
// into that transaction. Anything else (another table, ATTACH, a pragma, a trigger, ROLLBACK)
// or a failing statement rolls the whole script back: the old translations stay, are opened
// again at once, the log gets one "Error@BtnSpracheClick" line with SQLite's message and the
// user a message box. A script that runs past its time, makes a huge value or grows the file
// beyond the limits is stopped and rolled back the same way, so no file can freeze the window
// or fill the disk.
class LanguageImport {
public:
    LanguageImport(Database &db, Translator &translator, Log &log, Dialogs &dialogs)
        : m_db(db), m_translator(translator), m_log(log), m_dialogs(dialogs)
    {
    }

    // Everything after a successful fetch: unescape, close the table, run the script, open
    // the table again. True when the script ran and was committed.
    bool importPayload(const QString &payload);

    // The reply as a script: escaped line breaks, "\d", tabs and carriage returns deleted,
    // escaped double quotes made plain, then the "\uXXXX" escapes of the JSON payload decoded.
    [[nodiscard]] static QString unescape(const QString &reply);

    [[nodiscard]] QString lastError() const { return m_lastError; }

    void setLimits(const ScriptLimits &limits) { m_limits = limits; }

private:
    Database &m_db;
    Translator &m_translator;
    Log &m_log;
    Dialogs &m_dialogs;
    QString m_lastError;
    ScriptLimits m_limits;
};

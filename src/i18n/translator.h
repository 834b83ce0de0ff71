#pragma once

#include <QHash>
#include <QString>

class Database;
class Log;

// getSprache: a German text into the language of this run.
//
// The table VYAPPLANG maps each German text (column GER) to one column per language code.
// While it is open, the column of the current language is held in memory: one load when it is
// opened, lookups from memory, and a German text seen for the first time is added to the
// database and to the memory at once, so the table gathers every text the client shows.
// Before it is opened (early start-up) and after it is closed, every text stays German.
class Translator {
public:
    Translator(Database &db, Log &log) : m_db(db), m_log(log) { }

    // The code is fixed for the run; changing it while the table is open reloads it.
    void setLanguage(const QString &code);
    [[nodiscard]] QString language() const { return m_slang; }

    [[nodiscard]] QString getSprache(const QString &text);

    // Loads VYAPPLANG. False, and closed, when the table does not exist or cannot be read
    // (the reason of the latter goes to the log).
    bool open();
    void close();
    // After the table's content changed underneath (a language file was imported).
    bool reload();
    [[nodiscard]] bool isOpen() const { return m_open; }

private:
    Database &m_db;
    Log &m_log;
    QString m_slang = QStringLiteral("GER");
    bool m_open = false;
    // False when the table has no column for the current code: texts with a row then fail
    // their lookup, texts without one are still collected.
    bool m_hasColumn = false;
    // GER -> translation in the current language (empty: none yet).
    QHash<QString, QString> m_rows;
};

#pragma once

#include <QString>

class Database;
class Log;

// getSprache: a German text into the language of this run. German returns at once.
class Translator
{
public:
    Translator(Database &db, Log &log) : m_db(db), m_log(log) { }

    void setLanguage(const QString &code) { m_slang = code; }
    [[nodiscard]] QString language() const { return m_slang; }

    [[nodiscard]] QString getSprache(const QString &text);

private:
    Database &m_db;
    Log &m_log;
    QString m_slang = QStringLiteral("GER");
};

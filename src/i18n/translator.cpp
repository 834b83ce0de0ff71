#include "i18n/translator.h"

#include "base/drawntext.h"
#include "base/log.h"
#include "store/database.h"
#include "store/tables.h"
#include "store/translationstore.h"

#include <QSqlRecord>

namespace {
const QString Table = Tables::Lang;
const QString German = QStringLiteral("GER");
} // namespace

void Translator::setLanguage(const QString &code)
{
    if (code == m_slang)
        return;
    m_slang = code;
    if (m_open)
        reload();
}

bool Translator::open()
{
    close();
    if (!m_db.tableExists(Table))
        return false;
    const SqlResult all = TranslationStore::readAll(m_db);
    if (!all.ok) {
        m_log.MemoAdd(QStringLiteral("Error@getSprache ") + all.error);
        return false;
    }
    // Column names compare without case in SQLite; QSqlRecord::indexOf does the same.
    // The first row of a German text wins, as a select of that text would return it.
    int germanColumn = -1;
    int languageColumn = -1;
    if (!all.rows.isEmpty()) {
        germanColumn = all.rows.first().indexOf(German);
        languageColumn = all.rows.first().indexOf(m_slang);
    } else {
        germanColumn = m_db.columnExists(Table, German) ? 0 : -1;
        languageColumn = m_db.columnExists(Table, m_slang) ? 0 : -1;
    }
    m_hasColumn = languageColumn >= 0 && germanColumn >= 0;
    m_rows.reserve(all.rows.size());
    if (germanColumn >= 0) {
        for (const QSqlRecord &row : all.rows) {
            const QString ger = row.value(germanColumn).toString();
            if (m_rows.contains(ger))
                continue;
            // Translations come from the language file: every caption, header and message
            // shows at most the bounded prefix of one.
            m_rows.insert(
                ger, m_hasColumn ? DrawPrefix(row.value(languageColumn).toString()) : QString());
        }
    }
    m_open = true;
    return true;
}

void Translator::close()
{
    m_open = false;
    m_hasColumn = false;
    m_rows.clear();
}

bool Translator::reload()
{
    return open();
}

QString Translator::getSprache(const QString &text)
{
    if (m_slang == German)
        return text;
    if (text.isEmpty() || !m_open)
        return text;

    const auto it = m_rows.constFind(text);
    if (it == m_rows.constEnd()) {
        // A text seen for the first time joins the table with its German text only.
        const SqlResult inserted = TranslationStore::addGerman(m_db, text);
        if (!inserted.ok) {
            m_log.MemoAdd(QStringLiteral("Error@getSprache"));
            return text;
        }
        m_rows.insert(text, QString());
        return text;
    }
    if (!m_hasColumn) {
        // A code without a column: the row is there but cannot be read in this language.
        m_log.MemoAdd(QStringLiteral("Error@getSprache"));
        return text;
    }
    return it->isEmpty() ? text : *it;
}

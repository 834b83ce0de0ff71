#include "i18n/languageimport.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "server/replyparsing.h"
#include "store/database.h"

QString LanguageImport::unescape(const QString &reply)
{
    QString s = reply;
    s.remove(QStringLiteral("\\n"), Qt::CaseInsensitive);
    s.remove(QStringLiteral("\\d"), Qt::CaseInsensitive);
    s.remove(QStringLiteral("\\t"), Qt::CaseSensitive);
    s.remove(QStringLiteral("\\r"), Qt::CaseSensitive);
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""), Qt::CaseSensitive);
    // The payload is JSON-escaped: without this every "é" would be stored as six characters.
    return UnescapeReply(s);
}

bool LanguageImport::importPayload(const QString &payload)
{
    const QString script = unescape(payload);
    m_translator.close();
    m_lastError.clear();
    const bool ok = RunLanguageScript(m_db, script, m_limits, &m_lastError);
    // After a failure the old table is back as it was; either way it is read again.
    m_translator.open();
    if (!ok) {
        m_log.MemoAdd(QStringLiteral("Error@BtnSpracheClick ") + m_lastError);
        (void)m_dialogs.showMessage(
            m_translator.getSprache(QStringLiteral("Sprachdatei konnte nicht übernommen werden")));
    }
    return ok;
}

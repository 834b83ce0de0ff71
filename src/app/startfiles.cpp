#include "app/startfiles.h"

#include "base/log.h"
#include "i18n/translator.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/tables.h"

#include <QDir>
#include <QStandardPaths>

StartFiles::StartFiles(Log &log, Translator &translator, Database &db, AppOptions options)
    : m_log(log), m_translator(translator), m_db(db), m_options(std::move(options))
{
}

QString StartFiles::databasePathFor(const AppOptions &options)
{
    const QString dir = options.workDir.isEmpty() ? QDir::currentPath() : options.workDir;
    return QDir(dir).filePath(QStringLiteral("VYAPP.s3db"));
}

std::optional<AppParams> StartFiles::readSettings()
{
    const QString docs = !m_options.documentsDir.isEmpty()
        ? m_options.documentsDir
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_sINIP = QDir(docs).filePath(QStringLiteral("VYAPP.INI"));
    m_log.debug(m_sINIP);
    m_log.appendWhole(QStringLiteral("IniPath> ") + m_sINIP);

    const auto read = AppParamsFile::read(m_sINIP, &AppParamsFile::randomKennung);
    if (read.ok)
        return read.params;
    m_log.appendWhole(m_translator.getSprache(QStringLiteral("Error: Kann Ini File nicht lesen")));
    return std::nullopt;
}

bool StartFiles::openDatabase(QString *error)
{
    // A working folder named on the command line is made when it is missing, like the
    // documents folder when the settings are saved.
    if (!m_options.workDir.isEmpty())
        QDir().mkpath(m_options.workDir);
    if (!m_db.open(databasePath())) {
        *error = m_db.lastError();
        return false;
    }
    // Without the write-ahead log the app still works, at four disk syncs a commit; the next
    // start tries again.
    if (!m_db.walRefusal().isEmpty())
        m_log.MemoAdd(QStringLiteral("WAL@getAppParams ") + m_db.walRefusal());
    // A locked file is not a file without tables: say why the tables could not be looked at.
    QString dbError;
    const auto konto = m_db.hasTable(Tables::Konto, &dbError);
    const auto url = konto ? m_db.hasTable(Tables::Url, &dbError) : std::nullopt;
    if (!konto || !url)
        m_log.MemoAdd(QStringLiteral("Error@getAppParams ") + dbError);
    if (konto && !*konto)
        noteMissingTable(QStringLiteral("Tabelle KONTEN nicht vorhanden:"));
    if (url && !*url)
        noteMissingTable(QStringLiteral("Tabelle Urlaub nicht vorhanden:"));
    return true;
}

bool StartFiles::checkTables(QString *error)
{
    if (Schema::checkTables(m_db, m_log, error))
        return true;
    m_log.debug(QStringLiteral("CheckTables: ") + *error);
    return false;
}

bool StartFiles::offlineTableThere()
{
    QString dbError;
    const auto buch = m_db.hasTable(Tables::Buch, &dbError);
    if (!buch)
        m_log.MemoAdd(QStringLiteral("Error@timstart ") + dbError);
    else if (!*buch)
        noteMissingTable(QStringLiteral("Tabelle BUCH nicht vorhanden:"));
    return buch.value_or(false);
}

void StartFiles::noteMissingTable(const QString &text)
{
    m_log.MemoAdd(m_translator.getSprache(text) + QLatin1Char(' ')
        + m_translator.getSprache(QStringLiteral("<Parameter sichern> aufrufen")));
}

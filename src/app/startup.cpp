#include "app/startup.h"

#include "app/services.h"
#include "base/clock.h"
#include "booking/bookingreset.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "settings/settingstab.h"
#include "store/schema.h"
#include "views/journaltab.h"
#include "views/reporttab.h"
#include "widgets/elidedlabel.h"

#include <QDir>
#include <QStandardPaths>

QString Startup::databasePathFor(const AppOptions &options)
{
    const QString dir = options.workDir.isEmpty() ? QDir::currentPath() : options.workDir;
    return QDir(dir).filePath(QStringLiteral("VYAPP.s3db"));
}

Startup::Result Startup::TimStart(const Parts &parts)
{
    Result result;
    m_s.log.debug(QStringLiteral("TimStart:getAppParams"));
    if (!getAppParams(parts, &result.error)) {
        result.ok = false;
        result.step = QStringLiteral("getAppParams");
        return result;
    }
    m_s.log.debug(QStringLiteral("TimStart:CheckTables"));
    if (!CheckTables(parts, &result.error)) {
        result.ok = false;
        result.step = QStringLiteral("CheckTables");
        return result;
    }
    m_s.log.debug(QStringLiteral("TimStart:SetCbo"));
    fillPickers(parts);
    // The journal's reference day is today, in week mode.
    parts.journalTab.startAt(m_s.clock.now().date());
    QString dbError;
    const auto buch = m_s.db.hasTable(QStringLiteral("VYAPPBUCH"), &dbError);
    if (!buch)
        m_s.log.MemoAdd(QStringLiteral("Error@timstart ") + dbError);
    else if (*buch) {
        // The booking-reset timer is hooked up once the stored punches are through.
        (void)sendStoredThenAttach(m_s.offline, &parts.reset);
        return result;
    } else {
        noteMissingTable(QStringLiteral("Tabelle BUCH nicht vorhanden:"));
    }
    parts.reset.attach();
    return result;
}

QCoro::Task<> Startup::sendStoredThenAttach(OfflineQueue &offline, QPointer<BookingReset> reset)
{
    co_await offline.SendOfflinePunches();
    // The window may have gone during the run, and the queue with it.
    if (reset)
        reset->attach();
}

void Startup::applyParams(const Parts &parts, const AppParams &params)
{
    parts.settingsTab.applyParams(params);
    parts.nameLabel.setFullText(params.name);
}

void Startup::databaseOpened(const Parts &parts)
{
    if (parts.layout == AppOptions::Layout::Desktop)
        parts.window.resize(450, parts.window.height());
    parts.vacationTab.setGridFont(parts.accountsTab.gridFont());
    parts.journalTab.setGridFont(parts.accountsTab.gridFont());
}

void Startup::fillPickers(const Parts &parts)
{
    parts.punchTab.FillAbsenceReasons();
    parts.punchTab.FillCostCentres();
    parts.projectTab.FillProjects();
    parts.projectTab.FillWorkTypes();
}

void Startup::noteMissingTable(const QString &text)
{
    m_s.log.MemoAdd(m_s.translator.getSprache(text) + QLatin1Char(' ')
        + m_s.translator.getSprache(QStringLiteral("<Parameter sichern> aufrufen")));
}

bool Startup::getAppParams(const Parts &parts, QString *error)
{
    const QString docs = !m_options.documentsDir.isEmpty()
        ? m_options.documentsDir
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_sINIP = QDir(docs).filePath(QStringLiteral("VYAPP.INI"));
    m_s.log.debug(m_sINIP);
    m_s.log.appendWhole(QStringLiteral("IniPath> ") + m_sINIP);

    const auto read = AppParamsFile::read(m_sINIP, &AppParamsFile::randomKennung);
    if (read.ok) {
        applyParams(parts, read.params);
        m_s.translator.setLanguage(read.params.sprache);
    } else {
        m_s.log.appendWhole(
            m_s.translator.getSprache(QStringLiteral("Error: Kann Ini File nicht lesen")));
    }

    // A working folder named on the command line is made when it is missing, like the
    // documents folder when the settings are saved.
    if (!m_options.workDir.isEmpty())
        QDir().mkpath(m_options.workDir);
    if (!m_s.db.open(databasePath())) {
        *error = m_s.db.lastError();
        return false;
    }
    // Without the write-ahead log the app still works, at four disk syncs a commit; the next
    // start tries again.
    if (!m_s.db.walRefusal().isEmpty())
        m_s.log.MemoAdd(QStringLiteral("WAL@getAppParams ") + m_s.db.walRefusal());
    databaseOpened(parts);
    // A locked file is not a file without tables: say why the tables could not be looked at.
    QString dbError;
    const auto konto = m_s.db.hasTable(QStringLiteral("VYAPPKONTO"), &dbError);
    const auto url = konto ? m_s.db.hasTable(QStringLiteral("VYAPPURL"), &dbError) : std::nullopt;
    if (!konto || !url)
        m_s.log.MemoAdd(QStringLiteral("Error@getAppParams ") + dbError);
    if (konto && !*konto)
        noteMissingTable(QStringLiteral("Tabelle KONTEN nicht vorhanden:"));
    if (url && !*url)
        noteMissingTable(QStringLiteral("Tabelle Urlaub nicht vorhanden:"));
    return true;
}

bool Startup::CheckTables(const Parts &parts, QString *error)
{
    if (!Schema::checkTables(m_s.db, m_s.log, error)) {
        m_s.log.debug(QStringLiteral("CheckTables: ") + *error);
        return false;
    }
    ApplyLanguage(parts.captions, m_s.translator);
    return true;
}

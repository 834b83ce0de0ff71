#include "settings/settingscontroller.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "booking/offlinequeue.h"
#include "i18n/languageimport.h"
#include "i18n/translator.h"
#include "server/replyparsing.h"
#include "server/serverlink.h"
#include "server/servertime.h"
#include "settings/appparams.h"
#include "settings/languagechoice.h"
#include "settings/settingstab.h"
#include "widgets/elidedlabel.h"
#include "widgets/waitindicator.h"

#include <QPointer>

namespace {
// How much of a refusing server's reply the log line about a failed name request keeps.
constexpr qsizetype FailureLogLength = 200;
} // namespace

SettingsController::SettingsController(
    const SettingsServices &services, SettingsTab &tab, ElidedLabel &nameLabel, QObject *parent)
    : QObject(parent), m_s(services), m_tab(tab), m_name(nameLabel)
{
    connect(&tab, &SettingsTab::saveParamsClicked, this, &SettingsController::BtnSaveParamsClick);
    connect(&tab, &SettingsTab::sendBuchClicked, this, &SettingsController::BtnGetTimeClick);
    connect(&tab, &SettingsTab::updateAwgClicked, this, &SettingsController::Btn_UpdateAWGClick);
    connect(&tab, &SettingsTab::projektClicked, this, &SettingsController::BtnGetProjClick);
    connect(&tab, &SettingsTab::spracheChanged, this, &SettingsController::CboSpracheChange);
    connect(&tab, &SettingsTab::spracheClicked, this, &SettingsController::BtnSpracheClick);
    // While the server is asked, the buttons that would ask it again wait too. The link
    // itself refuses a second request; this only shows it.
    connect(&services.link, &ServerLink::busyChanged, &tab,
        [&tab](bool busy) { tab.setServerButtonsEnabled(!busy); });
}

void SettingsController::saveAppParams()
{
    m_s.log.MemoAdd(QStringLiteral("saveAppParams"));
    QString error;
    if (!AppParamsFile::save(m_sINIP, m_tab.currentParams(m_name.fullText()), &error)) {
        // The old file stays as it was; the user must know the settings were not kept.
        m_s.log.debug(QStringLiteral("saveAppParams: ") + error);
        m_s.log.MemoAdd(QStringLiteral("Fehler @saveAppParams"));
        (void)m_s.dialogs.showMessage(m_s.translator.getSprache(
            QStringLiteral("Einstellungen konnten nicht gespeichert werden")));
    }
}

QCoro::Task<> SettingsController::BtnSaveParamsClick()
{
    const WaitShown wait(m_tab.waitFor(SettingsTab::Button::SaveParams));
    const QPointer<SettingsController> self(this);
    co_await getName();
    if (!self)
        co_return;
    saveAppParams();
    m_tab.release(SettingsTab::Button::SaveParams);
}

QCoro::Task<> SettingsController::getName()
{
    const QPointer<SettingsController> self(this);
    const ServerTime::NameResult r = co_await m_s.serverTime.getName();
    if (!self)
        co_return;
    switch (r.outcome) {
    case CallOutcome::Ok:
        m_name.setFullText(r.name);
        break;
    case CallOutcome::Offline:
        m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("kein Internet")));
        break;
    case CallOutcome::Busy:
    case CallOutcome::Gone:
        break;
    default:
        // A time-out or a refusal is no name: the label, and with it the saved name, keeps
        // the employee's name. The log says why, in one short line.
        m_s.log.MemoAdd(QStringLiteral("error@getName: ") + OneLine(r.failure, FailureLogLength));
        break;
    }
}

QCoro::Task<> SettingsController::BtnGetTimeClick()
{
    const WaitShown wait(m_tab.waitFor(SettingsTab::Button::SendBuch));
    const QPointer<SettingsController> self(this);
    // Asked twice, as always: the first answer says which clock answered, the second is shown.
    const bool phoneTime = (co_await m_s.serverTime.getServertime()).phoneTime;
    if (!self)
        co_return;
    const DayTime t = (co_await m_s.serverTime.getServertime()).time;
    if (!self)
        co_return;
    const QString text = t.format(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (phoneTime) {
        m_s.log.MemoAdd(QStringLiteral("PhoneTime: ") + text);
    } else {
        m_s.log.MemoAdd(QStringLiteral("ServerTime: ") + text);
        Q_EMIT serverTimeFetched();
        co_await m_s.offline.SendOfflinePunches();
        if (!self)
            co_return;
    }
    m_tab.release(SettingsTab::Button::SendBuch);
}

QCoro::Task<> SettingsController::BtnSpracheClick()
{
    const WaitShown wait(m_tab.waitFor(SettingsTab::Button::Sprache));
    const QPointer<SettingsController> self(this);
    m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("getlangFile")));
    const ServerLink::Result r
        = co_await m_s.link.call(QString::fromLatin1(ServerFunction::GetLangFile));
    if (!self)
        co_return;
    if (r.outcome == CallOutcome::Offline)
        m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("kein Internet")));
    if (!r.ok())
        co_return; // the log says why; the old translations stay
    LanguageImport(m_s.db, m_s.translator, m_s.log, m_s.dialogs).importPayload(r.reply);
}

void SettingsController::CboSpracheChange(int index)
{
    LanguageChoice::CboSpracheChange(m_sINIP, index, m_s.translator, m_s.dialogs, m_s.log);
}

QCoro::Task<> SettingsController::Btn_UpdateAWGClick()
{
    co_await download(
        {MasterData::AbsenceReasons, MasterData::CostCentres, false, SettingsTab::Button::Awg});
}

QCoro::Task<> SettingsController::BtnGetProjClick()
{
    co_await download(
        {MasterData::Projects, MasterData::WorkTypes, true, SettingsTab::Button::Projekt});
}

QCoro::Task<> SettingsController::download(Download d)
{
    const WaitShown wait(m_tab.waitFor(d.button));
    const QPointer<SettingsController> self(this);
    if (!m_s.link.IsOnline()) {
        const QString offline = QStringLiteral("kein Internet");
        m_s.log.MemoAdd(d.translateOffline ? m_s.translator.getSprache(offline) : offline);
    } else {
        // A kind that cannot be stored keeps its rows; the next kind is not fetched then.
        const MasterDataDownload::Outcome first = co_await fetchKind(d.first);
        if (!self)
            co_return;
        if (first != MasterDataDownload::Outcome::StoreFailed) {
            (void)co_await fetchKind(d.second);
            if (!self)
                co_return;
        }
        if (d.first == MasterData::AbsenceReasons)
            Q_EMIT bookingPickersChanged();
        else
            Q_EMIT projectListsChanged();
    }
    m_tab.release(d.button);
}

QCoro::Task<MasterDataDownload::Outcome> SettingsController::fetchKind(MasterData::Kind kind)
{
    const QPointer<SettingsController> self(this);
    const MasterDataDownload::Result r = co_await m_s.masterData.fetchAndStore(kind);
    if (r.gone || !self)
        co_return r.outcome;
    // One line a reply, however many records it left out.
    LogReplyCut(m_s.log, r.function, r.cut);
    if (r.outcome == MasterDataDownload::Outcome::StoreFailed) {
        const QString text = m_s.translator.getSprache(
            QStringLiteral("Stammdaten konnten nicht gespeichert werden"));
        m_s.log.MemoAdd(QStringLiteral("error@") + r.function + QLatin1Char(' ') + r.error);
        // The next kind waits until the box is closed.
        co_await m_s.dialogs.showMessage(text + QLatin1Char('\n') + r.error);
    }
    co_return r.outcome;
}

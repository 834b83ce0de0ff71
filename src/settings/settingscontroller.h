#pragma once

#include "server/masterdata.h"
#include "settings/settingstab.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class Database;
class Dialogs;
class Log;
class ElidedLabel;
class OfflineQueue;
class ServerLink;
class ServerTime;
class Translator;

// What the settings handlers work with; the composition root owns all of it.
struct SettingsServices {
    Log &log;
    Translator &translator;
    Dialogs &dialogs;
    Database &db;
    ServerLink &link;
    ServerTime &serverTime;
    MasterDataDownload &masterData;
    // The stored punches, sent after the server's time could be fetched; awaited before the
    // button is released.
    OfflineQueue &offline;
};

// The handlers behind the settings tab: saving (with the employee's name), the server time,
// the master-data downloads, the language file and the language choice. They word what the
// services report: log lines and, where the user must know, a message box.
class SettingsController : public QObject {
    Q_OBJECT
public:
    SettingsController(const SettingsServices &services, SettingsTab &tab, ElidedLabel &nameLabel,
        QObject *parent = nullptr);

    // Where VYAPP.INI lives; known once the start-up has read it.
    void setSettingsPath(const QString &path) { m_sINIP = path; }
    [[nodiscard]] QString settingsPath() const { return m_sINIP; }

public Q_SLOTS:
    QCoro::Task<> BtnSaveParamsClick();
    void saveAppParams();
    QCoro::Task<> getName();
    QCoro::Task<> BtnGetTimeClick();
    QCoro::Task<> BtnSpracheClick();
    void CboSpracheChange(int index);
    QCoro::Task<> Btn_UpdateAWGClick();
    QCoro::Task<> BtnGetProjClick();

Q_SIGNALS:
    // The master data of the first tab (absence reasons, cost centres) or of the project tab
    // (projects, work types) may have changed: the pickers are filled again.
    void bookingPickersChanged();
    void projectListsChanged();
    // The server's time was fetched: the stored punches may follow.
    void serverTimeFetched();

private:
    // One download flow for both buttons: unless offline, the first kind, then, unless it could
    // not be stored, the second; the pickers are reloaded either way and the button released.
    struct Download {
        MasterData::Kind first;
        MasterData::Kind second;
        bool translateOffline; // the cost-centre button logs "kein Internet" as it stands
        SettingsTab::Button button;
    };
    QCoro::Task<> download(Download d);
    QCoro::Task<MasterDataDownload::Outcome> fetchKind(MasterData::Kind kind);

    SettingsServices m_s;
    SettingsTab &m_tab;
    ElidedLabel &m_name;
    QString m_sINIP;
};

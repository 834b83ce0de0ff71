#pragma once

#include "app/appoptions.h"
#include "app/elidedlabel.h"
#include "app/log.h"
#include "booking/buchrec.h"
#include "i18n/translator.h"
#include "store/database.h"

#include <QDate>
#include <QWidget>

#include <memory>

class Clock;
class MasterDataDownload;
class PositionTracker;
class PunchSender;
class ServerLink;
class ServerTime;
class Dialogs;
class JournalTab;
class ProjectTab;
class PunchTab;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class ReportTab;
class SettingsTab;

// The one window: top bar, seven tabs, the log memo. It creates the services, hands them to
// the tabs, runs the start-up sequence and owns what spans tabs (the booking-reset timer).
class TabbedForm : public QWidget
{
    Q_OBJECT
public:
    TabbedForm(const AppOptions &options, Dialogs &dialogs, Clock &clock,
               QWidget *parent = nullptr);
    ~TabbedForm() override;

    // The window's creation handler; runs TimStart. Called once, right after construction.
    void FormCreate();

    void MemoAdd(const QString &text) { m_log.MemoAdd(text); }

    [[nodiscard]] Log &log() { return m_log; }
    [[nodiscard]] Database &database() { return m_db; }
    [[nodiscard]] Translator &translator() { return m_translator; }
    [[nodiscard]] ServerLink &serverLink() { return *m_link; }
    [[nodiscard]] PositionTracker &position() { return *m_position; }
    [[nodiscard]] QString settingsPath() const { return m_sINIP; }
    [[nodiscard]] QString databasePath() const;
    [[nodiscard]] AppOptions::Layout layoutKind() const { return m_layout; }
    [[nodiscard]] bool timerHandlerAttached() const { return m_timerAttached; }
    [[nodiscard]] QDate DatBuch() const { return m_DatBuch; }

    QTabWidget *TC1 = nullptr;
    ElidedLabel *LblName = nullptr;
    QToolButton *BtnEnde = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QTimer *Timer1 = nullptr;

    // The pending punches of the first tab, the project tab and the correction.
    Buchrec aktBuch;
    Buchrec aktBuchPR;
    Buchrec mBuch;

    PunchTab *punchTab = nullptr;
    ProjectTab *projectTab = nullptr;
    JournalTab *journalTab = nullptr;
    ReportTab *vacationTab = nullptr;
    ReportTab *accountsTab = nullptr;
    ReportTab *workflowTab = nullptr;
    SettingsTab *settingsTab = nullptr;

public Q_SLOTS:
    void BtnEndeClick();
    void BtnSaveParamsClick();
    void saveAppParams();
    void CboSpracheChange(int index);
    void BtnSpracheClick();
    // Routines of the rooms that come later; each is called at its place in the start-up.
    void ApplyLanguage();
    void FillAbsenceReasons();
    void FillCostCentres();
    void FillProjects();
    void FillWorkTypes();
    void SendOfflinePunches();
    void Timer1Timer();
    void getName();
    void BtnGetTimeClick();
    void Btn_UpdateAWGClick();
    void BtnGetProjClick();

private:
    void buildUi();
    void applyLayout();
    void TimStart();
    [[nodiscard]] bool getAppParams();
    [[nodiscard]] bool CheckTables();
    void tabBarClicked(int index);

    AppOptions m_options;
    AppOptions::Layout m_layout = AppOptions::Layout::Desktop;
    Dialogs &m_dialogs;
    Clock &m_clock;
    Log m_log;
    Database m_db;
    Translator m_translator;
    std::unique_ptr<ServerLink> m_link;
    std::unique_ptr<ServerTime> m_serverTime;
    std::unique_ptr<PunchSender> m_sender;
    std::unique_ptr<PositionTracker> m_position;
    std::unique_ptr<MasterDataDownload> m_masterData;

    QString m_sINIP;
    QDate m_DatBuch;
    bool m_timerAttached = false;
    int m_FFrameTake = 0;
    QString m_FPermissionCamera;
    QFrame *RectTop = nullptr;
    QLabel *imgcamera = nullptr;
    QSplitter *Splitter1 = nullptr;
};

#pragma once

#include "app/appoptions.h"
#include "app/services.h"
#include "booking/buchrec.h"

#include <QDate>
#include <QWidget>
#include <memory>

class AccountsTab;
class AppServices;
class BookingReset;
class Clock;
class CorrectionPanel;
class Database;
class Dialogs;
class ElidedLabel;
class JournalTab;
class Log;
class PositionTracker;
class ProjectTab;
class PunchTab;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class Scanner;
class ServerLink;
class SettingsController;
class SettingsTab;
class Translator;
class VacationTab;
class WorkflowTab;

// The one window: the top bar, the seven tabs and the log memo. It builds the frame, hands
// each tab the services it uses and connects them; the start-up sequence, the settings
// handlers and the booking reset live in their own classes.
class TabbedForm : public QWidget {
    Q_OBJECT
public:
    TabbedForm(const AppOptions &options, AppServices &services, QWidget *parent = nullptr);
    // A window with services of its own.
    TabbedForm(
        const AppOptions &options, Dialogs &dialogs, Clock &clock, QWidget *parent = nullptr);
    ~TabbedForm() override;

    // The window's creation handler; runs TimStart. Called once, right after construction.
    void FormCreate();

    void MemoAdd(const QString &text) { m_s.log.MemoAdd(text); }

    [[nodiscard]] AppServices &services() { return m_s; }
    [[nodiscard]] Log &log() { return m_s.log; }
    [[nodiscard]] Database &database() { return m_s.db; }
    [[nodiscard]] Translator &translator() { return m_s.translator; }
    [[nodiscard]] ServerLink &serverLink() { return m_s.link; }
    [[nodiscard]] PositionTracker &position() { return m_s.position; }
    [[nodiscard]] QString settingsPath() const;
    [[nodiscard]] QString databasePath() const;
    [[nodiscard]] AppOptions::Layout layoutKind() const { return m_layout; }
    [[nodiscard]] bool timerHandlerAttached() const;
    [[nodiscard]] QDate DatBuch() const;
    [[nodiscard]] Scanner *scanner() const { return m_scanner.get(); }

    QTabWidget *TC1 = nullptr;
    ElidedLabel *LblName = nullptr;
    class QPushButton *LblOffline = nullptr;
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
    CorrectionPanel *correctionPanel = nullptr;
    VacationTab *vacationTab = nullptr;
    AccountsTab *accountsTab = nullptr;
    WorkflowTab *workflowTab = nullptr;
    SettingsTab *settingsTab = nullptr;
    SettingsController *settings = nullptr;

public Q_SLOTS:
    void BtnEndeClick();
    void ApplyLanguage();
    void FillAbsenceReasons();
    void FillCostCentres();
    void FillProjects();
    void FillWorkTypes();
    QCoro::Task<OfflineQueue::Summary> SendOfflinePunches();
    void Timer1Timer();
    QCoro::Task<> Btn_UpdateAWGClick();
    // The number of waiting punches in the top bar, hidden at 0.
    void showWaitingCount();
    // The punches waiting offline, listed in the journal's grid.
    void ShowOfflinePunches();

private:
    void init();
    void buildUi();
    QWidget *buildTabs(QWidget *parent);
    void connectParts();
    void TimStart();
    void tabBarClicked(int index);

    std::unique_ptr<AppServices> m_ownServices;
    AppServices &m_s;
    AppOptions m_options;
    AppOptions::Layout m_layout = AppOptions::Layout::Desktop;
    std::unique_ptr<BookingReset> m_reset;
    std::unique_ptr<class Startup> m_startup;
    std::unique_ptr<Scanner> m_scanner;
    QFrame *RectTop = nullptr;
    QSplitter *Splitter1 = nullptr;
};

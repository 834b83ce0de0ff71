#pragma once

#include "app/appoptions.h"
#include "app/services.h"

#include <QWidget>
#include <memory>

class AccountsTab;
class AppServices;
class BookingReset;
class CorrectionPanel;
class ElidedLabel;
class JournalTab;
class Log;
class ProjectTab;
class PunchTab;
class QPushButton;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class ScanFront;
class SettingsController;
class SettingsTab;
class TopBar;
class VacationTab;
class WorkflowTab;
struct TranslatedParts;

// The one window: the top bar, the seven tabs and the log memo. It builds the frame, hands
// each tab the services it uses and connects them; the start-up sequence, the settings
// handlers and the booking reset live in their own classes.
class TabbedForm : public QWidget {
    Q_OBJECT
public:
    // The services are the caller's and outlive the window.
    TabbedForm(const AppOptions &options, AppServices &services, QWidget *parent = nullptr);
    ~TabbedForm() override;

    // The window's creation handler; runs TimStart. Called once, right after construction.
    void FormCreate();

    [[nodiscard]] AppServices &services() { return m_s; }
    [[nodiscard]] Log &log() { return m_s.log; }
    // The settings file the start-up read (VYAPP.INI in the documents folder).
    [[nodiscard]] QString settingsPath() const;
    // Whether the start-up has hooked Timer1Timer to the booking-reset timer.
    [[nodiscard]] bool timerHandlerAttached() const;
    [[nodiscard]] ScanFront *scanner() const { return m_scanner.get(); }

Q_SIGNALS:
    // The end button was tapped or the window closed: the end sequence runs (see EndSequence).
    void endRequested();

public Q_SLOTS:
    void BtnEndeClick();
    void ApplyLanguage();
    // The booking-reset timer's handler: both booking areas back to idle.
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void init();
    void buildUi();
    QWidget *buildTabs(QWidget *parent);
    void connectParts();
    void TimStart();
    // TimStart's steps that the window's parts own.
    [[nodiscard]] bool getAppParams(QString *error);
    [[nodiscard]] bool CheckTables(QString *error);
    void fillBookingPickers();
    void fillProjectLists();
    void tabBarClicked(int index);
    [[nodiscard]] TranslatedParts captions() const;
    // The number of waiting punches in the top bar, hidden at 0.
    void showWaitingCount();

    AppServices &m_s;
    AppOptions m_options;
    AppOptions::Layout m_layout = AppOptions::Layout::Desktop;
    BookingReset *m_reset = nullptr;
    std::unique_ptr<class StartFiles> m_files;
    std::unique_ptr<ScanFront> m_scanner;

    TopBar *RectTop = nullptr;
    QTabWidget *TC1 = nullptr;
    ElidedLabel *LblName = nullptr;
    QPushButton *LblOffline = nullptr;
    QToolButton *BtnEnde = nullptr;
    QSplitter *Splitter1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QTimer *Timer1 = nullptr;

    PunchTab *punchTab = nullptr;
    ProjectTab *projectTab = nullptr;
    JournalTab *journalTab = nullptr;
    CorrectionPanel *correctionPanel = nullptr;
    VacationTab *vacationTab = nullptr;
    AccountsTab *accountsTab = nullptr;
    WorkflowTab *workflowTab = nullptr;
    SettingsTab *settingsTab = nullptr;
    SettingsController *settings = nullptr;
};

/*
 * Builds the one window and runs its start-up. The constructor's init picks the layout, creates
 * the booking reset and the start files, builds the top bar and the seven tabs and the log memo in
 * a splitter, then wires the signals. FormCreate, called once after construction, creates the
 * scanner, shows the idle states and runs TimStart. TimStart hands Startup::TimStart lambdas over
 * this window's own methods as its steps. The services in m_s are shared by every tab and outlive
 * the window. The top bar's waiting count is read again when the queue changes, when a send run
 * ends and when the journal tab is tapped.
 */
#include "app/tabbedform.h"

#include "app/applylanguage.h"
#include "app/layouts.h"
#include "app/services.h"
#include "app/startfiles.h"
#include "app/startup.h"
#include "base/clock.h"
#include "base/dialogs.h"
#include "booking/bookingreset.h"
#include "booking/correctionpanel.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "scan/cameraview.h"
#include "scan/scanfront.h"
#include "settings/settingscontroller.h"
#include "settings/settingstab.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/bookingarea.h"
#include "widgets/elidedlabel.h"
#include "widgets/icons.h"
#include "widgets/logmemo.h"
#include "widgets/tabpage.h"
#include "widgets/topbar.h"
#include "widgets/waitindicator.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TabbedForm::TabbedForm(const AppOptions &options, AppServices &services, QWidget *parent)
    : QWidget(parent), m_s(services), m_options(options)
{
    init();
}

TabbedForm::~TabbedForm()
{
    // The scanner waits for its decode; the tabs go before the services they were handed.
    m_scanner.reset();
    // Deleting the tab control deletes its pages, which addTab reparented to it. The pages and the
    // settings controller go here, in the destructor's body, before the QWidget base deletes the
    // remaining children.
    delete TC1;
    delete settings;
}

void TabbedForm::init()
{
    // Before any control exists: a control that shows a wait reports it as busy.
    WaitIndicator::installAccessibility();
    setObjectName(QStringLiteral("TabbedForm"));
    // m_layout is read again by getAppParams, which sets the width only in the Desktop layout.
    m_layout = Layouts::choose(m_options.layout);
    // The booking reset and its timer must exist before buildUi: the punch tab is handed *Timer1
    // and the project tab *m_reset.
    m_reset = new BookingReset(m_s.position, this);
    m_files = std::make_unique<StartFiles>(m_s.log, m_s.translator, m_s.db, m_options);
    Timer1 = &m_reset->timer();
    buildUi();
    connectParts();
    // Runs last, because it needs TC1, BtnEnde and Splitter1, which only buildUi creates.
    Layouts::apply(m_layout, {this, TC1, BtnEnde, Splitter1});
}

bool TabbedForm::timerHandlerAttached() const
{
    return m_reset->isAttached();
}

void TabbedForm::buildUi()
{
    setWindowTitle(QStringLiteral("VY.app"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF5F5F5));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    RectTop = new TopBar(this);
    // These are aliases to the top bar's own controls; the top bar keeps ownership.
    LblName = RectTop->LblName;
    LblOffline = RectTop->LblOffline;
    BtnEnde = RectTop->BtnEnde;
    layout->addWidget(RectTop);

    // The tab control and the log memo, with the splitter between them.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(17);
    // Neither the tabs nor the memo can be dragged down to zero height.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(buildTabs(Splitter1));
    Memo1 = new LogMemo(Splitter1);
    Splitter1->addWidget(Memo1);
    // When the window grows, the tab area takes the extra height and the memo keeps its size.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    layout->addWidget(Splitter1, 1);
}

QWidget *TabbedForm::buildTabs(QWidget *parent)
{
    auto *tabHolder = new QWidget(parent);
    auto *tabLayout = new QVBoxLayout(tabHolder);
    tabLayout->setContentsMargins(10, 0, 10, 0);
    TC1 = new QTabWidget(tabHolder);
    TC1->setObjectName(QStringLiteral("TC1"));
    TC1->setTabPosition(QTabWidget::South);
    TC1->setDocumentMode(true);
    tabLayout->addWidget(TC1);

    // The punch tab gets the booking-reset timer itself, as Timer1 was set from m_reset in init.
    punchTab = new PunchTab({m_s.db, m_s.translator, m_s.log, m_s.dialogs, m_s.settings,
        m_s.position, m_s.sender, m_s.road, m_s.offline, *Timer1});
    // The project punch starts from the first tab's position.
    projectTab = new ProjectTab({m_s.db, m_s.translator, m_s.log, m_s.dialogs, m_s.position,
        m_s.sender, m_s.road, m_s.offline, *m_reset, [tab = punchTab] {
            return Location{tab->pendingPunch().Lat, tab->pendingPunch().Lon};
        }});
    journalTab = new JournalTab({m_s.link, m_s.db, m_s.translator, m_s.log, m_s.clock, m_s.queue});
    // These lambdas reach the journal and punch tabs through this at call time, so they need those
    // tabs still alive.
    correctionPanel = new CorrectionPanel({m_s.translator, m_s.log, m_s.dialogs, m_s.clock,
        m_s.road, [this] { return journalTab->BtnGetBuchClick(); },
        [this] { return journalTab->DatBuch(); },
        [this] { return punchTab->absenceReasonEntries(); },
        [this] { return punchTab->costCentreEntries(); }});
    // The panel reads the journal through lambdas, and the journal gets the panel once both exist.
    journalTab->setCorrectionPanel(correctionPanel);
    vacationTab = new VacationTab({m_s.link, m_s.db, m_s.translator, m_s.log, m_s.clock});
    accountsTab = new AccountsTab({m_s.link, m_s.db, m_s.translator, m_s.log, m_s.clock});
    workflowTab = new WorkflowTab({m_s.link, m_s.translator, m_s.log, m_s.clock});
    settingsTab = new SettingsTab(m_s.settings);
    // The order of these calls is the order of the tabs, and also the order in which captions()
    // collects the pages.
    TC1->addTab(punchTab, Icons::clock(), QStringLiteral("VY"));
    TC1->addTab(projectTab, Icons::tools(), QStringLiteral("PR"));
    TC1->addTab(journalTab, Icons::sheet(), QStringLiteral("BU"));
    TC1->addTab(vacationTab, Icons::sheet(), QStringLiteral("UR"));
    TC1->addTab(accountsTab, Icons::sheet(), QStringLiteral("KO"));
    TC1->addTab(workflowTab, Icons::clockPlus(), QStringLiteral("WF"));
    TC1->addTab(settingsTab, Icons::gear(), QStringLiteral("SE"));
    return tabHolder;
}

void TabbedForm::connectParts()
{
    // The log memo only ever grows.
    connect(&m_s.log, &Log::lineAdded, static_cast<LogMemo *>(Memo1), &LogMemo::appendLine);
    connect(BtnEnde, &QToolButton::clicked, this, &TabbedForm::BtnEndeClick);
    connect(TC1->tabBar(), &QTabBar::tabBarClicked, this, &TabbedForm::tabBarClicked);

    // Built here rather than in buildTabs, because it needs the settings tab and LblName, which
    // exist only by now.
    settings = new SettingsController({m_s.log, m_s.translator, m_s.dialogs, m_s.db, m_s.link,
                                          m_s.serverTime, m_s.masterData, m_s.offline},
        *settingsTab, *LblName, this);
    settings->setObjectName(QStringLiteral("SettingsController"));
    // After the settings change the master data, the pickers and project lists are filled again
    // with the same methods TimStart uses.
    connect(settings, &SettingsController::bookingPickersChanged, this,
        &TabbedForm::fillBookingPickers);
    connect(
        settings, &SettingsController::projectListsChanged, this, &TabbedForm::fillProjectLists);
    // The correction panel offers the same reasons, and its three punch types.
    connect(
        punchTab, &PunchTab::absenceReasonsFilled, correctionPanel, &CorrectionPanel::fillTypes);
    // After the server's time or an accepted punch the stored punches follow, and after a
    // correction the journal shows the day afresh: the handlers await both themselves.
    connect(&m_s.network, &NetworkWatch::reachableAgain, &m_s.offline, &OfflineQueue::networkBack);
    // Any change to the stored punches, and the end of each offline send run, refreshes the count
    // in the top bar.
    connect(&m_s.queue, &PunchQueue::changed, this, &TabbedForm::showWaitingCount);
    connect(&m_s.offline, &OfflineQueue::runEnded, this, &TabbedForm::showWaitingCount);
    // Tapping the offline count opens the journal tab, lists the waiting punches there and reads
    // the count again.
    connect(LblOffline, &QPushButton::clicked, this, [this] {
        TC1->setCurrentWidget(journalTab);
        journalTab->ShowOfflinePunches();
        showWaitingCount();
    });

    // On each booking-reset tick both areas go back to idle, the punch tab first.
    m_reset->addArea([this] { punchTab->resetArea(); });
    m_reset->addArea([this] { projectTab->resetArea(); });
}

void TabbedForm::FormCreate()
{
    m_s.log.debug(QStringLiteral("FormCreate"));
    // The scanner needs both tabs' QR buttons and the end button, so it is made only here, after
    // the UI exists. The destructor removes it before anything else.
    m_scanner
        = std::make_unique<ScanFront>(ScannerParts{m_s.log, m_s.dialogs, m_s.translator, *this,
                                          punchTab->qrButton(), projectTab->qrButton(), *BtnEnde},
            ScanHooks{[this] { punchTab->clearCostCentreCode(); },
                [this](const QString &code) { punchTab->applyScannedCostCentre(code); },
                [this](const QString &code) { return projectTab->applyScannedProject(code); }},
            m_options.cameraImagesDir, this);
    m_scanner->prepare();
    // The punch tab is current and the correction panel hidden before the start-up writes its
    // first lines.
    TC1->setCurrentWidget(punchTab);
    punchTab->showIdle();
    projectTab->showIdle();
    correctionPanel->hide();
    TimStart();
    // This runs as soon as TimStart returns, whether or not the stored punches have finished
    // sending.
    correctionPanel->clearTime();
}

namespace {

// The queue is a service: it outlives the window and the run.
QCoro::Task<> sendStored(OfflineQueue &offline)
{
    // The lambda that calls this captures only the queue, so the coroutine never touches the
    // window.
    co_await offline.SendOfflinePunches();
}

} // namespace

void TabbedForm::TimStart()
{
    // Run after the stored punches are through: the window may have gone by then.
    const QPointer<BookingReset> reset = m_reset;
    // The lambdas are positional and must follow the field order of Startup::Steps: getAppParams,
    // CheckTables, SetCbo, startJournal, offlineTableThere, SendOfflinePunches, attachTimer.
    const Startup::Result r = Startup::TimStart(m_s.log,
        {[this](QString *error) { return getAppParams(error); },
            [this](QString *error) { return CheckTables(error); },
            [this] {
                fillBookingPickers();
                fillProjectLists();
            },
            [this] { journalTab->startAt(m_s.clock.now().date()); },
            [this] { return m_files->offlineTableThere(); },
            [&offline = m_s.offline] { return sendStored(offline); },
            [reset] {
                if (reset)
                    reset->attach();
            }});
    // This is recorded even when a step failed, since readSettings runs first and sets the path
    // whether it reads the file or not.
    settings->setSettingsPath(m_files->settingsPath());
    showWaitingCount();
    // A failed step ends the sequence early; only a marker line reaches the memo, and the window
    // stays up.
    if (!r.ok)
        m_s.log.MemoAdd(QStringLiteral("except@timstart"));
}

bool TabbedForm::getAppParams(QString *error)
{
    // Without a settings file the fields keep their defaults, and the database is still opened.
    if (const std::optional<AppParams> params = m_files->readSettings()) {
        settingsTab->applyParams(*params);
        LblName->setFullText(params->name);
        m_s.translator.setLanguage(params->sprache);
    }
    if (!m_files->openDatabase(error))
        return false;
    // The database is open: the window's width, and every report grid in the accounts' font.
    if (m_layout == AppOptions::Layout::Desktop)
        resize(450, height());
    vacationTab->setGridFont(accountsTab->gridFont());
    journalTab->setGridFont(accountsTab->gridFont());
    return true;
}

bool TabbedForm::CheckTables(QString *error)
{
    // Captions are translated only after the tables pass, so a failed check leaves them
    // untranslated.
    if (!m_files->checkTables(error))
        return false;
    ApplyLanguage();
    return true;
}

void TabbedForm::fillBookingPickers()
{
    punchTab->FillAbsenceReasons();
    punchTab->FillCostCentres();
}

void TabbedForm::fillProjectLists()
{
    projectTab->FillProjects();
    projectTab->FillWorkTypes();
}

QString TabbedForm::settingsPath() const
{
    return m_files->settingsPath();
}

void TabbedForm::tabBarClicked(int index)
{
    QWidget *page = TC1->widget(index);
    // Only pages that derive from TabPage get the tapped call.
    if (auto *tab = dynamic_cast<TabPage *>(page))
        tab->tapped();
    // "BU" lists the waiting punches: the count beside it is read again with them.
    if (page == journalTab)
        showWaitingCount();
}

void TabbedForm::Timer1Timer()
{
    m_reset->Timer1Timer();
}
TranslatedParts TabbedForm::captions() const
{
    // Positional: top bar, tab control, an empty page list, the memo and no camera picture yet.
    TranslatedParts window{RectTop, TC1, {}, Memo1, nullptr};
    for (int i = 0; i < TC1->count(); ++i) {
        if (auto *tab = dynamic_cast<TabPage *>(TC1->widget(i)))
            window.pages.append(tab);
    }
    // The scanner is made in FormCreate before TimStart, so the start-up's ApplyLanguage already
    // includes its picture. Earlier calls leave the picture null.
    if (m_scanner)
        window.cameraPicture = m_scanner->picture();
    return window;
}
void TabbedForm::ApplyLanguage()
{
    ::ApplyLanguage(captions(), m_s.translator);
}
void TabbedForm::BtnEndeClick()
{
    Q_EMIT endRequested();
}

void TabbedForm::closeEvent(QCloseEvent *event)
{
    // The same end as the end button; the window goes at once.
    Q_EMIT endRequested();
    // The base handler accepts the event, so the window closes right after the signal.
    QWidget::closeEvent(event);
}

void TabbedForm::showWaitingCount()
{
    QString error;
    // When the count cannot be read, the error goes to the memo and showWaiting receives no
    // number.
    const std::optional<int> waiting = m_s.queue.count(&error);
    if (!waiting)
        m_s.log.MemoAdd(QStringLiteral("error@count ") + error);
    RectTop->showWaiting(m_s.translator.getSprache(QStringLiteral("Offline")), waiting);
}

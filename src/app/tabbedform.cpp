#include "app/tabbedform.h"

#include "app/applylanguage.h"
#include "app/layouts.h"
#include "app/services.h"
#include "app/startup.h"
#include "base/clock.h"
#include "base/dialogs.h"
#include "booking/bookingreset.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "settings/settingscontroller.h"
#include "settings/settingstab.h"
#include "views/journaltab.h"
#include "views/reporttab.h"
#include "widgets/bookingarea.h"
#include "widgets/icons.h"
#include "widgets/picker.h"
#include "widgets/translatecaptions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSizeGrip>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keeps a small widget in the lower right corner of the widget it watches.
class CornerKeeper : public QObject
{
public:
    CornerKeeper(QWidget *corner, QWidget *watched) : QObject(watched), m_corner(corner) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const auto *w = static_cast<QWidget *>(watched);
            const QSize size = m_corner->sizeHint();
            m_corner->setGeometry(w->width() - size.width(), w->height() - size.height(),
                                  size.width(), size.height());
            m_corner->raise();
        }
        return false;
    }

private:
    QWidget *m_corner;
};

} // namespace

TabbedForm::TabbedForm(const AppOptions &options, AppServices &services, QWidget *parent)
    : QWidget(parent), m_s(services), m_options(options)
{
    init();
}

TabbedForm::TabbedForm(const AppOptions &options, Dialogs &dialogs, Clock &clock, QWidget *parent)
    : QWidget(parent),
      m_ownServices(std::make_unique<AppServices>(clock, dialogs)),
      m_s(*m_ownServices),
      m_options(options)
{
    init();
}

TabbedForm::~TabbedForm()
{
    // The tabs go before the services they were handed.
    delete TC1;
    delete settings;
}

void TabbedForm::init()
{
    setObjectName(QStringLiteral("TabbedForm"));
    m_layout = Layouts::choose(m_options.layout);
    m_reset = std::make_unique<BookingReset>(m_s.position);
    m_startup = std::make_unique<Startup>(m_s, m_options);
    Timer1 = &m_reset->timer();
    buildUi();
    connectParts();
    Layouts::apply(m_layout, {this, TC1, BtnEnde, Splitter1});
}

Log &TabbedForm::log() { return m_s.log; }
Database &TabbedForm::database() { return m_s.db; }
Translator &TabbedForm::translator() { return m_s.translator; }
ServerLink &TabbedForm::serverLink() { return m_s.link; }
PositionTracker &TabbedForm::position() { return m_s.position; }
QString TabbedForm::settingsPath() const { return m_startup->settingsPath(); }
QString TabbedForm::databasePath() const { return m_startup->databasePath(); }
bool TabbedForm::timerHandlerAttached() const { return m_reset->isAttached(); }
void TabbedForm::MemoAdd(const QString &text) { m_s.log.MemoAdd(text); }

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
    layout->addWidget(buildTopBar());

    // The tab control and the log memo, with the splitter between them.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(17);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(buildTabs(Splitter1));
    Splitter1->addWidget(buildMemo(Splitter1));
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    layout->addWidget(Splitter1, 1);
}

QFrame *TabbedForm::buildTopBar()
{
    // Title, employee name, end button, the camera picture while a scan runs.
    RectTop = new QFrame(this);
    RectTop->setObjectName(QStringLiteral("RectTop"));
    RectTop->setFixedHeight(73);
    RectTop->setFrameShape(QFrame::NoFrame);
    RectTop->setStyleSheet(QStringLiteral("#RectTop { border-bottom: 1px solid #909090; }"));
    auto *top = new QHBoxLayout(RectTop);
    top->setContentsMargins(10, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("VY.mobile V3.1"), RectTop);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFixedHeight(33);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    LblName = new QLabel(QStringLiteral("LblName"), RectTop);
    LblName->setObjectName(QStringLiteral("LblName"));
    LblName->setFixedHeight(22);
    imgcamera = new QLabel(RectTop);
    imgcamera->setObjectName(QStringLiteral("imgcamera"));
    imgcamera->setAccessibleName(QStringLiteral("Kamerabild"));
    imgcamera->setScaledContents(true);
    titles->addWidget(title);
    titles->addWidget(imgcamera);
    titles->addWidget(LblName);
    titles->addSpacing(19);
    top->addLayout(titles, 1);
    BtnEnde = new QToolButton(RectTop);
    BtnEnde->setObjectName(QStringLiteral("BtnEnde"));
    BtnEnde->setText(QStringLiteral("Ende"));
    BtnEnde->setAccessibleName(QStringLiteral("Ende"));
    BtnEnde->setIcon(Icons::stop());
    BtnEnde->setIconSize(QSize(28, 28));
    BtnEnde->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnEnde->setFixedSize(48, 48);
    top->addWidget(BtnEnde, 0, Qt::AlignRight | Qt::AlignVCenter);
    return RectTop;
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

    punchTab = new PunchTab({m_s.db, m_s.translator, m_s.log, m_s.settings, m_s.position,
                             m_s.serverTime, m_s.sender, *Timer1, aktBuch});
    projectTab = new ProjectTab;
    journalTab = new JournalTab;
    vacationTab = new ReportTab(QStringLiteral("TIUrlaub"), QStringLiteral("BtnGetUrlaub"),
                                QStringLiteral("Urlaubskonten aktualisieren"),
                                QStringLiteral("SGUrlaub"), QStringLiteral("Urlaubskonten"));
    accountsTab = new ReportTab(QStringLiteral("TIKonto"), QStringLiteral("BtnGetKonten"),
                                QStringLiteral("Zeitkonten aktualisieren"),
                                QStringLiteral("SGKonto"), QStringLiteral("Zeitkonten"));
    workflowTab = new ReportTab(QStringLiteral("TIWorkFlow"), QStringLiteral("BtnGetAntrag"),
                                QStringLiteral("Anträge aktualisieren"),
                                QStringLiteral("SGAntrag"), QStringLiteral("Anträge"));
    settingsTab = new SettingsTab(m_s.settings);
    TC1->addTab(punchTab, Icons::clock(), QStringLiteral("VY"));
    TC1->addTab(projectTab, Icons::tools(), QStringLiteral("PR"));
    TC1->addTab(journalTab, Icons::sheet(), QStringLiteral("BU"));
    TC1->addTab(vacationTab, Icons::sheet(), QStringLiteral("UR"));
    TC1->addTab(accountsTab, Icons::sheet(), QStringLiteral("KO"));
    TC1->addTab(workflowTab, Icons::clockPlus(), QStringLiteral("WF"));
    TC1->addTab(settingsTab, Icons::gear(), QStringLiteral("SE"));
    return tabHolder;
}

QPlainTextEdit *TabbedForm::buildMemo(QWidget *parent)
{
    Memo1 = new QPlainTextEdit(parent);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Protokoll"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setMinimumHeight(20);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont memoFont = Memo1->font();
    memoFont.setPixelSize(11);
    Memo1->setFont(memoFont);
    // A size grip in the memo's lower right corner resizes the window on a desktop (it hides
    // itself on a full-screen phone window).
    auto *grip = new QSizeGrip(Memo1);
    grip->setAccessibleName(QStringLiteral("Fenstergröße ändern"));
    Memo1->installEventFilter(new CornerKeeper(grip, Memo1));
    return Memo1;
}

void TabbedForm::connectParts()
{
    // The log memo only ever grows.
    connect(&m_s.log, &Log::lineAdded, Memo1, &QPlainTextEdit::appendPlainText);
    connect(BtnEnde, &QToolButton::clicked, this, &TabbedForm::BtnEndeClick);
    connect(TC1->tabBar(), &QTabBar::tabBarClicked, this, &TabbedForm::tabBarClicked);

    settings = new SettingsController({m_s.log, m_s.translator, m_s.dialogs, m_s.db, m_s.link,
                                       m_s.serverTime, m_s.masterData},
                                      *settingsTab, *LblName);
    connect(settings, &SettingsController::bookingPickersChanged, this, [this] {
        FillAbsenceReasons();
        FillCostCentres();
    });
    connect(settings, &SettingsController::projectListsChanged, this, [this] {
        FillProjects();
        FillWorkTypes();
    });
    connect(settings, &SettingsController::serverTimeFetched, this, &TabbedForm::SendOfflinePunches);
    connect(punchTab, &PunchTab::punchAccepted, this, &TabbedForm::SendOfflinePunches);

    m_reset->addArea([this] { punchTab->resetArea(); });
    m_reset->addArea([this] { projectTab->resetArea(m_s.translator); });
}

void TabbedForm::FormCreate()
{
    m_s.log.debug(QStringLiteral("FormCreate"));
    // The camera room registers its application-state handler and scan manager here.
    m_FFrameTake = 0;
    m_FPermissionCamera = QStringLiteral("CAMERA");
    imgcamera->hide();
    TC1->setCurrentWidget(punchTab);
    punchTab->showIdle();
    projectTab->showIdle();
    journalTab->RectBuchKorr->hide();
    TimStart();
    journalTab->EdtTime->setTime(QTime(0, 0));
}

void TabbedForm::TimStart()
{
    Startup::Steps steps;
    steps.applyParams = [this](const AppParams &p) {
        settingsTab->applyParams(p);
        LblName->setText(p.name);
    };
    steps.databaseOpened = [this] {
        if (m_layout == AppOptions::Layout::Desktop)
            resize(450, height());
        vacationTab->grid->setFont(accountsTab->grid->font());
        journalTab->SGBuch->setFont(accountsTab->grid->font());
    };
    steps.applyLanguage = [this] { ApplyLanguage(); };
    steps.fillPickers = [this] {
        FillAbsenceReasons();
        FillCostCentres();
        FillProjects();
        FillWorkTypes();
    };
    steps.initJournal = [this] {
        m_DatBuch = m_s.clock.now().date();
        journalTab->setPeriodButton(1);
    };
    steps.sendOfflinePunches = [this] { SendOfflinePunches(); };
    steps.attachTimer = [this] { m_reset->attach(); };
    const Startup::Result r = m_startup->TimStart(steps);
    settings->setSettingsPath(m_startup->settingsPath());
    if (!r.ok)
        MemoAdd(QStringLiteral("except@timstart"));
}

void TabbedForm::retranslate(Translator &translator)
{
    const auto tr = [&translator](const QString &t) { return translator.getSprache(t); };
    TranslateCaptions(RectTop, tr);
    for (int i = 0; i < TC1->count(); ++i)
        TC1->setTabText(i, tr(TC1->tabText(i)));
    punchTab->retranslate(translator);
    for (QWidget *page : QList<QWidget *>{projectTab, journalTab, vacationTab, accountsTab,
                                          workflowTab})
        TranslateCaptions(page, tr);
    settingsTab->retranslate(tr);
}

void TabbedForm::BtnEndeClick()
{
    QCoreApplication::quit();
}

void TabbedForm::tabBarClicked(int index)
{
    // Every tap on the "VY" tab header prepares a cost-centre punch and opens the list.
    if (TC1->widget(index) == punchTab)
        punchTab->BtnBuKostClick();
}

void TabbedForm::Timer1Timer()
{
    m_reset->Timer1Timer();
}

void TabbedForm::ApplyLanguage()
{
    ::ApplyLanguage(this, m_s.translator);
}

void TabbedForm::Btn_UpdateAWGClick()
{
    settings->Btn_UpdateAWGClick();
}

void TabbedForm::FillAbsenceReasons()
{
    QString error;
    if (!punchTab->fillAbsenceReasons(&error)) {
        m_s.log.debug(QStringLiteral("FillAbsenceReasons: ") + error);
        m_s.dialogs.showMessage(m_s.translator.getSprache(
                QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
        return;
    }
    // The correction panel offers the same reasons, and its three punch types.
    journalTab->CboKStat->copyEntriesFrom(punchTab->CboAWG);
    journalTab->CboKStat->setCurrentIndex(0);
    journalTab->CboBTyp->fill(QStringLiteral("Ko/Ge"),
                              {{QStringLiteral("Status"), 5}, {QStringLiteral("Kostst."), 1}});
    journalTab->CboBTyp->setCurrentIndex(0);
}

void TabbedForm::FillCostCentres()
{
    QString error;
    if (!punchTab->fillCostCentres(&error)) {
        m_s.log.debug(QStringLiteral("FillCostCentres: ") + error);
        m_s.dialogs.showMessage(m_s.translator.getSprache(
                QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
    }
}

void TabbedForm::FillProjects() { }
void TabbedForm::FillWorkTypes() { }
void TabbedForm::SendOfflinePunches() { }

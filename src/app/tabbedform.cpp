#include "app/tabbedform.h"

#include "app/clock.h"
#include "app/cornerbutton.h"
#include "app/dialogs.h"
#include "app/icons.h"
#include "app/layouts.h"
#include "booking/bookingarea.h"
#include "booking/positiontracker.h"
#include "booking/punchsender.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "i18n/applylanguage.h"
#include "i18n/languagechoice.h"
#include "i18n/languageimport.h"
#include "settings/appparams.h"
#include "server/masterdata.h"
#include "server/serverlink.h"
#include "server/servertime.h"
#include "settings/settingstab.h"
#include "store/picker.h"
#include "store/schema.h"
#include "views/journaltab.h"
#include "views/reporttab.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSizeGrip>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

TabbedForm::TabbedForm(const AppOptions &options, Dialogs &dialogs, Clock &clock,
                       QWidget *parent)
    : QWidget(parent),
      m_options(options),
      m_layout(Layouts::choose(options.layout)),
      m_dialogs(dialogs),
      m_clock(clock),
      m_translator(m_db, m_log)
{
    setObjectName(QStringLiteral("TabbedForm"));
    settingsTab = new SettingsTab;
    m_link = std::make_unique<ServerLink>(*settingsTab, m_log);
    m_serverTime = std::make_unique<ServerTime>(*m_link, m_clock, m_log, m_translator);
    m_sender = std::make_unique<PunchSender>(*m_link, m_db, m_translator, m_dialogs, m_log);
    m_position = std::make_unique<PositionTracker>();
    m_masterData = std::make_unique<MasterDataDownload>(*m_link, m_db, m_translator, m_dialogs, m_log);
    buildUi();
    applyLayout();
}

TabbedForm::~TabbedForm() = default;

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

QString TabbedForm::databasePath() const
{
    const QString dir = m_options.workDir.isEmpty() ? QDir::currentPath() : m_options.workDir;
    return QDir(dir).filePath(QStringLiteral("VYAPP.s3db"));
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

    // Top bar: title, employee name, end button, the camera picture while a scan runs.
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
    LblName = new ElidedLabel(QStringLiteral("LblName"), RectTop);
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
    layout->addWidget(RectTop);

    // The tab control and the log memo, with the splitter between them.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(17);
    Splitter1->setChildrenCollapsible(false);

    auto *tabHolder = new QWidget(Splitter1);
    auto *tabLayout = new QVBoxLayout(tabHolder);
    tabLayout->setContentsMargins(10, 0, 10, 0);
    TC1 = new QTabWidget(tabHolder);
    TC1->setObjectName(QStringLiteral("TC1"));
    TC1->setTabPosition(QTabWidget::South);
    TC1->setDocumentMode(true);
    tabLayout->addWidget(TC1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);

    punchTab = new PunchTab({m_db, m_translator, m_log, *settingsTab, *m_position, *m_serverTime,
                             *m_sender, *Timer1, aktBuch});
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
    TC1->addTab(punchTab, Icons::clock(), QStringLiteral("VY"));
    TC1->addTab(projectTab, Icons::tools(), QStringLiteral("PR"));
    TC1->addTab(journalTab, Icons::sheet(), QStringLiteral("BU"));
    TC1->addTab(vacationTab, Icons::sheet(), QStringLiteral("UR"));
    TC1->addTab(accountsTab, Icons::sheet(), QStringLiteral("KO"));
    TC1->addTab(workflowTab, Icons::clockPlus(), QStringLiteral("WF"));
    TC1->addTab(settingsTab, Icons::gear(), QStringLiteral("SE"));

    Memo1 = new QPlainTextEdit(Splitter1);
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
    Splitter1->addWidget(tabHolder);
    Splitter1->addWidget(Memo1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    layout->addWidget(Splitter1, 1);

    // The log memo only ever grows.
    connect(&m_log, &Log::lineAdded, Memo1, &QPlainTextEdit::appendPlainText);

    connect(BtnEnde, &QToolButton::clicked, this, &TabbedForm::BtnEndeClick);
    connect(TC1->tabBar(), &QTabBar::tabBarClicked, this, &TabbedForm::tabBarClicked);
    connect(settingsTab, &SettingsTab::saveParamsClicked, this, &TabbedForm::BtnSaveParamsClick);
    connect(settingsTab, &SettingsTab::sendBuchClicked, this, &TabbedForm::BtnGetTimeClick);
    connect(settingsTab, &SettingsTab::updateAwgClicked, this, &TabbedForm::Btn_UpdateAWGClick);
    connect(settingsTab, &SettingsTab::projektClicked, this, &TabbedForm::BtnGetProjClick);
    connect(settingsTab, &SettingsTab::spracheChanged, this, &TabbedForm::CboSpracheChange);
    connect(settingsTab, &SettingsTab::spracheClicked, this, &TabbedForm::BtnSpracheClick);
    connect(punchTab, &PunchTab::punchAccepted, this, &TabbedForm::SendOfflinePunches);
    // While the server is asked, the buttons that would ask it again wait too. The link
    // itself refuses a second request; this only shows it.
    connect(m_link.get(), &ServerLink::busyChanged, this, [this](bool busy) {
        for (QWidget *w : QList<QWidget *>{settingsTab->CBSaveParams, settingsTab->CBAwg,
                                           settingsTab->cbSendBuch, settingsTab->CBProjekt,
                                           settingsTab->BtnSprache})
            w->setEnabled(!busy);
    });
}

void TabbedForm::applyLayout()
{
    Layouts::apply(m_layout, {this, TC1, BtnEnde, Splitter1});
}

void TabbedForm::FormCreate()
{
    try {
        m_log.debug(QStringLiteral("FormCreate"));
        // The camera room registers its application-state handler and scan manager here.
        m_FFrameTake = 0;
        m_FPermissionCamera = QStringLiteral("CAMERA");
        imgcamera->hide();
        TC1->setCurrentWidget(punchTab);
        punchTab->BtnBuchenOK->setEnabled(false);
        punchTab->BtnBuchenOK->setText(QString());
        punchTab->BtnBuchenOK->setFill(BookingArea::LightGrey);
        projectTab->BtnPRBuch->setFill(BookingArea::LightGrey);
        journalTab->RectBuchKorr->hide();
        TimStart();
        journalTab->EdtTime->setTime(QTime(0, 0));
    } catch (...) {
        // A failure here ends the handler; the window opens all the same.
    }
}

void TabbedForm::TimStart()
{
    try {
        m_log.debug(QStringLiteral("TimStart:getAppParams"));
        if (!getAppParams())
            throw std::runtime_error("getAppParams");
        m_log.debug(QStringLiteral("TimStart:CheckTables"));
        if (!CheckTables())
            throw std::runtime_error("CheckTables");
        m_log.debug(QStringLiteral("TimStart:SetCbo"));
        FillAbsenceReasons();
        FillCostCentres();
        FillProjects();
        FillWorkTypes();
        m_DatBuch = m_clock.now().date();
        journalTab->setPeriodButton(1);
        QString dbError;
        const auto buch = m_db.hasTable(QStringLiteral("VYAPPBUCH"), &dbError);
        if (!buch) {
            MemoAdd(QStringLiteral("Error@timstart ") + dbError);
        } else if (*buch) {
            SendOfflinePunches();
        } else {
            MemoAdd(m_translator.getSprache(QStringLiteral("Tabelle BUCH nicht vorhanden:"))
                    + QLatin1Char(' ')
                    + m_translator.getSprache(QStringLiteral("<Parameter sichern> aufrufen")));
        }
        if (!m_timerAttached) {
            connect(Timer1, &QTimer::timeout, this, &TabbedForm::Timer1Timer);
            m_timerAttached = true;
        }
    } catch (...) {
        MemoAdd(QStringLiteral("except@timstart"));
    }
}

bool TabbedForm::getAppParams()
{
    const QString docs = !m_options.documentsDir.isEmpty()
            ? m_options.documentsDir
            : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_sINIP = QDir(docs).filePath(QStringLiteral("VYAPP.INI"));
    m_log.debug(m_sINIP);
    m_log.appendWhole(QStringLiteral("IniPath> ") + m_sINIP);

    const auto read = AppParamsFile::read(m_sINIP, &AppParamsFile::randomKennung);
    if (read.ok) {
        settingsTab->applyParams(read.params);
        LblName->setFullText(read.params.name);
        m_translator.setLanguage(read.params.sprache);
    } else {
        m_log.appendWhole(m_translator.getSprache(QStringLiteral("Error: Kann Ini File nicht lesen")));
    }

    // The database part is not guarded here: a failure ends the start-up sequence.
    // A working folder named on the command line is made when it is missing, like the
    // documents folder when the settings are saved.
    if (!m_options.workDir.isEmpty())
        QDir().mkpath(m_options.workDir);
    if (!m_db.open(databasePath()))
        return false;
    if (m_layout == AppOptions::Layout::Desktop)
        resize(450, height());
    // A locked file is not a file without tables: say why the tables could not be looked at.
    QString dbError;
    const auto konto = m_db.hasTable(QStringLiteral("VYAPPKONTO"), &dbError);
    const auto url = konto ? m_db.hasTable(QStringLiteral("VYAPPURL"), &dbError) : std::nullopt;
    if (!konto || !url)
        MemoAdd(QStringLiteral("Error@getAppParams ") + dbError);
    if (konto && !*konto)
        MemoAdd(m_translator.getSprache(QStringLiteral("Tabelle KONTEN nicht vorhanden:"))
                + QLatin1Char(' ')
                + m_translator.getSprache(QStringLiteral("<Parameter sichern> aufrufen")));
    if (url && !*url)
        MemoAdd(m_translator.getSprache(QStringLiteral("Tabelle Urlaub nicht vorhanden:"))
                + QLatin1Char(' ')
                + m_translator.getSprache(QStringLiteral("<Parameter sichern> aufrufen")));
    vacationTab->grid->setFont(accountsTab->grid->font());
    journalTab->SGBuch->setFont(accountsTab->grid->font());
    return true;
}

bool TabbedForm::CheckTables()
{
    QString error;
    if (!Schema::checkTables(m_db, m_log, &error)) {
        m_log.debug(QStringLiteral("CheckTables: ") + error);
        return false;
    }
    ApplyLanguage();
    return true;
}

void TabbedForm::saveAppParams()
{
    MemoAdd(QStringLiteral("saveAppParams"));
    QString error;
    if (!AppParamsFile::save(m_sINIP, settingsTab->currentParams(LblName->fullText()), &error)) {
        // The old file stays as it was; the user must know the settings were not kept.
        m_log.debug(QStringLiteral("saveAppParams: ") + error);
        MemoAdd(QStringLiteral("Fehler @saveAppParams"));
        m_dialogs.showMessage(m_translator.getSprache(
                QStringLiteral("Einstellungen konnten nicht gespeichert werden")));
    }
}

void TabbedForm::BtnSaveParamsClick()
{
    QCoreApplication::processEvents(); // the pressed button is drawn first
    getName();
    saveAppParams();
    settingsTab->CBSaveParams->setChecked(false);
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

void TabbedForm::getName()
{
    if (const auto name = m_serverTime->getName())
        LblName->setFullText(*name);
}

void TabbedForm::BtnGetTimeClick()
{
    bool phoneTime = false;
    (void)m_serverTime->getServertime(&phoneTime);
    const DayTime t = m_serverTime->getServertime();
    const QString text = t.format(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (phoneTime) {
        MemoAdd(QStringLiteral("PhoneTime: ") + text);
    } else {
        MemoAdd(QStringLiteral("ServerTime: ") + text);
        SendOfflinePunches();
    }
    settingsTab->cbSendBuch->release();
}

void TabbedForm::Timer1Timer()
{
    m_position->setSensorActive(false);
    Timer1->stop();
    BookingArea *area = punchTab->BtnBuchenOK;
    area->setText(m_translator.getSprache(QStringLiteral("Zeiterfassung buchen")));
    area->setEnabled(false);
    area->setFill(BookingArea::LightGrey);
    BookingArea *project = projectTab->BtnPRBuch;
    project->setText(m_translator.getSprache(QStringLiteral("Projekt buchen")));
    project->setEnabled(false);
    project->setFill(BookingArea::LightGrey);
    punchTab->EdtKostSt->clear();
    // When this changes the selection, the picker's handler prepares a kind-0 punch again.
    punchTab->CboKostSt->setCurrentIndex(0);
    punchTab->update();
}

void TabbedForm::ApplyLanguage()
{
    ::ApplyLanguage(this, m_translator);
}

void TabbedForm::CboSpracheChange(int index)
{
    LanguageChoice::CboSpracheChange(m_sINIP, index, m_translator, m_dialogs, m_log);
}

void TabbedForm::BtnSpracheClick()
{
    MemoAdd(m_translator.getSprache(QStringLiteral("getlangFile")));
    const ServerLink::Result r = m_link->call(QString::fromLatin1(ServerFunction::GetLangFile));
    if (r.status == ServerLink::Status::Offline)
        MemoAdd(m_translator.getSprache(QStringLiteral("kein Internet")));
    if (!r.ok())
        return; // the log says why; the old translations stay
    LanguageImport(m_db, m_translator, m_log, m_dialogs).importPayload(r.reply);
}

void TabbedForm::FillAbsenceReasons()
{
    QString error;
    if (!punchTab->fillAbsenceReasons(&error)) {
        m_log.debug(QStringLiteral("FillAbsenceReasons: ") + error);
        m_dialogs.showMessage(
                m_translator.getSprache(QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
        return;
    }
    // The correction panel offers the same reasons, and its three punch types.
    journalTab->CboKStat->copyEntriesFrom(punchTab->CboAWG);
    journalTab->CboKStat->setCurrentIndex(0);
    Picker *types = journalTab->CboBTyp;
    types->clear();
    types->addEntry(QStringLiteral("Ko/Ge"), 0);
    types->addEntry(QStringLiteral("Status"), 5);
    types->addEntry(QStringLiteral("Kostst."), 1);
    types->setCurrentIndex(0);
}

void TabbedForm::FillCostCentres()
{
    QString error;
    if (!punchTab->fillCostCentres(&error)) {
        m_log.debug(QStringLiteral("FillCostCentres: ") + error);
        m_dialogs.showMessage(
                m_translator.getSprache(QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
    }
}

void TabbedForm::Btn_UpdateAWGClick()
{
    if (!m_link->IsOnline()) {
        MemoAdd(QStringLiteral("kein Internet"));
    } else {
        // A kind that cannot be stored keeps its rows; the next kind is not fetched then.
        if (m_masterData->fetchAndStore(MasterData::AbsenceReasons)
            != MasterDataDownload::Outcome::StoreFailed)
            (void)m_masterData->fetchAndStore(MasterData::CostCentres);
        FillAbsenceReasons();
        FillCostCentres();
    }
    settingsTab->CBAwg->release();
}

void TabbedForm::BtnGetProjClick()
{
    if (!m_link->IsOnline()) {
        MemoAdd(m_translator.getSprache(QStringLiteral("kein Internet")));
    } else {
        if (m_masterData->fetchAndStore(MasterData::Projects)
            != MasterDataDownload::Outcome::StoreFailed)
            (void)m_masterData->fetchAndStore(MasterData::WorkTypes);
        FillProjects();
        FillWorkTypes();
    }
    settingsTab->CBProjekt->release();
}
void TabbedForm::FillProjects() { }
void TabbedForm::FillWorkTypes() { }
void TabbedForm::SendOfflinePunches() { }

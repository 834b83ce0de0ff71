#include "booking/projecttab.h"

#include "base/dialogs.h"
#include "base/drawntext.h"
#include "base/log.h"
#include "booking/bookingreset.h"
#include "booking/offlinequeue.h"
#include "booking/positiontracker.h"
#include "booking/punchcomposer.h"
#include "booking/punchroad.h"
#include "booking/punchsender.h"
#include "booking/punchtab.h"
#include "i18n/translator.h"
#include "store/masterdatastore.h"
#include "widgets/bookingarea.h"
#include "widgets/designsize.h"
#include "widgets/icons.h"
#include "widgets/picker.h"
#include "widgets/translatecaptions.h"
#include "widgets/waitindicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The project list's width and type size in the design.
constexpr int ProjectListWidth = 321;
constexpr int ProjectListPoints = 10;

// Every row of a list 25 high (or the list's "minRowHeight" when a layout for fingers asks for
// more), decided once for the list instead of once per entry.
class FixedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const int wanted = option.widget ? option.widget->property("minRowHeight").toInt() : 0;
        s.setHeight(std::max(ProjectTab::RowHeight, wanted));
        return s;
    }
};

QListWidget *makeList(
    const QString &name, const QString &accessible, int pointSize, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new FixedRowDelegate(list));
    QFont f = list->font();
    f.setPointSize(pointSize);
    list->setFont(f);
    return list;
}

QListWidgetItem *selectedEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int numberOf(const QListWidgetItem *item)
{
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

} // namespace

ProjectTab::ProjectTab(const ProjectTabServices &services, QWidget *parent)
    : QWidget(parent), m_s(services)
{
    setObjectName(QStringLiteral("TIPROJEKT"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 20);

    // The two lists side by side, each under its header.
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter2"));
    splitter->setChildrenCollapsible(false);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Label5 = new QLabel(QStringLiteral("Projekte"), left);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont headerFont = Label5->font();
    headerFont.setPointSize(14);
    Label5->setFont(headerFont);
    LbxProjekte = makeList(
        QStringLiteral("LbxProjekte"), QStringLiteral("Projekte"), ProjectListPoints, left);
    leftLayout->addWidget(Label5);
    leftLayout->addWidget(LbxProjekte, 1);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    Label6 = new QLabel(QStringLiteral("Arbeiten"), right);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(headerFont);
    // The work types take the font of the project header.
    LbxArbeit = makeList(QStringLiteral("LbxArbeit"), QStringLiteral("Arbeiten"), 14, right);
    rightLayout->addWidget(Label6);
    rightLayout->addWidget(LbxArbeit, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // The splitter reorders its children; captions are translated and the state dump is
    // written in child order, so the left list comes first again.
    left->raise();
    right->raise();
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    Splitter2 = splitter;
    placeSplitter();
    connect(splitter, &QSplitter::splitterMoved, this, [this] { m_splitterDragged = true; });
    splitter->installEventFilter(this);
    layout->addWidget(splitter, 1);

    // Along the bottom: the QR button and the booking area.
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(182);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    BtnQRProject = new QToolButton(panel);
    BtnQRProject->setObjectName(QStringLiteral("BtnQRProject"));
    BtnQRProject->setAccessibleName(QStringLiteral("QR-Code Projekt scannen"));
    BtnQRProject->setIcon(Icons::qrCode());
    BtnQRProject->setIconSize(QSize(64, 64));
    BtnQRProject->setFixedWidth(96);
    BtnQRProject->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    BtnPRBuch = new BookingArea(QStringLiteral("BtnPRBuch"), QStringLiteral("LblPrBuch"), panel);
    m_areaWait = new WaitIndicator(BtnPRBuch);
    BtnPRBuch->setText(QStringLiteral("Projekt buchen ..."));
    BtnPRBuch->setEnabled(false);
    panelLayout->addWidget(BtnQRProject);
    panelLayout->addWidget(BtnPRBuch, 1);
    layout->addWidget(panel);

    // A tap or Enter on an entry, never a mere change of the selection (a fill selects row 0).
    for (QListWidget *list : {LbxProjekte, LbxArbeit}) {
        connect(list, &QListWidget::itemClicked, this, &ProjectTab::LbxProjekteItemClick);
        connect(list, &QListWidget::itemActivated, this, &ProjectTab::LbxProjekteItemClick);
    }
    connect(BtnPRBuch, &BookingArea::tapped, this, &ProjectTab::BtnPRBuchClick);
}

bool ProjectTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Splitter2 && event->type() == QEvent::Resize && !m_splitterDragged)
        placeSplitter();
    return QWidget::eventFilter(watched, event);
}

// The projects take their design width while the work types keep two fifths of the width at
// least; on a narrow window ("MA - Maurerarbeiten" cut to "MA - Ma") the two share it three to
// two.
void ProjectTab::placeSplitter()
{
    const int width = std::max(0, Splitter2->width() - Splitter2->handleWidth());
    // The design width is for the list's design type; larger type (the phone layout's) gets
    // a wider list in proportion.
    QFont design = LbxProjekte->font();
    design.setPointSize(ProjectListPoints);
    const int wanted = DesignSize(ProjectListWidth, LbxProjekte->font(), design);
    const int projects = std::min(wanted, width * 3 / 5);
    Splitter2->setSizes({projects, width - projects});
}

bool ProjectTab::fill(QListWidget *list, int typ, bool noWorkTypeFirst, const char *who)
{
    QString error;
    const auto rows = MasterDataStore::entries(m_s.db, typ, &error);
    if (!rows) {
        m_s.log.debug(QLatin1String(who) + QStringLiteral(": ") + error);
        (void)m_s.dialogs.showMessage(m_s.translator.getSprache(
            QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
        return false;
    }
    list->setUpdatesEnabled(false);
    list->clear();
    const auto add = [list](const QString &text, int lnr) {
        auto *item = new QListWidgetItem(DrawPrefix(text));
        item->setData(Qt::UserRole, lnr);
        list->addItem(item);
    };
    if (noWorkTypeFirst)
        add(QStringLiteral("------"), 0);
    for (const MasterDataStore::Entry &e : *rows)
        add(e.kurz + QStringLiteral(" - ") + e.text, e.lnr);
    // Selecting is no tap: no preview, aktBuchPR untouched.
    if (list->count() > 0)
        list->setCurrentRow(0);
    list->setUpdatesEnabled(true);
    return true;
}

bool ProjectTab::FillProjects()
{
    return fill(LbxProjekte, 2, false, "FillProjects");
}

bool ProjectTab::FillWorkTypes()
{
    return fill(LbxArbeit, 3, true, "FillWorkTypes");
}

void ProjectTab::restartTimer()
{
    QTimer &timer = m_s.reset.timer();
    timer.setInterval(ResetIntervalMs);
    timer.stop();
    timer.start();
}

void ProjectTab::showReady(const QListWidgetItem *project, const QListWidgetItem *workType,
    int workTypeNumber, const QString &firstLine)
{
    // The position of this moment; the punch takes the one of the tap on the area.
    BtnPRBuch->setText(projectPreview(firstLine.isNull() ? project->text() : firstLine,
        workType ? workType->text() : QString(), m_s.position.location()));
    BtnPRBuch->setEnabled(true);
    BtnPRBuch->setFill(BookingArea::LightGreen);
    aktBuchPR = composePunch(
        aktBuchPR, PunchIntent::Project{numberOf(project), workTypeNumber, m_s.firstTabPosition()});
    restartTimer();
}

void ProjectTab::LbxProjekteItemClick()
{
    if (m_sending)
        return; // the area shows the punch on its way until its result is known
    const QListWidgetItem *project = selectedEntry(LbxProjekte);
    const QListWidgetItem *workType = selectedEntry(LbxArbeit);
    if (!project || !workType)
        return;
    showReady(project, workType, numberOf(workType));
}

bool ProjectTab::SelectScannedProject(const QString &code)
{
    if (m_sending || code.isEmpty())
        return false;
    QStringList texts;
    texts.reserve(LbxProjekte->count());
    for (int i = 0; i < LbxProjekte->count(); ++i)
        texts << LbxProjekte->item(i)->text();
    const int i = FindItemIndex(texts, code);
    if (i < 0)
        return false;
    QListWidgetItem *project = LbxProjekte->item(i);
    LbxProjekte->setCurrentRow(i);
    // The employee must see what was picked.
    LbxProjekte->scrollToItem(project);
    // The work type of the punch stays, whatever the list shows.
    showReady(project, selectedEntry(LbxArbeit), aktBuchPR.workType());
    return true;
}

bool ProjectTab::applyScannedProject(const QString &code)
{
    if (!SelectScannedProject(code))
        return false; // the preview stays as it was: a tap must book what it shows
    const QListWidgetItem *project = selectedEntry(LbxProjekte);
    if (project)
        showReady(project, selectedEntry(LbxArbeit), aktBuchPR.workType(), code);
    return true;
}

QCoro::Task<> ProjectTab::BtnPRBuchClick()
{
    // One tap, one punch: taps while this punch is on its way are ignored.
    if (m_sending || !BtnPRBuch->isEnabled())
        co_return;
    if (m_s.sender.linkBusy()) {
        // Another request is awaited: this tap books nothing, the area stays ready.
        m_s.log.MemoAdd(QStringLiteral("busy@BtnPRBuchClick"));
        co_return;
    }
    const QPointer<ProjectTab> self(this);
    m_sending = true;
    const WaitShown wait(m_areaWait);
    // The reset waits for the result, and no fix may touch a booking area on the way; the
    // hold lasts through the resend that an accepted punch starts.
    m_s.reset.timer().stop();
    m_s.position.holdFixes(true);
    const QString ready = BtnPRBuch->text();

    m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("..sende ProjektBuchung")));
    // The punch takes the position of the tap (the road reads the same).
    const Location here = m_s.position.location();
    aktBuchPR.Lon = here.longitude;
    aktBuchPR.Lat = here.latitude;
    PunchRoad::Tap tap{
        aktBuchPR, [area = QPointer<BookingArea>(BtnPRBuch)] { return flashTapped(area); }};
    const PunchSender::Result result = co_await m_s.road.book(std::move(tap));
    if (!self)
        co_return;
    m_sending = false;

    switch (result) {
    case PunchSender::Rejected:
        BtnPRBuch->setEnabled(false);
        BtnPRBuch->setFill(BookingArea::Tomato);
        BtnPRBuch->setText(
            m_s.translator.getSprache(QStringLiteral("Kennung nicht in Personalstamm")));
        break;
    case PunchSender::Stored:
    case PunchSender::Sent:
        BtnPRBuch->setEnabled(false);
        BtnPRBuch->setFill(BookingArea::SpringGreen);
        BtnPRBuch->setText(m_s.translator.getSprache(QStringLiteral("gebucht!")));
        break;
    case PunchSender::NotSent:
        // Nothing was booked: the same punch is ready for another tap.
        BtnPRBuch->setText(ready);
        BtnPRBuch->setFill(BookingArea::LightGreen);
        break;
    }
    if (result == PunchSender::Sent) {
        Q_EMIT punchAccepted();
        // The punches stored earlier follow; the reset timer starts once they are through.
        co_await m_s.offline.SendOfflinePunches();
        if (!self)
            co_return;
    }
    m_s.position.holdFixes(false);
    m_s.reset.timer().stop();
    m_s.reset.timer().start();
}

void ProjectTab::showIdle()
{
    BtnPRBuch->setEnabled(false);
    BtnPRBuch->setFill(BookingArea::LightGrey);
}

void ProjectTab::resetArea()
{
    BtnPRBuch->setText(m_s.translator.getSprache(QStringLiteral("Projekt buchen")));
    BtnPRBuch->setEnabled(false);
    BtnPRBuch->setFill(BookingArea::LightGrey);
}

QAbstractButton &ProjectTab::qrButton() const
{
    return *BtnQRProject;
}

void ProjectTab::retranslate(Translator &translator)
{
    TranslateCaptions(this, [&translator](const QString &t) { return translator.getSprache(t); });
}

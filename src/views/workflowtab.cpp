#include "views/workflowtab.h"

#include "base/clock.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "server/reportrefresh.h"
#include "server/serverlink.h"
#include "widgets/gridhelpers.h"
#include "widgets/waitindicator.h"

#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

namespace {

constexpr int RowHeight = 100;
constexpr int ButtonSize = 48;
// The check-box column keeps the grid's default width, grown with the type like the report
// grids' fixed columns.
constexpr int CheckColumnWidth = 100;

// The check-box column CheckColumn1: the box alone, without the cell's "." beside it.
class CheckOnlyCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
};

} // namespace

WorkflowTab::WorkflowTab(const WorkflowTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIWorkFlow"), QStringLiteral("BtnGetAntrag"),
        QStringLiteral("Anträge aktualisieren"), QStringLiteral("SGAntrag"),
        QStringLiteral("Anträge"), new ApplicationsModel, services.link, services.translator,
        parent),
      m_s(services), m_rows(static_cast<ApplicationsModel *>(model()))
{
    refreshButton()->setFixedSize(ButtonSize, ButtonSize);
    layout()->setAlignment(refreshButton(), Qt::AlignLeft);

    // The default drawing, not the report grids' one-line cells: the tall rows show the
    // texts' line breaks. Plain text only, no rich-text delegate.
    QTableView *SGAntrag = grid();
    SGAntrag->setItemDelegateForColumn(0, new CheckOnlyCell(SGAntrag));
    SGAntrag->setWordWrap(true);
    SGAntrag->setShowGrid(true);
    SGAntrag->horizontalHeader()->show();
    SGAntrag->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView *rows = SGAntrag->verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    keepDesignColumnWidth(SGAntrag, 0, CheckColumnWidth);
    keepHeadersWhole(SGAntrag);
    translateHeaders();

    connect(refreshButton(), &QToolButton::clicked, this, &WorkflowTab::BtnGetAntragClick);
}

QCoro::Task<std::optional<QList<Application>>> WorkflowTab::FetchApplications()
{
    const ReportResult<Application> outcome
        = co_await RefreshForTab(this, ReportServices{m_s.link, m_s.log}, m_s.translator,
            Reports::applications(m_s.link.kennungArg(), m_s.clock.now().date()));
    if (outcome.kind != ReportOutcome::Kind::Fresh)
        co_return std::nullopt; // the link has logged why
    co_return outcome.records;
}

QCoro::Task<> WorkflowTab::BtnGetAntragClick()
{
    const WaitShown wait(refreshWait());
    const QPointer<WorkflowTab> self(this);
    const std::optional<QList<Application>> applications = co_await FetchApplications();
    if (!self || !applications)
        co_return; // the list and its stamp stay as the last successful refresh left them
    showApplications(*applications);
}

void WorkflowTab::showApplications(const QList<Application> &applications)
{
    translateHeaders();
    QList<Application> rows;
    rows.reserve(applications.size() + 1);
    // The stamp row: today's day and month, no progress.
    rows.append({0,
        m_s.translator.getSprache(QStringLiteral("Stand: "))
            + m_s.clock.now().date().toString(QStringLiteral("dd.MM.")),
        QString()});
    rows.append(applications);
    m_rows->setRows(std::move(rows));
    fitColumn(1);
    fitColumn(2);
    WidenToHeaders(grid());
    giveRoomToTexts();
}

void WorkflowTab::giveRoomToTexts()
{
    // The box column's design width is made for the desktop window; on a narrow one (the phone
    // layout on a small screen) it gives way to the texts, which are what is read, down to
    // what the box itself needs.
    QTableView *SGAntrag = grid();
    if (!SGAntrag->isVisible())
        return;
    const int room
        = SGAntrag->viewport()->width() - SGAntrag->columnWidth(1) - SGAntrag->columnWidth(2);
    if (room >= SGAntrag->columnWidth(0))
        return;
    QStyleOptionViewItem option;
    option.initFrom(SGAntrag->viewport());
    option.font = SGAntrag->font();
    const QModelIndex box = m_rows->index(0, 0);
    const int boxWidth = SGAntrag->itemDelegateForIndex(box)->sizeHint(option, box).width();
    SGAntrag->setColumnWidth(0, std::max(boxWidth, room));
}

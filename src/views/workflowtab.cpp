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
#include <QTableWidget>
#include <QToolButton>

namespace {

constexpr int ColumnCount = 3;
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

// Column 0 of a new row: an unticked box nobody can tick.
void makeCheckCell(QTableWidgetItem *item)
{
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
}

} // namespace

WorkflowTab::WorkflowTab(const WorkflowTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIWorkFlow"), QStringLiteral("BtnGetAntrag"),
        QStringLiteral("Anträge aktualisieren"), QStringLiteral("SGAntrag"),
        QStringLiteral("Anträge"), parent),
      m_s(services)
{
    refreshButton()->setFixedSize(ButtonSize, ButtonSize);
    layout()->setAlignment(refreshButton(), Qt::AlignLeft);

    // The default drawing, not the report grids' one-line cells: the tall rows show the
    // texts' line breaks. Plain text only, no rich-text delegate.
    QTableWidget *SGAntrag = grid();
    SGAntrag->setColumnCount(ColumnCount);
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
    waitWhileBusy(m_s.link);
}

void WorkflowTab::translateHeaders()
{
    grid()->setHorizontalHeaderLabels(
        {QString(), m_s.translator.getSprache(QStringLiteral("Antrag")),
            m_s.translator.getSprache(QStringLiteral("Fortschritt"))});
    for (int c = 0; c < ColumnCount; ++c)
        setColumnAlignment(grid(), c, Qt::AlignLeft);
}

QCoro::Task<std::optional<QList<Application>>> WorkflowTab::FetchApplications()
{
    const QString today = m_s.clock.now().date().toString(QStringLiteral("yyyyMMdd"));
    const QString u = QStringLiteral("_");
    ReportRequest request;
    request.function = QString::fromLatin1(ServerFunction::GetAntrag);
    request.arguments = m_s.link.kennungArg() + u + today + u + today + u;
    request.handler = QStringLiteral("BtnGetAntragClick");
    request.parse = [](const QString &payload, ReplyCut *cut) {
        QList<ReportCache::Row> rows;
        for (const Application &a : ParseApplicationsReply(payload, cut))
            rows.append({QString::number(a.number), a.text, a.progress});
        return rows;
    };
    // No cache: the applications are shown from the answer and kept nowhere.
    const ReportOutcome outcome
        = co_await RefreshForTab(this, m_s.link, nullptr, m_s.log, m_s.translator, request);
    if (outcome.kind != ReportOutcome::Kind::Fresh)
        co_return std::nullopt; // the link has logged why
    QList<Application> applications;
    applications.reserve(outcome.rows.size());
    for (const ReportCache::Row &r : outcome.rows)
        applications.append({r.value(0).toInt(), r.value(1), r.value(2)});
    co_return applications;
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
    QTableWidget *SGAntrag = grid();
    SGAntrag->setUpdatesEnabled(false);
    SGAntrag->setRowCount(0);
    translateHeaders();

    const int stamp = AddGridRow(SGAntrag);
    makeCheckCell(SGAntrag->item(stamp, 0));
    SGAntrag->item(stamp, 1)->setText(m_s.translator.getSprache(QStringLiteral("Stand: "))
        + m_s.clock.now().date().toString(QStringLiteral("dd.MM.")));
    SGAntrag->item(stamp, 2)->setText(QString());

    for (const Application &a : applications) {
        const int row = AddGridRow(SGAntrag);
        makeCheckCell(SGAntrag->item(row, 0));
        setCellText(SGAntrag, row, 1, a.text);
        setCellText(SGAntrag, row, 2, a.progress);
    }
    FitColumnWidth(SGAntrag, 1);
    FitColumnWidth(SGAntrag, 2);
    WidenToHeaders(SGAntrag);
    SGAntrag->setUpdatesEnabled(true);
}

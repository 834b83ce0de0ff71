#include "widgets/gridhelpers.h"

#include "base/drawntext.h"
#include "server/replyparsing.h"
#include "widgets/designsize.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QMap>
#include <QPainter>
#include <QTableView>
#include <algorithm>
#include <cmath>

namespace {

constexpr int MinimumColumnWidth = 70;
constexpr int ColumnPadding = 20;
constexpr int RowHeight = 21;
// The type the design's fixed column widths are given for.
constexpr int DesignFontPixels = 11;
// A line counts by its first characters only: a column wider than these is wider than any
// screen, and measuring a huge text from the server would freeze the window.
constexpr qsizetype MeasuredLineLength = 500;

// Rounds to the nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest > 0.5)
        return below + 1;
    if (rest < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

} // namespace

int FittedColumnWidth(const QStringList &cells, const QFontMetricsF &metrics)
{
    // Report grids repeat their texts ("." and a few kinds): each is measured once.
    QHash<QString, double> measured;
    double widest = 0;
    bool any = false;
    const auto measure = [&measured, &metrics](const QString &text) {
        auto it = measured.constFind(text);
        if (it == measured.constEnd())
            it = measured.insert(text, metrics.horizontalAdvance(text));
        return *it;
    };
    for (const QString &cell : cells) {
        // A cell of one short line (nearly all of them) is measured as it is, without a copy.
        if (cell.size() <= MeasuredLineLength && !cell.contains(u'\n') && !cell.endsWith(u'\r')) {
            widest = std::max(widest, measure(cell));
            any = true;
            continue;
        }
        for (const QStringView line : QStringView(cell).tokenize(u'\n')) {
            const QStringView whole = line.endsWith(u'\r') ? line.chopped(1) : line;
            widest = std::max(widest, measure(whole.left(MeasuredLineLength).toString()));
            any = true;
        }
    }
    if (!any)
        return MinimumColumnWidth;
    return std::max(MinimumColumnWidth, int(roundHalfEven(widest)) + ColumnPadding);
}

void FitColumnWidth(QTableView *grid, int column)
{
    const QAbstractItemModel *model = grid->model();
    QStringList cells;
    if (model) {
        const int rows = model->rowCount();
        cells.reserve(rows);
        for (int r = 0; r < rows; ++r)
            cells.append(model->data(model->index(r, column)).toString());
    }
    FitColumnWidth(grid, column, cells);
}

void FitColumnWidth(QTableView *grid, int column, const QStringList &cells)
{
    grid->setColumnWidth(column, FittedColumnWidth(cells, QFontMetricsF(grid->font())));
}

int DesignColumnWidth(const QTableView *grid, int designWidth)
{
    QFont design = grid->font();
    design.setPixelSize(DesignFontPixels);
    return DesignSize(designWidth, grid->font(), design);
}

void WidenToHeaders(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int needed = header->sectionSizeHint(c);
        if (grid->columnWidth(c) < needed)
            grid->setColumnWidth(c, needed);
    }
}

namespace {

// Keeps a grid's columns as the design and the headers want them: puts the design widths
// back after each change of the grid's type, and widens every column to its header's text
// whenever the headers' texts or type change (a style sheet's type arrives after the grid is
// built, a language after its headers).
class ColumnWidths : public QObject {
public:
    explicit ColumnWidths(QTableView *grid)
        : QObject(grid), m_grid(grid), m_header(grid->horizontalHeader())
    {
        grid->installEventFilter(this);
        m_header->installEventFilter(this);
        connect(grid->model(), &QAbstractItemModel::headerDataChanged, this,
            [grid] { WidenToHeaders(grid); });
        connect(grid->model(), &QAbstractItemModel::columnsInserted, this,
            [grid] { WidenToHeaders(grid); });
    }

    static ColumnWidths *of(QTableView *grid)
    {
        for (QObject *child : grid->children()) {
            if (auto *widths = dynamic_cast<ColumnWidths *>(child))
                return widths;
        }
        return new ColumnWidths(grid);
    }

    void keep(int column, int designWidth)
    {
        m_widths.insert(column, designWidth);
        m_grid->setColumnWidth(column, DesignColumnWidth(m_grid, designWidth));
        WidenToHeaders(m_grid);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_grid && type == QEvent::FontChange) {
            for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it)
                m_grid->setColumnWidth(it.key(), DesignColumnWidth(m_grid, it.value()));
            WidenToHeaders(m_grid);
        } else if (watched == m_header
            && (type == QEvent::FontChange || type == QEvent::StyleChange
                || type == QEvent::Polish)) {
            WidenToHeaders(m_grid);
        }
        return false;
    }

private:
    QTableView *m_grid;
    // Kept, not asked of the grid: the header's events still come while the grid is being
    // destroyed, when it is no table any more.
    QHeaderView *m_header;
    QMap<int, int> m_widths;
};

} // namespace

void keepDesignColumnWidth(QTableView *grid, int column, int designWidth)
{
    ColumnWidths::of(grid)->keep(column, designWidth);
}

void keepHeadersWhole(QTableView *grid)
{
    ColumnWidths::of(grid);
    WidenToHeaders(grid);
}

Qt::Alignment columnAlignment(const QAbstractItemModel *model, int column)
{
    if (!model)
        return Qt::AlignLeft;
    const QVariant v = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    const auto a = Qt::Alignment(v.toInt());
    return (a & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
}

void setUpReportGrid(QTableView *grid)
{
    grid->setItemDelegate(new SGDrawColumnCell(grid));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->horizontalHeader()->show();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setStretchLastSection(false);
    QHeaderView *rows = grid->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
}

QRect SGDrawColumnCell::textRect(const QRect &cell)
{
    return cell.adjusted(3, 1, -2, -2);
}

QString SGDrawColumnCell::lineText(const QString &text, const QFontMetrics &metrics, int width)
{
    // Eliding shapes the whole text it is given: a cell that holds more than its bounded
    // prefix (set past setCellText) is cut first.
    return metrics.elidedText(OneLine(DrawPrefix(text)), Qt::ElideRight, std::max(0, width));
}

void SGDrawColumnCell::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The view's background, selection and focus frame; the text is drawn below.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = textRect(opt.rect);
    QPalette::ColorGroup group = QPalette::Normal;
    if (!(opt.state & QStyle::State_Enabled))
        group = QPalette::Disabled;
    else if (!(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QPalette::ColorRole role
        = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;

    painter->save();
    painter->setPen(opt.palette.color(group, role));
    painter->setFont(opt.font);
    const Qt::Alignment align = columnAlignment(index.model(), index.column());
    painter->drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
        lineText(text, QFontMetrics(opt.font), r.width()));
    painter->restore();
}

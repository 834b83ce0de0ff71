#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QFontMetrics;
class QFontMetricsF;
class QTableView;

// What the report grids (journal, time accounts, vacation accounts, applications) share: how
// a column is fitted to its cells, where a column's alignment is held, and how a cell is
// drawn. The grids are views of report models (views/reportmodel.h), whose display text is
// already the bounded text that is drawn.

// Fits a column to its cells' display texts (the header is not measured here:
// WidenToHeaders follows it): see FittedColumnWidth.
void FitColumnWidth(QTableView *grid, int column);
// The same for a column whose display texts the caller has at hand.
void FitColumnWidth(QTableView *grid, int column, const QStringList &cells);

// The width for a column holding these cell texts in a font: 70 at least, else the widest
// line of any cell, rounded to the nearest whole number (halves to even), plus 20. A cell
// with line breaks counts by its widest line; a line by its first 500 characters.
[[nodiscard]] int FittedColumnWidth(const QStringList &cells, const QFontMetricsF &metrics);

// The design gives fixed column widths for the report grids' type of 11 pixels. A grid drawn
// in larger type (the phone layout's) gets them grown in proportion to its line height, so a
// stamp that fits at 11 pixels still fits; never narrower than the design.
[[nodiscard]] int DesignColumnWidth(const QTableView *grid, int designWidth);

// Sets a column to its design width now and again whenever the grid's type changes (a style
// sheet's type arrives after the grid is built). A width the user dragged stays until then.
// The column is widened to its header as keepHeadersWhole does.
void keepDesignColumnWidth(QTableView *grid, int column, int designWidth);

// Widens every shown column that is narrower than its header's whole text in the header's
// current type (QHeaderView::sectionSizeHint); wider columns stay. Called after the columns
// are fitted to their cells.
void WidenToHeaders(QTableView *grid);
// WidenToHeaders now and again whenever the headers' texts or type change.
void keepHeadersWhole(QTableView *grid);

// A column's alignment is what the model's header answers for Qt::TextAlignmentRole; the
// cells are drawn by it. Only left and right are told apart: right (trailing) or left.
[[nodiscard]] Qt::Alignment columnAlignment(const QAbstractItemModel *model, int column);

// The look of a report grid: this cell drawing, rows 21 high, whole-row selection, grid
// lines, a header row, columns the user can resize, no editing.
void setUpReportGrid(QTableView *grid);

// Draws one cell of a report grid: the view's own background, selection and focus, then the
// text in the cell less 3 on the left, 1 at the top, 2 on the right and 2 at the bottom, as
// one line, cut with an ellipsis when it does not fit, right- or left-aligned as its column,
// centred vertically.
class SGDrawColumnCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    [[nodiscard]] static QRect textRect(const QRect &cell);
    // The text as it is drawn into a width: its bounded prefix, control characters and line
    // breaks as blanks, then cut with an ellipsis where it does not fit.
    [[nodiscard]] static QString lineText(
        const QString &text, const QFontMetrics &metrics, int width);
};

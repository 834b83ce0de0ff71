#pragma once

#include "server/reportrefresh.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <functional>

// The rows of a report grid, for a view to show (no widget here). The columns are the
// report's own (ReportColumn): the header text in the language of this run, and the alignment,
// which headerData answers for Qt::TextAlignmentRole and the grid's cell drawing reads.
//
// A cell's display text is its bounded prefix (DrawPrefix), line breaks kept: what is laid
// out and measured is never longer, and the row keeps the text whole.
class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportModel(QList<ReportColumn> columns, QObject *parent = nullptr);

    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The headers through `translate` (getSprache), from the columns' German texts.
    void translateHeaders(const std::function<QString(const QString &)> &translate);
    // A column drawn on the other side for a while (the journal's grid lists the waiting
    // punches with their day on the left); only left and right are told apart.
    void setAlignment(int column, Qt::Alignment alignment);
    // Every column as the report describes it.
    void resetAlignments();

    // The display texts of a column, as data() gives them for Qt::DisplayRole, without a
    // QVariant each: the columns of a month of the journal are fitted to thousands of cells.
    [[nodiscard]] virtual QStringList columnTexts(int column) const = 0;

protected:
    // The display text of a cell, as bounded for drawing.
    [[nodiscard]] static QString bounded(const QString &text);

private:
    QList<ReportColumn> m_columns;
    QStringList m_headers;
    QList<Qt::Alignment> m_alignments;
};

// A report model over typed rows: `cellText` gives a row's text in a column.
template <class Row>
class RowModel : public ReportModel {
public:
    using CellText = QString (*)(const Row &row, int column);

    RowModel(QList<ReportColumn> columns, CellText cellText, QObject *parent = nullptr)
        : ReportModel(std::move(columns), parent), m_cellText(cellText)
    {
    }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role != Qt::DisplayRole
            || !checkIndex(
                index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return bounded(m_cellText(m_rows.at(index.row()), index.column()));
    }

    [[nodiscard]] QStringList columnTexts(int column) const override
    {
        QStringList texts;
        texts.reserve(m_rows.size());
        for (const Row &row : m_rows)
            texts.append(bounded(m_cellText(row, column)));
        return texts;
    }

    // The grid shows these rows from now on, in this order.
    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }

private:
    CellText m_cellText;
    QList<Row> m_rows;
};

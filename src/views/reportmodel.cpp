/*
 * Keeps a report grid's columns and answers Qt's header, flag and column-count queries from them,
 * while row data is left to subclasses. The constructor copies each column's header and alignment
 * into parallel lists. translateHeaders and setAlignment change only those copies, and m_columns
 * keeps the originals for retranslating and for resetAlignments.
 */
#include "views/reportmodel.h"

#include "base/drawntext.h"

ReportModel::ReportModel(QList<ReportColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
    for (const ReportColumn &c : std::as_const(m_columns)) {
        m_headers.append(c.header);
        m_alignments.append(c.alignment);
    }
}

int ReportModel::columnCount(const QModelIndex &parent) const
{
    // A table has no child rows or columns, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_headers.at(section);
    case Qt::TextAlignmentRole: {
        // Only left and right are told apart, always centred vertically: AlignRight|AlignTop gives
        // AlignRight|AlignVCenter.
        const Qt::Alignment side
            = (m_alignments.at(section) & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(int(side | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

Qt::ItemFlags ReportModel::flags(const QModelIndex &index) const
{
    // Read only: a cell can be selected, never edited or ticked.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ReportModel::translateHeaders(const std::function<QString(const QString &)> &translate)
{
    QStringList headers;
    for (const ReportColumn &c : std::as_const(m_columns))
        headers.append(c.header.isEmpty() ? QString() : translate(c.header));
    // Said even when nothing changed, as a grid's new labels always were: the grid widens its
    // columns to the headers again.
    m_headers = headers;
    if (!m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void ReportModel::setAlignment(int column, Qt::Alignment alignment)
{
    // An out-of-range column or an unchanged alignment emits nothing.
    if (column < 0 || column >= m_alignments.size() || m_alignments.at(column) == alignment)
        return;
    m_alignments[column] = alignment;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void ReportModel::resetAlignments()
{
    // Going through setAlignment means only columns that really change emit headerDataChanged.
    for (int c = 0; c < m_columns.size(); ++c)
        setAlignment(c, m_columns.at(c).alignment);
}

QString ReportModel::bounded(const QString &text)
{
    return DrawPrefix(text);
}

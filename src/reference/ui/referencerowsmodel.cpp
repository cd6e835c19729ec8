/*
 * Serves a list of reference rows held in memory to a read-only table view. setRows swaps the rows
 * and titles inside a model reset, so views drop their indexes and read the counts and data again.
 */
#include "reference/ui/referencerowsmodel.h"

namespace zv::reference {

ReferenceRowsModel::ReferenceRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

void ReferenceRowsModel::setRows(ReferenceRows rows, const QStringList &titles)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_titles = titles;
    endResetModel();
}

int ReferenceRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.count(); }

int ReferenceRowsModel::columnCount(const QModelIndex &parent) const
{
    // The column count follows the fields of the rows, not the titles; a section with no title
    // shows an empty header.
    return parent.isValid() ? 0 : int(m_rows.fields.size());
}

QVariant ReferenceRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.count())
        return {};
    const QVariant &v = m_rows.rows[index.row()].value(index.column());
    // Null values show as empty text, and non-null values that are not strings are right-aligned.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return v.isNull() ? QString() : v.toString();
    if (role == Qt::TextAlignmentRole && v.typeId() != QMetaType::QString && !v.isNull())
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ReferenceRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

} // namespace zv::reference

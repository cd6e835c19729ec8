/*
 * Keeps the condition rows in a plain list and shows them to views as a five-column table. Every
 * edit, whether from the grid through setData or from code through setValue, goes through the one
 * field accessor. It emits dataChanged only when the text really changes. Rows are added, removed
 * or cleared with the matching begin/end notifications, so attached views stay in step with the
 * list.
 */
#include "reports/core/conditionrowsmodel.h"

namespace zv::reports {

// Any column past Value2, including one out of range, lands on the joiner, so callers must check
// the range before calling.
QString &ConditionRowsModel::field(ConditionRow &r, int column)
{
    switch (column) {
    case Field:
        return r.field;
    case Operation:
        return r.operation;
    case Value1:
        return r.value1;
    case Value2:
        return r.value2;
    default:
        return r.joiner;
    }
}

void ConditionRowsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ConditionRowsModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(ConditionRow{});
    endInsertRows();
    return row;
}

void ConditionRowsModel::removeConditionRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

bool ConditionRowsModel::setValue(int row, Column column, const QString &value)
{
    // The column is checked as well, because setData casts whatever column the index carries to
    // Column.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return false;
    QString &f = field(m_rows[row], column);
    // Setting the same text still returns true but emits nothing, so views are not repainted for a
    // no-op edit.
    if (f != value) {
        f = value;
        emit dataChanged(index(row, column), index(row, column));
    }
    return true;
}

int ConditionRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ConditionRowsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ConditionRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The const_cast only lets data reuse the non-const accessor; nothing is written through it.
    return field(const_cast<ConditionRow &>(m_rows[index.row()]), index.column());
}

bool ConditionRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    return setValue(index.row(), Column(index.column()), value.toString());
}

Qt::ItemFlags ConditionRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant ConditionRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles are indexed by Column, so their order must follow the enum.
    static const char *const titles[] = {"Поле ", "Оператор", "Значение 1", "Значение 2", "Союз"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

} // namespace zv::reports

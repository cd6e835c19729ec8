#pragma once
// The condition rows of the journal filter as the condition grid shows and
// edits them (columns "Поле ", "Оператор", "Значение 1", "Значение 2",
// "Союз"). The rows belong to the journal browser alone and live as long as
// its window: nothing is kept in the database's scratch tables, which the
// weighing page uses for the axles of the weighing in progress.
#include <QAbstractTableModel>
#include <QList>

#include "reports/core/conditionbuilder.h"

namespace zv::reports {

class ConditionRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Field, Operation, Value1, Value2, Joiner, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    const QList<ConditionRow> &rows() const { return m_rows; }
    void clear();
    // Appends an empty row; returns its number.
    int appendRow();
    void removeConditionRow(int row);
    // Sets one field of a row; false when the row does not exist.
    bool setValue(int row, Column column, const QString &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QString &field(ConditionRow &r, int column);
    QList<ConditionRow> m_rows;
};

} // namespace zv::reports

#pragma once
// Read-only grid model over the rows of a reference list held in memory
// (identifier first, then the shown fields).
#include <QAbstractTableModel>

#include "reference/core/referencebooks.h"

namespace zv::reference {

class ReferenceRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReferenceRowsModel(QObject *parent = nullptr);

    // Rows and the column titles; column 0 of the rows is the identifier.
    void setRows(ReferenceRows rows, const QStringList &titles);
    const ReferenceRows &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReferenceRows m_rows;
    QStringList m_titles;
};

} // namespace zv::reference

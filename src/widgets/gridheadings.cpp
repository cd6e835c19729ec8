/*
 * keepHeadingsWhole widens the columns at once and again on each model reset or heading change.
 * The connections take the grid as context, so they end with it. Only the model present at the
 * call is watched.
 */
#include "widgets/gridheadings.h"

#include <QHeaderView>
#include <QTableView>

namespace zv {

namespace {

void widenToHeadings(QTableView *grid)
{
    QHeaderView *h = grid->horizontalHeader();
    for (int c = 0; c < h->count(); ++c)
        if (grid->columnWidth(c) < h->sectionSizeHint(c))
            grid->setColumnWidth(c, h->sectionSizeHint(c));
}

} // namespace

void keepHeadingsWhole(QTableView *grid)
{
    widenToHeadings(grid);
    if (QAbstractItemModel *model = grid->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid] { widenToHeadings(grid); });
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, grid, [grid] { widenToHeadings(grid); });
    }
}

} // namespace zv

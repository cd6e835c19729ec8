#pragma once
// Grid headings are never cut: every column is at least as wide as its
// heading needs, now and after each reset of the grid's rows. Wider columns
// (set by the window or by the operator) stay as they are.
class QTableView;

namespace zv {

void keepHeadingsWhole(QTableView *grid);

} // namespace zv

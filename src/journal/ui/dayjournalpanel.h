#pragma once
// The journal of the day on the weighing page: its navigator and its grid
// over the shared query of the day's events, which move together; rows
// carrying the weight just measured are drawn red, the "Кадр" cell carries
// a "..." button for the event's snapshot, the context menu the crossing
// plot of a dynamic weighing.
#include <QWidget>

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QTableView;

namespace zv::store {
class DatasetModel;
class TBVDMod1;
} // namespace zv::store

namespace zv::journal {

class TWeighingPage;

class DayJournalPanel : public QWidget {
    Q_OBJECT
public:
    // The page tells whether a row is drawn red (journalRowMarked); it is
    // asked at every drawing.
    DayJournalPanel(zv::store::TBVDMod1 &dm, const TWeighingPage &page, QWidget *parent = nullptr);

    // Moves the grid (and the query) to a row.
    void setRow(int row);
    // The grid stands on the row the query stands on.
    void followQuery();
    // Draws the rows again (the marking changed).
    void redraw();
    // Standard widths of the columns (titles, dates and times whole).
    void fitColumns();
    QTableView *grid() const { return DBGrid1; }

    // Draws one cell: a marked row is filled pure red with its text in
    // white. False when the cell is drawn the normal way.
    bool DBGrid1DrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

signals:
    // The "..." of a "Кадр" cell: the snapshot of that row's event.
    void snapshotRequested();
    // "График проезда" of the context menu.
    void plotRequested();

private:
    void cursorMoved(int recNo);
    void gridRowChanged(int row);

    zv::store::TBVDMod1 &m_dm;
    const TWeighingPage &m_page;
    QWidget *DBNav = nullptr;
    QTableView *DBGrid1 = nullptr;
    zv::store::DatasetModel *m_model = nullptr;
    bool m_syncing = false;
};

} // namespace zv::journal

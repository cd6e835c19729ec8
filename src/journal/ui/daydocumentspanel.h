#pragma once
// The vehicle of the weighing and the cargo documents of the day on the
// weighing page: two grids over their shared queries, "Справочник ТС", and
// "Заполнить документ" / "Изменить документ" for the document the grid
// stands on.
#include <QWidget>

class QDate;
class QPushButton;
class QTableView;

namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

class DayDocumentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DayDocumentsPanel(zv::store::TBVDMod1 &dm, QWidget *parent = nullptr);

    // The documents of the day; false when the query could not be opened (box shown).
    bool openDay(const QDate &day);
    // The row of the documents grid the operator stands on; -1 when none.
    int currentDocumentRow() const;
    // Standard widths of the documents grid's columns.
    void fitColumns();

signals:
    void vehiclesReferenceRequested(); // "Справочник ТС"
    void fillRequested();              // "Заполнить документ"
    void changeRequested();            // "Изменить документ"

private:
    zv::store::TBVDMod1 &m_dm;
    QTableView *DBGrid2 = nullptr;
    QPushButton *BtAddTs = nullptr;
    QTableView *DBGrid3 = nullptr;
    QPushButton *BtWriteDoc = nullptr;
    QPushButton *BtUpDoc = nullptr;
};

} // namespace zv::journal

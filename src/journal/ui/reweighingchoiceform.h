#pragma once
// The re-weighing choice: the latest event of the journal's day, shown in
// one grid row, with "Повторить взвешивание" and "Отмена".
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

class TBVSelEvenForm : public QDialog {
    Q_OBJECT
public:
    // Shows the row of BVQSelEven (placed on the event by the caller).
    explicit TBVSelEvenForm(zv::store::TBVDMod1 &dm, QWidget *parent = nullptr);

private:
    QLabel *lbMes = nullptr;
    QTableView *DBGrid1 = nullptr;
    QPushButton *BtRepit = nullptr;
    QPushButton *BtCancel = nullptr;
};

} // namespace zv::journal

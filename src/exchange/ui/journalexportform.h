#pragma once
// The window "Экспорт журнала событий в программу "Excel"": the journal of a
// period in a grid, the period dialog, and the transfer of the period's
// weighings with a net weight into a workbook that is then opened with the
// desktop's program for spreadsheets.
#include <QDate>
#include <QDialog>

class QPushButton;
class QTableView;

namespace zv::store {
class DatasetModel;
}

namespace zv::exchange {

class TBVImpJrnForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVImpJrnForm(QWidget *parent = nullptr);

    QDate periodBegin() const { return m_beg; }
    QDate periodEnd() const { return m_end; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void BtWriteClick();
    void BtCreateTableClick();
    void BtExitClick();
    void openPeriod();

    QTableView *DBGrid1 = nullptr;
    QPushButton *BtWrite = nullptr;
    QPushButton *BtCreateTable = nullptr;
    QPushButton *BtExit = nullptr;
    zv::store::DatasetModel *m_model = nullptr;
    QDate m_beg, m_end;
    bool m_shown = false;
};

} // namespace zv::exchange

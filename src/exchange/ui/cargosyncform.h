#pragma once
// The window "Синхронизация справочника "Виды грузов" с 1С": the local cargo
// reference beside the item list loaded from the accounting system's file,
// with the buttons that load the list and bring the reference into line.
#include <QDialog>

class QPushButton;
class QTableView;

namespace zv::store {
class DatasetModel;
}

namespace zv::exchange {

class TBVSyncRefForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVSyncRefForm(QWidget *parent = nullptr);

private:
    void BtImportClick();
    void BtSyncClick();
    void BtExitClick();

    QTableView *DBGridCargo = nullptr;
    QTableView *DBGridMemCargo = nullptr;
    QPushButton *BtImport = nullptr;
    QPushButton *BtSync = nullptr;
    QPushButton *BtExit = nullptr;
    zv::store::DatasetModel *m_cargoModel = nullptr;
    zv::store::DatasetModel *m_memModel = nullptr;
    int m_skippedAtImport = 0; // lines of the last imported file that were not taken
};

} // namespace zv::exchange

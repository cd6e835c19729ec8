#pragma once
// "Администрирование БД" when the site has no external administration
// program: the backups of the database (date, size, events), a backup made
// now, the check of a backup, and a restore that takes place at the next
// start (the running workstation cannot replace the database it holds).
#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zv::app {

class TDbMaintenanceForm : public QDialog {
    Q_OBJECT
public:
    explicit TDbMaintenanceForm(QWidget *parent = nullptr);

    // Reads the folder of the backups again.
    void refresh();

private:
    void BtBackupNowClick();
    void BtVerifyClick();
    void BtRestoreClick();
    void BtCancelRestoreClick();
    QString selectedBackup() const;
    void showRequest();

    QLabel *LbFolder;
    QTableWidget *GridBackups;
    QLabel *LbRequest;
    QPushButton *BtBackupNow;
    QPushButton *BtVerify;
    QPushButton *BtRestore;
    QPushButton *BtCancelRestore;
    QPushButton *BtClose;
};

} // namespace zv::app

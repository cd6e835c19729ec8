#pragma once
// "Проезды через весы": the crossings of the platform of a period, by
// default those without a weighing in the journal. Opened from the journal
// browser.
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace zv::reports {

class TBVPassesForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVPassesForm(QWidget *parent = nullptr);

    // Creates the window, shows it modally, destroys it.
    static void PassesExecute(QWidget *parent);

    // The grid's headings.
    static const QStringList &headings();

private slots:
    void BtShowClick();

private:
    QDateEdit *DateEditFrom = nullptr, *DateEditTo = nullptr;
    QCheckBox *ChBUnrecorded = nullptr;
    QPushButton *BtShow = nullptr, *BtClose = nullptr;
    QTableView *DBGridPasses = nullptr;
    QLineEdit *EditCountPasses = nullptr;
    QStandardItemModel *m_rows = nullptr;
};

} // namespace zv::reports

#pragma once
// "Выбор полей": which of the sixteen result columns the journal browser
// shows. Left the shown names, right the internal names; all start unchecked.
#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

namespace zv::reports {

class TBVSelFieldsForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVSelFieldsForm(QWidget *parent = nullptr);

    // After "Выбор": column i is shown exactly when left item i is checked.
    QList<bool> chosen() const;

private slots:
    void BtSelClick();
    void syncRight();

private:
    QListWidget *ChLBN, *ChLBF;
    QPushButton *BtSel, *BtOk, *BtCancel;
};

} // namespace zv::reports

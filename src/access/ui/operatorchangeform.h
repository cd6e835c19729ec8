#pragma once
// Change of operator: another user takes over the running program without a
// restart. Only administrators and operators may take over.
#include <QDialog>
#include <optional>

#include "access/core/usersdb.h"

class QLineEdit;
class QPushButton;

namespace zv::access {

class TBVChangeOperForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVChangeOperForm(QWidget *parent = nullptr);
    // Fills "Текущий оператор" with the user of the run.
    void showCurrentOperator();
    void BtOKClick();

    // The user who took over; empty until OK.
    const std::optional<UserRecord> &newOperator() const { return m_user; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::optional<UserRecord> m_user;
    QLineEdit *EditCurrOper;
    QLineEdit *EditCurrUsr;
    QLineEdit *EditNewUsr;
    QLineEdit *EditPassUsr;
    QPushButton *BtOK;
    QPushButton *BtCancel;
};

} // namespace zv::access

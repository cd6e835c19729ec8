#pragma once
// Login dialog: user name and password, checked against USERS. OK sets the
// values of the run; the user who logged in is kept for the caller, which
// applies the group's rights and shows the operator's name.
#include <QDialog>
#include <optional>

#include "access/core/usersdb.h"

class QLineEdit;
class QPushButton;

namespace zv::access {

class TDlgPassForm : public QDialog {
    Q_OBJECT
public:
    explicit TDlgPassForm(QWidget *parent = nullptr);

    void BitBtn1Click();
    void BitBtn2Click();

    void reject() override; // any way of closing other than OK is a cancel

    // The user who logged in; empty until OK.
    const std::optional<UserRecord> &loggedInUser() const { return m_user; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::optional<UserRecord> m_user;
    QLineEdit *EditUser;
    QLineEdit *EditPass;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
};

} // namespace zv::access

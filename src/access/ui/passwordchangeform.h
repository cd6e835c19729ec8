#pragma once
// Password-change dialog. For the user's password ("USR") the first box
// holds the old one; for the journal password ("JRN") it holds the current
// user's own password, which authorises the change.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zv::access {

// Which password the dialog changes.
enum class PasswordKind { User, Journal };

class TBVChangePassForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVChangePassForm(PasswordKind kind, QWidget *parent = nullptr);

    void FormShow();
    void BtOkClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool journalMode() const { return m_kind == PasswordKind::Journal; }
    void applyModeLabel();

    PasswordKind m_kind;
    QLineEdit *EditUsr;
    QLabel *Lb2;
    QLineEdit *EditOldPass;
    QLineEdit *EditNewPass;
    QLineEdit *EditConfPass;
    QPushButton *BtOk;
    QPushButton *BtCancel;
};

// Main-window actions "Пароль пользователя" and "Пароль для журнала событий".
void ChangePassUsrExecute(QWidget *parent);
void ChangePassJrnExecute(QWidget *parent);

// Forced change at the first login of a user whose record asks for it.
// False when the flag could not be cleared (the caller skips the rest of
// its preparation).
bool forcedPasswordChange(QWidget *parent);

} // namespace zv::access

/*
 * Changes either the current user's password or the journal password, chosen by the PasswordKind
 * given at construction. In both modes the first field must hold the current user's own password,
 * and BtOkClick then requires the new password and its confirmation to agree before storing it.
 * forcedPasswordChange drives the user-mode dialog for a user whose CHANGE_P is 1. It decides
 * success by comparing the stored hash before and after, not by the dialog's result.
 */
#include "access/ui/passwordchangeform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/core/usersdb.h"
#include "access/ui/bannerstrip.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "store/core/dberror.h"
#include "widgets/accessible.h"

namespace zv::access {

TBVChangePassForm::TBVChangePassForm(PasswordKind kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("BVChangePassForm"));
    setWindowTitle(QStringLiteral("Смена пароля"));
    setModal(true);

    EditUsr = new QLineEdit(this);
    EditUsr->setObjectName(QStringLiteral("EditUsr"));
    // The field is read-only; FormShow fills it with the name of the run's user.
    EditUsr->setReadOnly(true);
    EditOldPass = new QLineEdit(this);
    EditOldPass->setObjectName(QStringLiteral("EditOldPass"));
    EditNewPass = new QLineEdit(this);
    EditNewPass->setObjectName(QStringLiteral("EditNewPass"));
    EditConfPass = new QLineEdit(this);
    EditConfPass->setObjectName(QStringLiteral("EditConfPass"));
    for (QLineEdit *e : {EditOldPass, EditNewPass, EditConfPass})
        e->setEchoMode(QLineEdit::Password);

    auto *lbUsr = zv::caption(new QLabel(QStringLiteral("Пользователь"), this), EditUsr);
    Lb2 = zv::caption(new QLabel(QStringLiteral("Старый пароль"), this), EditOldPass);
    Lb2->setObjectName(QStringLiteral("Lb2"));
    auto *lbNew = zv::caption(new QLabel(QStringLiteral("Новый пароль"), this), EditNewPass);
    auto *lbConf = zv::caption(new QLabel(QStringLiteral("Подтверждение"), this), EditConfPass);

    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));

    auto *form = new QFormLayout;
    form->addRow(lbUsr, EditUsr);
    form->addRow(Lb2, EditOldPass);
    form->addRow(lbNew, EditNewPass);
    form->addRow(lbConf, EditConfPass);
    layOutUnderBanner(this, form, BtOk, BtCancel);

    setTabOrder(EditUsr, EditOldPass);
    setTabOrder(EditOldPass, EditNewPass);
    setTabOrder(EditNewPass, EditConfPass);
    setTabOrder(EditConfPass, BtOk);
    setTabOrder(BtOk, BtCancel);

    connect(BtOk, &QPushButton::clicked, this, &TBVChangePassForm::BtOkClick);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Label the box now so the layout is sized for its text.
    applyModeLabel();
}

void TBVChangePassForm::applyModeLabel()
{
    // In journal mode the box asks for the user's password, since the old journal password is
    // never checked.
    Lb2->setText(journalMode() ? QStringLiteral("Пароль пользователя") : QStringLiteral("Старый пароль"));
    zv::caption(Lb2, EditOldPass);
}

void TBVChangePassForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Runs on every show, so the name and title follow the run's user at that moment; a missing user
// or a database error leaves the name empty.
void TBVChangePassForm::FormShow()
{
    EditOldPass->setFocus();
    QString name;
    try {
        if (auto user = findUserById(run().CurrUserID))
            name = user->name;
    } catch (const store::DbError &e) {
        Messages::error(e.message());
    }
    EditUsr->setText(name);
    applyModeLabel();
    if (journalMode()) {
        setWindowTitle(QStringLiteral("Смена пароля") + QStringLiteral(" для журнала событий"));
    } else {
        setWindowTitle(QStringLiteral("Смена пароля") + QStringLiteral(" пользователя ") + name);
    }
}

void TBVChangePassForm::BtOkClick()
{
    std::optional<UserRecord> user;
    try {
        // The user is looked up again by the run's identifier rather than taken from the shown
        // name.
        user = findUserById(run().CurrUserID);
    } catch (const store::DbError &e) {
        Messages::error(e.message());
        return;
    }
    // A user deleted meanwhile has no password to check against: nothing matches.
    if (!user || !passwordsMatch(EditOldPass->text(), user->password)) {
        EditOldPass->clear();
        Messages::warning(journalMode() ? QStringLiteral("Неправильно введен пароль пользователя")
                                        : QStringLiteral("Неправильно введен старый пароль"));
        EditOldPass->setFocus();
        return;
    }
    // The two fields are compared by the upperKey of each text, not by the raw texts; a mismatch
    // clears both fields and keeps the dialog open.
    if (upperKey(EditNewPass->text()) != upperKey(EditConfPass->text())) {
        EditNewPass->clear();
        EditConfPass->clear();
        Messages::warning(QStringLiteral("Новый пароль и его подтверждение не совпадают"));
        EditNewPass->setFocus();
        return;
    }
    try {
        // The journal password is written into the PASSJRN row; a user password goes to this
        // user's row in USERS.
        if (journalMode())
            storeJournalPassword(EditNewPass->text());
        else
            storeUserPassword(user->id, EditNewPass->text());
    } catch (const store::DbError &e) {
        Messages::error(QStringLiteral("Ошибка при работе с БД:") + e.message());
        // The password stays as it was; the dialog closes all the same.
        reject();
        return;
    }
    accept();
}

void ChangePassUsrExecute(QWidget *parent)
{
    TBVChangePassForm dlg(PasswordKind::User, parent);
    // The dialog's result is not returned; forcedPasswordChange finds out from the stored hash
    // whether anything changed.
    dlg.exec();
}

void ChangePassJrnExecute(QWidget *parent)
{
    TBVChangePassForm dlg(PasswordKind::Journal, parent);
    dlg.exec();
}

bool forcedPasswordChange(QWidget *parent)
{
    const int id = run().CurrUserID;
    QString remembered;
    try {
        const auto user = findUserById(id);
        // Only a CHANGE_P equal to 1 forces a change; 0, any other value or a user not found let
        // the run go on with true.
        if (!user || user->changeP != 1)
            return true;
        // Keeps the stored hash from before the change, to compare with afterwards.
        remembered = user->password;
    } catch (const store::DbError &e) {
        Messages::error(e.message());
        return false;
    }
    Messages::information(QStringLiteral("Вам надо сменить пароль"));
    ChangePassUsrExecute(parent);

    QString now;
    try {
        reopenUsers();
        const auto user = findUserById(id);
        // A user deleted meanwhile counts as unchanged, because the remembered hash is used.
        now = user ? user->password : remembered;
    } catch (const store::DbError &e) {
        Messages::error(e.message());
        return false;
    }
    // Cancel, a failed check, a storage error or retyping the current password (which stays as
    // stored) all leave the hash equal. The flag then stays set, so the next call asks again, yet
    // true is returned.
    if (now == remembered) {
        Messages::information(QStringLiteral("Пароль не изменился"));
        return true;
    }
    try {
        // The flag is cleared only after a real change, and the query is then re-opened so later
        // reads see the cleared flag.
        clearChangeFlag(id);
        reopenUsers();
    } catch (const store::DbError &e) {
        Messages::error(QStringLiteral("Ошибка при работе с БД:") + e.message());
        return false;
    }
    Messages::information(QStringLiteral("Пароль был успешно заменен"));
    return true;
}

} // namespace zv::access

/*
 * Runs the login. BitBtn1Click re-opens the users query, finds the typed name and checks the
 * password against the stored hash. It then sets the run's current user and keeps the record for
 * loggedInUser before accepting. Every other way out goes through reject, which sets CurrUserID to
 * -1 so no user is left in the run.
 */
#include "access/ui/loginform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/core/usersdb.h"
#include "access/ui/bannerstrip.h"
#include "access/ui/rightsguard.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "store/core/dberror.h"
#include "widgets/accessible.h"

namespace zv::access {

TDlgPassForm::TDlgPassForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgPassForm"));
    setWindowTitle(QString());
    setModal(true);

    EditUser = new QLineEdit(this);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditPass = new QLineEdit(this);
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setEchoMode(QLineEdit::Password);

    auto *lbUser = zv::caption(new QLabel(QStringLiteral("Пользователь"), this), EditUser);
    auto *lbPass = zv::caption(new QLabel(QStringLiteral("Пароль"), this), EditPass);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *form = new QFormLayout;
    form->addRow(lbUser, EditUser);
    form->addRow(lbPass, EditPass);
    layOutUnderBanner(this, form, BitBtn1, BitBtn2);

    setTabOrder(EditUser, EditPass);
    setTabOrder(EditPass, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &TDlgPassForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TDlgPassForm::BitBtn2Click);
}

void TDlgPassForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    centerOnScreen(this);
    EditUser->setFocus();
}

void TDlgPassForm::BitBtn1Click()
{
    std::optional<UserRecord> user;
    try {
        // The query is re-opened first, so users added or changed since the last read are found.
        reopenUsers();
        user = findUserByName(EditUser->text());
    } catch (const store::DbError &e) {
        Messages::error(QStringLiteral("Ошибка при открытии таблицы \"Пользователи\" :") + e.message());
        return;
    }
    if (!user) {
        const QString typed = EditUser->text();
        // An unknown name clears the name field but leaves the password as typed.
        EditUser->clear();
        // A long name is quoted shortened: the box must stay readable.
        Messages::warning(QStringLiteral("Пользователя: ") + quotedExcerpt(typed) + QStringLiteral(" нет в БД"));
        EditUser->setFocus();
        return;
    }
    if (!passwordsMatch(EditPass->text(), user->password)) {
        // A wrong password clears only the password; the user name stays for the next try.
        EditPass->clear();
        Messages::warning(QStringLiteral("Неправильно введен пароль"));
        EditPass->setFocus();
        return;
    }
    setCurrentUser(*user);
    // The record is set before accept, because the caller reads loggedInUser after exec returns.
    m_user = user;
    accept();
}

void TDlgPassForm::BitBtn2Click() { reject(); }

void TDlgPassForm::reject()
{
    // -1 marks the run as having no logged-in user. Escape and the window's close button come here
    // too, not only Отмена.
    run().CurrUserID = -1;
    QDialog::reject();
}

} // namespace zv::access

/*
 * Lets another user take over the running program. showCurrentOperator fills the disabled
 * current-operator fields from the run's user. BtOKClick checks the new user's name, password and
 * level in that order, then makes him the run's current user and keeps the record for newOperator.
 * A failed check shows a warning and leaves the dialog open with the typed texts in place.
 */
#include "access/ui/operatorchangeform.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/core/accessrules.h"
#include "access/core/usersdb.h"
#include "access/ui/rightsguard.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "store/core/dberror.h"
#include "widgets/accessible.h"

namespace zv::access {

namespace {
// Makes a line edit with its caption label as one row of the form; the edit is parented to the
// group box it sits in.
QLineEdit *labelledEdit(QFormLayout *form, const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    form->addRow(zv::caption(new QLabel(caption, parent), edit), edit);
    return edit;
}
} // namespace

TBVChangeOperForm::TBVChangeOperForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVChangeOperForm"));
    setWindowTitle(QStringLiteral("Смена оператора"));
    setModal(true);

    auto *current = new QGroupBox(QStringLiteral("Текущий оператор"), this);
    auto *currentForm = new QFormLayout(current);
    EditCurrOper = labelledEdit(currentForm, QStringLiteral("Ф.И.О."), QStringLiteral("EditCurrOper"), current);
    EditCurrUsr = labelledEdit(currentForm, QStringLiteral("Пользователь"), QStringLiteral("EditCurrUsr"), current);
    // These fields are disabled: they only show who is logged in now, and they stay out of the tab
    // order.
    EditCurrOper->setEnabled(false);
    EditCurrOper->setMinimumWidth(300); // room for a full name
    EditCurrUsr->setEnabled(false);

    auto *next = new QGroupBox(QStringLiteral("Новый оператор "), this);
    auto *nextForm = new QFormLayout(next);
    EditNewUsr = labelledEdit(nextForm, QStringLiteral("Пользователь"), QStringLiteral("EditNewUsr"), next);
    EditPassUsr = labelledEdit(nextForm, QStringLiteral("Пароль"), QStringLiteral("EditPassUsr"), next);
    EditPassUsr->setEchoMode(QLineEdit::Password);

    BtOK = new QPushButton(QStringLiteral("OK"), this);
    BtOK->setObjectName(QStringLiteral("BtOK"));
    BtOK->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(current);
    layout->addWidget(next);
    layout->addLayout(buttons);

    // The tab chain starts at the new user's name, where showEvent also puts the focus.
    setTabOrder(EditNewUsr, EditPassUsr);
    setTabOrder(EditPassUsr, BtOK);
    setTabOrder(BtOK, BtCancel);

    connect(BtOK, &QPushButton::clicked, this, &TBVChangeOperForm::BtOKClick);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TBVChangeOperForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    EditNewUsr->setFocus();
}

void TBVChangeOperForm::BtOKClick()
{
    std::optional<UserRecord> user;
    try {
        // Unlike the login, the users query is not re-opened before the search.
        user = findUserByName(EditNewUsr->text());
    } catch (const store::DbError &e) {
        Messages::error(e.message());
        return;
    }
    if (!user) {
        Messages::warning(QStringLiteral("Пользователя: ") + quotedExcerpt(EditNewUsr->text())
                          + QStringLiteral(" нет в БД"));
        return;
    }
    if (!passwordsMatch(EditPassUsr->text(), user->password)) {
        Messages::warning(QStringLiteral("Неправильно введен пароль"));
        return;
    }
    // Even with the right name and password, the takeover is refused when the user's group is not
    // allowed to take over.
    if (!mayTakeOverAsOperator(user->level)) {
        Messages::warning(QStringLiteral("Вы не входите в группы: \"Администраторы\", \"Операторы\""));
        return;
    }
    setCurrentUser(*user);
    // The record is kept before accept so the caller can read newOperator once exec returns.
    m_user = user;
    accept();
}

void TBVChangeOperForm::showCurrentOperator()
{
    try {
        // When the run's user is not found the fields stay empty; a database error is shown but
        // the dialog still opens.
        if (auto current = findUserById(run().CurrUserID)) {
            EditCurrOper->setText(current->longName);
            EditCurrUsr->setText(current->name);
        }
    } catch (const store::DbError &e) {
        Messages::error(e.message());
    }
}

} // namespace zv::access

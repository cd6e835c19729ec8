/*
 * Asks for the journal password before a guarded action. journalPassword runs the dialog modally,
 * and each OK re-reads both stored journal passwords and accepts when the typed text matches
 * either of them. A wrong text is cleared and the dialog stays open for another try.
 */
#include "access/ui/journalpasswordform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/core/accessrules.h"
#include "access/core/usersdb.h"
#include "access/ui/bannerstrip.h"
#include "base/messages.h"
#include "store/core/dberror.h"
#include "widgets/accessible.h"

namespace zv::access {

TBVPassJrnForm::TBVPassJrnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVPassJrnForm"));
    setWindowTitle(QStringLiteral("Пароль на редактирование"));
    setModal(true);

    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    auto *label = zv::caption(new QLabel(QStringLiteral("Введите пароль"), this), Password);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Cancel is not an auto-default button, so Enter presses the default OK even when the focus is
    // on Cancel.
    CancelBtn->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Password);
    layout->addLayout(buttons);

    setTabOrder(Password, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, &TBVPassJrnForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TBVPassJrnForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialog is centred and focused on each show, so the password can be typed at once.
    centerOnScreen(this);
    Password->setFocus();
}

void TBVPassJrnForm::OKBtnClick()
{
    JournalPasswords stored;
    try {
        // The passwords are read anew on each OK, so a password changed since the dialog opened is
        // the one checked.
        stored = journalPasswords();
    } catch (const store::DbError &e) {
        // Not one of the guarded operations: the plain error text, the dialog stays.
        Messages::error(e.message());
        return;
    }
    const QString typed = Password->text();
    // The typed text is tried against the first stored column, then the second; either match
    // accepts.
    if (passwordsMatch(typed, stored.first) || passwordsMatch(typed, stored.second)) {
        accept();
        return;
    }
    Messages::warning(QStringLiteral("Неверный пароль, попробуйте еще раз."));
    Password->clear();
    Password->setFocus();
}

bool journalPassword(QWidget *parent)
{
    TBVPassJrnForm dlg(parent);
    // The result is true only when OK found a match; Cancel, Escape or closing the window give
    // false.
    return dlg.exec() == QDialog::Accepted;
}

} // namespace zv::access

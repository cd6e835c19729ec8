/*
 * Wraps the access dialogs behind the OperatorChecks interface. guardActions must be called before
 * the group rights can follow a login or a change of operator. Each success emits operatorChanged
 * with the user's short name.
 */
#include "access/ui/operatoraccess.h"

#include "access/ui/journalpasswordform.h"
#include "access/ui/loginform.h"
#include "access/ui/operatorchangeform.h"
#include "access/ui/passwordchangeform.h"
#include "access/ui/rightsguard.h"

namespace zv::access {

OperatorAccess::OperatorAccess(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("OperatorAccess")); }

void OperatorAccess::guardActions(const QHash<QString, QAction *> &actions)
{
    // Replaces any earlier guard; the new one is owned by this object.
    delete m_rights;
    m_rights = new RightsGuard(actions, this);
}

bool OperatorAccess::login(QWidget *parent)
{
    TDlgPassForm dlg(parent);
    if (dlg.exec() != QDialog::Accepted || !dlg.loggedInUser())
        return false;
    const UserRecord &user = *dlg.loggedInUser();
    // Before guardActions there is no guard, and the login still succeeds without switching any
    // actions.
    if (m_rights)
        m_rights->applyGroup(user.level);
    emit operatorChanged(user.shortName);
    return true;
}

bool OperatorAccess::forcedPasswordChange(QWidget *parent) { return access::forcedPasswordChange(parent); }

bool OperatorAccess::journalPassword(QWidget *parent) { return access::journalPassword(parent); }

bool OperatorAccess::changeOperator(QWidget *parent)
{
    TBVChangeOperForm dlg(parent);
    dlg.showCurrentOperator();
    if (dlg.exec() != QDialog::Accepted || !dlg.newOperator())
        return false;
    const UserRecord &user = *dlg.newOperator();
    // A takeover uses switchOperatorActions with the new user's level rather than applyGroup.
    if (m_rights)
        m_rights->switchOperatorActions(user.level);
    emit operatorChanged(user.shortName);
    return true;
}

void OperatorAccess::changeUserPassword(QWidget *parent) { ChangePassUsrExecute(parent); }

void OperatorAccess::changeJournalPassword(QWidget *parent) { ChangePassJrnExecute(parent); }

} // namespace zv::access

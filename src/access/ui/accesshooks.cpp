/*
 * Connects the access dialogs to the main window. installHooks stores this file's functions and
 * the password-dialog entry points in the shared hooks(), so it must run before the main window
 * calls any of them. The other functions run a login, apply the group's rights and build the users
 * page.
 */
#include "access/ui/accesshooks.h"

#include "access/ui/journalpasswordform.h"
#include "access/ui/loginform.h"
#include "access/ui/operatorchangeform.h"
#include "access/ui/passwordchangeform.h"
#include "access/ui/rightsguard.h"
#include "access/ui/userspage.h"
#include "app/ui/hooks.h"
#include "base/runvalues.h"

namespace zv::access {

bool login(QWidget *mainWindow)
{
    TDlgPassForm dlg(mainWindow);
    return dlg.exec() == QDialog::Accepted;
}

void applyGroupRights(QWidget *mainWindow)
{
    // Without a main window there are no actions to switch, so nothing is done.
    if (mainWindow)
        RightsGuard::of(mainWindow)->applyGroup(run().CurrUserGroup);
}

TUsersPage *attachUsersPage(const std::function<void(QWidget *, std::function<void()>)> &setUsersPage,
                            const std::function<void()> &leavePages)
{
    auto *page = new TUsersPage;
    setUsersPage(page, [page] { page->UserGroupExecute(); });
    QObject::connect(page, &TUsersPage::leavePage, page, [leavePages] { leavePages(); });
    return page;
}

void installHooks()
{
    Hooks &h = hooks();
    h.login = &login;
    h.forcedPasswordChange = &forcedPasswordChange;
    h.journalPassword = &journalPassword;
    h.applyGroupRights = &applyGroupRights;
    h.changeOperator = &BtChangeOperClick;
    h.changeUserPassword = &ChangePassUsrExecute;
    h.changeJournalPassword = &ChangePassJrnExecute;
}

} // namespace zv::access

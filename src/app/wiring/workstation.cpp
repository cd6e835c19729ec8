#include "app/wiring/workstation.h"

#include "access/ui/accesshooks.h"
#include "app/ui/mainform.h"
#include "reports/ui/bvevenjrnform.h"

namespace zv {

void wireWorkstation(TMainForm &window)
{
    // Users and access: login, passwords, change of operator, group rights
    // and the page "Пользователи и группы".
    access::installHooks();
    TMainForm *w = &window;
    access::attachUsersPage([w](QWidget *page, std::function<void()> prepare) { w->setUsersPage(page, std::move(prepare)); },
                            [w] { w->leavePages(); });
    // Journal browser and report ("По журналу событий"), for every group.
    window.setActionHandler(QStringLiteral("ReportJrn"), [w] { reports::TBVEvenJrnForm::ReportJrnExecute(w); });
    // Actions whose windows are not part of this version keep the main
    // window's own answer: a message saying so.
}

} // namespace zv

#include "app/wiring/workstation.h"

#include "access/ui/accesshooks.h"
#include "app/ui/mainform.h"
#include "app/ui/settingspage.h"
#include "exchange/ui/exchangeactions.h"
#include "journal/ui/weighingpage.h"
#include "reports/ui/bvevenjrnform.h"

using zv::journal::TWeighingPage;
using zv::app::TMainForm;

namespace zv {

void wireWorkstation(TMainForm &window)
{
    // Users and access: login, passwords, change of operator, group rights
    // and the page "Пользователи и группы".
    access::installHooks();
    TMainForm *w = &window;
    access::attachUsersPage([w](QWidget *page, std::function<void()> prepare) { w->setUsersPage(page, std::move(prepare)); },
                            [w] { w->leavePages(); });
    // Exchange with accounting: the cargo synchronisation and the journal
    // export to a workbook, each a modal window over the main window.
    window.setActionHandler(QStringLiteral("SyncReferens"), [w] { exchange::openCargoSync(w); });
    window.setActionHandler(QStringLiteral("ImportEvenJrn"), [w] { exchange::openJournalExport(w); });
    // "Запись файла для "1С"" of the weighing page: the export file of the event.
    TWeighingPage *page = window.weighingPage();
    QObject::connect(page, &TWeighingPage::exportTo1CRequested, page,
                     [page](int eventId) { exchange::exportWeighingTo1C(page, eventId); });
    // Dynamic and automatic weighing: the page measures on the window's
    // receive session and checks the threshold text of the settings page.
    page->attachSession(window.session());
    page->thresholdText = [w] { return w->settingsPage()->limitText(); };
    // Journal browser and report ("По журналу событий"), for every group.
    window.setActionHandler(QStringLiteral("ReportJrn"), [w] { reports::TBVEvenJrnForm::ReportJrnExecute(w); });
    // Actions whose windows are not part of this version keep the main
    // window's own answer: a message saying so.
}

} // namespace zv

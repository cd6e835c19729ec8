#include "app/wiring/workstation.h"

#include "access/ui/accesshooks.h"
#include "app/ui/mainform.h"
#include "documents/ui/bveditdocform.h"
#include "exchange/ui/exchangeactions.h"
#include "journal/ui/bvpicturetsform.h"
#include "journal/ui/weighingpage.h"
#include "app/ui/hooks.h"
#include "reports/ui/bvevenjrnform.h"
#include "store/core/datamodule.h"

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
    // The cargo document window of the documents grid's buttons.
    page->documentWindow = [page](const documents::DocumentOpening &opening) {
        documents::TBVEditDocForm::open(store::TBVDMod1::instance(), opening, page);
    };
    // Deletion from the journal asks for the journal password; the snapshot
    // window shows the picture of the journal's current event.
    page->journalPasswordCheck = [](QWidget *parent) {
        return zv::hooks().journalPassword && zv::hooks().journalPassword(parent);
    };
    page->snapshotWindow = [page] { journal::TBVPictureTsForm::showFor(store::TBVDMod1::instance(), page); };
    // Journal browser and report ("По журналу событий"), for every group.
    window.setActionHandler(QStringLiteral("ReportJrn"), [w] { reports::TBVEvenJrnForm::ReportJrnExecute(w); });
    // Actions whose windows are not part of this version keep the main
    // window's own answer: a message saying so.
}

} // namespace zv

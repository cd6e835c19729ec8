#include "app/wiring/workstation.h"

#include "access/ui/accesshooks.h"
#include "app/ui/mainform.h"
#include "documents/ui/bveditdocform.h"

#include "app/ui/hooks.h"
#include "app/ui/settingspage.h"
#include "exchange/ui/exchangeactions.h"
#include "journal/ui/bvpicturetsform.h"
#include "journal/ui/weighingpage.h"
#include "journal/ui/weighingpagequestions.h"
#include "reference/core/referencebooks.h"
#include "reference/ui/bvfindform.h"
#include "reference/ui/bvreferencebookform.h"
#include "reports/ui/bvevenjrnform.h"
#include "store/core/datamodule.h"

#include <QHash>

using zv::app::TMainForm;
using zv::journal::TWeighingPage;

namespace zv {

namespace {

// What the weighing page asks of the workstation: the journal password of
// the access subsystem, the threshold box of the settings page.
class WeighingPageAnswers final : public QObject, public journal::WeighingPageQuestions {
public:
    WeighingPageAnswers(TMainForm &window, QObject *parent) : QObject(parent), m_window(window) {}
    bool journalPasswordGiven(QWidget *parent) override
    {
        return zv::hooks().journalPassword && zv::hooks().journalPassword(parent);
    }
    QString thresholdText() const override { return m_window.settingsPage()->limitText(); }

private:
    TMainForm &m_window;
};

void wireWeighingPage(TMainForm &window)
{
    TMainForm *w = &window;
    TWeighingPage *page = window.weighingPage();
    page->setQuestions(new WeighingPageAnswers(window, page));
    // Dynamic and automatic weighing: the page measures on the window's
    // receive session.
    page->attachSession(window.session());
    // "Запись файла для "1С"": the export file of the event.
    QObject::connect(page, &TWeighingPage::exportTo1CRequested, page,
                     [page](int eventId) { exchange::exportWeighingTo1C(page, eventId); });
    // The cargo document window of the documents grid's buttons; the
    // snapshot window of the journal's current event.
    QObject::connect(page, &TWeighingPage::documentRequested, page, [page](const documents::DocumentOpening &o) {
        documents::TBVEditDocForm::open(store::TBVDMod1::instance(), o, page);
    });
    QObject::connect(page, &TWeighingPage::snapshotRequested, page,
                     [page] { journal::TBVPictureTsForm::showFor(store::TBVDMod1::instance(), page); });
    // The reference books of the "..." buttons are the window's actions of
    // the menu "Справочники"; the page reloads its lists afterwards.
    const struct {
        void (TWeighingPage::*request)();
        const char *action;
    } references[] = {{&TWeighingPage::vehiclesReferenceRequested, "RefTs"},
                      {&TWeighingPage::cargoReferenceRequested, "RefCargo"},
                      {&TWeighingPage::cargoTypesReferenceRequested, "RefCargoTypes"},
                      {&TWeighingPage::driversReferenceRequested, "RefDriver"}};
    for (const auto &r : references)
        QObject::connect(page, r.request, page,
                         [w, action = QString::fromLatin1(r.action)] { w->action(action)->trigger(); });
    // The search dialogs: the choice fills the page's box and its
    // identifier; "Отмена" leaves both as they were.
    QObject::connect(page, &TWeighingPage::vehicleSearchRequested, page, [page] {
        reference::FindTsMode = QStringLiteral("MAIN");
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::vehicles(), page))
            page->setChosenVehicle(c->values.value(0), c->values.value(1), c->id);
    });
    QObject::connect(page, &TWeighingPage::cargoSearchRequested, page, [page] {
        reference::FindMode = QStringLiteral("JRN");
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::cargo(), page))
            page->setChosenCargo(c->values.value(0), c->id);
    });
    QObject::connect(page, &TWeighingPage::cargoTypeSearchRequested, page, [page] {
        reference::FindMode = QStringLiteral("JRN");
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::cargoTypes(), page))
            page->setChosenCargoType(c->values.value(0), c->id);
    });
    QObject::connect(page, &TWeighingPage::driverSearchRequested, page, [page] {
        reference::FindMode = QStringLiteral("JRN");
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::drivers(), page))
            page->setChosenDriver(c->values.value(0), c->id);
    });
}

} // namespace

void wireWorkstation(TMainForm &window)
{
    // Users and access: login, passwords, change of operator, group rights
    // and the page "Пользователи и группы".
    access::installHooks();
    TMainForm *w = &window;
    access::attachUsersPage(
        [w](QWidget *page, std::function<void()> prepare) { w->setUsersPage(page, std::move(prepare)); },
        [w] { w->leavePages(); });
    // Exchange with accounting: the cargo synchronisation and the journal
    // export to a workbook, each a modal window over the main window.
    window.setActionHandler(QStringLiteral("SyncReferens"), [w] { exchange::openCargoSync(w); });
    window.setActionHandler(QStringLiteral("ImportEvenJrn"), [w] { exchange::openJournalExport(w); });
    // The weighing page and the windows of other subsystems it opens.
    wireWeighingPage(window);
    // Journal browser and report ("По журналу событий"), for every group.
    window.setActionHandler(QStringLiteral("ReportJrn"), [w] { reports::TBVEvenJrnForm::ReportJrnExecute(w); });
    // Reference books of the menu "Справочники": one browser configured per
    // reference. The weighing page's "..." reference buttons trigger the same
    // actions and reload their lists afterwards.
    for (const reference::ReferenceDef &def : reference::referenceBooks()) {
        const QString table = def.table;
        window.setActionHandler(def.action, [w, table] { reference::TBVReferenceBookForm::RefExecute(table, w); });
    }
    // The vehicles: their own browser and editor.
    window.setActionHandler(QStringLiteral("RefTs"),
                            [w] { reference::TBVReferenceBookForm::RefExecute(QStringLiteral("TRANSPORT"), w); });
    // The "..." buttons of the cargo document window: the search dialog of
    // the list ("DOC" mode) and the reference book, after which the window
    // refills the list.
    using documents::DocumentList;
    documents::TBVEditDocForm::searchDialog = [](documents::TBVEditDocForm &form, DocumentList list) {
        const reference::SearchListDef *def = nullptr;
        switch (list) {
        case DocumentList::DocTypes:
            def = &reference::SearchLists::docTypes();
            break;
        case DocumentList::Cargo:
            def = &reference::SearchLists::cargo();
            break;
        case DocumentList::GrOtpr:
            def = &reference::SearchLists::grOtpr();
            break;
        case DocumentList::GrPol:
            def = &reference::SearchLists::grPol();
            break;
        case DocumentList::Pokup:
            def = &reference::SearchLists::pokup();
            break;
        case DocumentList::Post:
            def = &reference::SearchLists::post();
            break;
        case DocumentList::EdIzm:
        case DocumentList::Upakov:
            return; // no search dialog of their own
        }
        reference::FindMode = QStringLiteral("DOC");
        if (const auto c = reference::TBVFindForm::Find(*def, &form))
            form.setChosen(list, c->values.value(0), c->id);
    };
    documents::TBVEditDocForm::referenceBook = [](documents::TBVEditDocForm &form, DocumentList list) {
        static const QHash<int, QString> tables{{int(DocumentList::DocTypes), QStringLiteral("DOCTYPES")},
                                                {int(DocumentList::Cargo), QStringLiteral("CARGO")},
                                                {int(DocumentList::EdIzm), QStringLiteral("EDIZM")},
                                                {int(DocumentList::Upakov), QStringLiteral("UPAKOV")},
                                                {int(DocumentList::GrOtpr), QStringLiteral("GR_OTPR")},
                                                {int(DocumentList::GrPol), QStringLiteral("GR_POL")},
                                                {int(DocumentList::Pokup), QStringLiteral("POKUP")},
                                                {int(DocumentList::Post), QStringLiteral("POST")}};
        reference::TBVReferenceBookForm::RefExecute(tables.value(int(list)), &form);
    };
    // Actions whose windows are not part of this version keep the main
    // window's own answer: a message saying so.
}

} // namespace zv

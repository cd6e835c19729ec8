#include "app/wiring/workstation.h"

#include <QAction>
#include <QHash>

#include "access/ui/operatoraccess.h"
#include "access/ui/userspage.h"
#include "app/ui/mainform.h"
#include "app/ui/settingspage.h"
#include "documents/ui/cargodocumentform.h"
#include "exchange/ui/exchangeactions.h"
#include "journal/ui/snapshotform.h"
#include "journal/ui/weighingpage.h"
#include "journal/ui/weighingpagequestions.h"
#include "reference/core/referencebooks.h"
#include "reference/ui/referencebrowser.h"
#include "reference/ui/searchform.h"
#include "reports/ui/journalbrowser.h"
#include "store/core/datamodule.h"

using zv::app::TMainForm;
using zv::journal::TWeighingPage;

namespace zv {

namespace {

// The search dialog of a list of the cargo document; nullptr for the lists
// that have none.
const reference::SearchListDef *documentSearchList(documents::DocumentList list)
{
    using documents::DocumentList;
    switch (list) {
    case DocumentList::DocTypes:
        return &reference::SearchLists::docTypes();
    case DocumentList::Cargo:
        return &reference::SearchLists::cargo();
    case DocumentList::GrOtpr:
        return &reference::SearchLists::grOtpr();
    case DocumentList::GrPol:
        return &reference::SearchLists::grPol();
    case DocumentList::Pokup:
        return &reference::SearchLists::pokup();
    case DocumentList::Post:
        return &reference::SearchLists::post();
    case DocumentList::EdIzm:
    case DocumentList::Upakov:
        break;
    }
    return nullptr;
}

QString documentReferenceTable(documents::DocumentList list)
{
    using documents::DocumentList;
    static const QHash<int, QString> tables{{int(DocumentList::DocTypes), QStringLiteral("DOCTYPES")},
                                            {int(DocumentList::Cargo), QStringLiteral("CARGO")},
                                            {int(DocumentList::EdIzm), QStringLiteral("EDIZM")},
                                            {int(DocumentList::Upakov), QStringLiteral("UPAKOV")},
                                            {int(DocumentList::GrOtpr), QStringLiteral("GR_OTPR")},
                                            {int(DocumentList::GrPol), QStringLiteral("GR_POL")},
                                            {int(DocumentList::Pokup), QStringLiteral("POKUP")},
                                            {int(DocumentList::Post), QStringLiteral("POST")}};
    return tables.value(int(list));
}

// The reference table of a reference action of the main window.
QString referenceTable(const QString &actionName)
{
    if (actionName == QLatin1String("RefTs"))
        return QStringLiteral("TRANSPORT");
    const reference::ReferenceDef *def = reference::findReferenceByAction(actionName);
    return def ? def->table : QString();
}

// What the weighing page asks of the workstation: the journal password of
// the access subsystem, the threshold box of the settings page.
class WeighingPageAnswers final : public QObject, public journal::WeighingPageQuestions {
public:
    WeighingPageAnswers(TMainForm &window, access::OperatorAccess &access, QObject *parent)
        : QObject(parent), m_window(window), m_access(access)
    {
    }
    bool journalPasswordGiven(QWidget *parent) override { return m_access.journalPassword(parent); }
    QString thresholdText() const override { return m_window.settingsPage()->limitText(); }

private:
    TMainForm &m_window;
    access::OperatorAccess &m_access;
};

} // namespace

void openCargoDocument(const documents::DocumentOpening &opening, QWidget *parent)
{
    using documents::DocumentList;
    using documents::TBVEditDocForm;
    TBVEditDocForm form(store::TBVDMod1::instance(), opening, parent);
    // The "..." buttons: the search dialog of the list puts its choice into
    // the window; after the reference book the window refills the list.
    QObject::connect(&form, &TBVEditDocForm::searchRequested, &form, [&form](DocumentList list) {
        if (const reference::SearchListDef *def = documentSearchList(list))
            if (const auto c = reference::TBVFindForm::Find(*def, &form))
                form.setChosen(list, c->values.value(0), c->id);
    });
    QObject::connect(&form, &TBVEditDocForm::referenceBookRequested, &form, [&form](DocumentList list) {
        reference::TBVReferenceBookForm::RefExecute(documentReferenceTable(list), &form);
    });
    form.exec();
}

void wireWorkstation(TMainForm &window)
{
    TMainForm *w = &window;
    TWeighingPage *page = window.weighingPage();

    // Users and access: the login and the forced password change of the
    // preparation, the journal password, the rights of the group over the
    // window's actions, the operator's name on the weighing page, the change
    // of operator and the password changes of the menu.
    auto *access = new access::OperatorAccess(w);
    access->guardActions(window.actionTable());
    window.setOperatorChecks(access);
    QObject::connect(access, &access::OperatorAccess::operatorChanged, page, &TWeighingPage::showOperatorName);
    QObject::connect(page, &TWeighingPage::changeOperatorRequested, access, [access, w] { access->changeOperator(w); });
    QObject::connect(w, &TMainForm::userPasswordChangeRequested, access,
                     [access, w] { access->changeUserPassword(w); });
    QObject::connect(w, &TMainForm::journalPasswordChangeRequested, access,
                     [access, w] { access->changeJournalPassword(w); });
    // The page "Пользователи и группы": the list re-read each time it is
    // shown, "Отмена" leaves the page area.
    auto *users = new access::TUsersPage;
    window.setUsersPage(users);
    QObject::connect(w, &TMainForm::usersPageShown, users, &access::TUsersPage::UserGroupExecute);
    QObject::connect(users, &access::TUsersPage::leavePage, w, &TMainForm::leavePages);

    // Exchange with accounting: the cargo synchronisation and the journal
    // export to a workbook, each a modal window over the main window.
    QObject::connect(w, &TMainForm::cargoSyncRequested, w, [w] { exchange::openCargoSync(w); });
    QObject::connect(w, &TMainForm::journalExportRequested, w, [w] { exchange::openJournalExport(w); });
    // "Запись файла для "1С"" of the weighing page: the export file of the event.
    QObject::connect(page, &TWeighingPage::exportTo1CRequested, page,
                     [page](int eventId) { exchange::exportWeighingTo1C(page, eventId); });
    // Journal browser and report ("По журналу событий"), for every group.
    QObject::connect(w, &TMainForm::journalBrowserRequested, w, [w] { reports::TBVEvenJrnForm::ReportJrnExecute(w); });
    // Reference books of the menu "Справочники": one browser configured per
    // reference; the vehicles have their own browser and editor.
    QObject::connect(w, &TMainForm::referenceBookRequested, w, [w](const QString &actionName) {
        reference::TBVReferenceBookForm::RefExecute(referenceTable(actionName), w);
    });

    // The weighing page. Its "..." reference buttons trigger the window's
    // actions of the menu "Справочники" (greyed out with them); the page
    // reloads its lists afterwards.
    page->setQuestions(new WeighingPageAnswers(window, *access, page));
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
    // The cargo document window of the documents grid's buttons; the
    // snapshot window of the journal's current event.
    QObject::connect(page, &TWeighingPage::documentRequested, page,
                     [page](const documents::DocumentOpening &o) { openCargoDocument(o, page); });
    QObject::connect(page, &TWeighingPage::snapshotRequested, page,
                     [page] { journal::TBVPictureTsForm::showFor(store::TBVDMod1::instance(), page); });
    // Dynamic and automatic weighing: the page measures on the window's
    // receive session.
    page->attachSession(window.session());
    // The search dialogs: the choice fills the page's box and its
    // identifier; "Отмена" leaves both as they were.
    QObject::connect(page, &TWeighingPage::vehicleSearchRequested, page, [page] {
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::vehicles(), page))
            page->setChosenVehicle(c->values.value(0), c->values.value(1), c->id);
    });
    QObject::connect(page, &TWeighingPage::cargoSearchRequested, page, [page] {
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::cargo(), page))
            page->setChosenCargo(c->values.value(0), c->id);
    });
    QObject::connect(page, &TWeighingPage::cargoTypeSearchRequested, page, [page] {
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::cargoTypes(), page))
            page->setChosenCargoType(c->values.value(0), c->id);
    });
    QObject::connect(page, &TWeighingPage::driverSearchRequested, page, [page] {
        if (const auto c = reference::TBVFindForm::Find(reference::SearchLists::drivers(), page))
            page->setChosenDriver(c->values.value(0), c->id);
    });
    // Actions whose windows are not part of this version keep the main
    // window's own answer: a message saying so.
}

} // namespace zv

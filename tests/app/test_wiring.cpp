// The wiring of the shipped program between windows of different
// subsystems: the main window's commands open the exchange windows and the
// journal browser, the weighing page's export writes the journal's current
// event, the cargo document window's "..." search buttons open the search
// dialog of their list and take the choice back.
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/wiring/workstation.h"
#include "base/clock.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/settingsvalues.h"
#include "documents/core/documentcore.h"
#include "documents/core/documentrepository.h"
#include "documents/ui/cargodocumentform.h"
#include "exchange/core/exchangefixture.h"
#include "journal/ui/weighingpage.h"
#include "reports/core/journalquery.h"
#include "reports/core/reportstestdb.h"
#include "support/globalstate.h"
#include "support/gui.h"
#include "support/mainwindow.h"
#include "widgets/filedialogs.h"

using zv::Messages;
using zvtest::child;

namespace {

// Builds on ExchangeFixture and points the exchange folder setting at the fixture's exchangeDir,
// so exports land where the tests look for them.
class WiredExchangeTest : public zvtest::ExchangeFixture {
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        zv::settings().Path1C = exchangeDir;
        // Queued file dialog answers are cleared before and after each test, so an answer scripted
        // by one test cannot be used up by the next one.
        zv::FileDialogs::clearNext();
    }
    void TearDown() override
    {
        zv::FileDialogs::clearNext();
        ExchangeFixture::TearDown();
    }
    // Finds the push button with the given object name among the widget's children and clicks it.
    static void click(QWidget *w, const char *button) { child<QPushButton>(w, button)->click(); }
};

// Each action is triggered in turn. The modal hook records the object name of the window that
// opens and checks that its parent is the main window. It then closes the window with BtExit so
// that trigger returns.
TEST_F(WiredExchangeTest, TheMainWindowsActionsOpenTheWindows)
{
    QTemporaryDir programDir;
    // The program directory is an empty temporary folder, which is removed when the test ends.
    zv::Paths::setProgramDir(programDir.path());
    auto window = std::make_unique<TMainForm>();
    window->SkipSettingsSave = true;
    zv::wireWorkstation(*window);
    for (const auto &[action, form] : {std::pair{"SyncReferens", "BVSyncRefForm"}, {"ImportEvenJrn", "BVImpJrnForm"}}) {
        QString opened;
        // The hook must be set before trigger, because trigger does not return while the modal
        // window is open.
        zvtest::onNextModal([&](QWidget *w) {
            opened = w->objectName();
            EXPECT_EQ(w->parentWidget(), window.get());
            click(w, "BtExit");
        });
        window->action(QLatin1String(action))->trigger();
        // If no modal window appeared, opened stays empty, so this check also catches an action
        // that opened nothing.
        EXPECT_EQ(opened, QLatin1String(form));
    }
    // No message may have been shown; if one was, the failure prints every shown text, one per
    // line.
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
}

// "Запись файла для "1С"" on the weighing page of the wired program exports
// the event the journal grid stands on.
TEST_F(WiredExchangeTest, TheWeighingPagesButtonExportsTheJournalsCurrentEvent)
{
    const QDate d(2026, 3, 5);
    // The event has id 1 and is dated 5 March 2026. The clock is fixed at noon of that day, so the
    // day journal opened below is the one that holds the event.
    addEvent(1, d, QStringLiteral("09:05:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    zv::Clock::setFixed(QDateTime(d, QTime(12, 0)));
    QTemporaryDir programDir;
    zv::Paths::setProgramDir(programDir.path());
    auto window = std::make_unique<TMainForm>();
    window->SkipSettingsSave = true;
    zv::wireWorkstation(*window);
    auto *page = window->weighingPage();
    // The grid must stand on event 1 before the button is clicked, because the export writes the
    // event the grid stands on.
    ASSERT_TRUE(page->openDayJournal());
    ASSERT_EQ(page->currentJournalEventId(), 1);

    click(page, "BtExp1C");
    // The file name is built from the event's date and id: 05.03.2026, an underscore, then 1. The
    // message names the file and the exchange folder.
    EXPECT_EQ(Messages::shownTexts(),
              QStringList{QStringLiteral("Файл - 05.03.2026_1.xls записан в каталог ") + exchangeDir});
    EXPECT_TRUE(QFile::exists(exchangeDir + QStringLiteral("/05.03.2026_1.xls")));
}

} // namespace

// The main window's action "По журналу событий" opens the browser, modally.
TEST(JournalBrowserAction, ReportJrnOpensTheWindow)
{
    // Message boxes are scripted so that their texts can be read back from Messages::shownTexts.
    zvtest::resetGlobalState();
    zv::Messages::setScripted(true);
    zvtest::ReportsDatabase db;
    auto window = std::make_unique<TMainForm>();
    zv::wireWorkstation(*window);
    QString title;
    int conditionRows = -1;
    // The hook reads the dialog title and the number of condition rows in DBGrid1. It then clicks
    // cxButton2, which must end the modal dialog for trigger to return.
    zvtest::onNextModal([&](QWidget *dlg) {
        title = dlg->windowTitle();
        conditionRows = child<QTableView>(dlg, "DBGrid1")->model()->rowCount();
        child<QPushButton>(dlg, "cxButton2")->click();
    });
    window->action(QStringLiteral("ReportJrn"))->trigger();
    EXPECT_EQ(title, QStringLiteral("Генератор отчетов"));
    // A freshly opened browser has no condition rows.
    EXPECT_EQ(conditionRows, 0);
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join("|").toStdString();
    // The window is destroyed first and the reports read-only connection is closed after it.
    window->SkipSettingsSave = true;
    window.reset();
    zv::reports::closeReadOnlyConnection();
}

TEST_F(MainFormTest, DocumentWindowsSearchButtonFillsThePartyFromItsSearchDialog)
{
    auto &dm = zv::store::TBVDMod1::instance();
    // Of the two parties, only 'СтройБетон' fits the search text "стр" when letter case is
    // ignored, so it is the one the dialog returns.
    zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (1, 'АО Карьер')"));
    zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (2, 'СтройБетон')"));
    zv::documents::CreateDocument(dm, 1, QDate(2026, 3, 5), QStringLiteral("08:00:00"));

    zv::documents::DocumentOpening opening;
    opening.documentId = 1;
    // The document already created with id 1 is opened with fill set.
    opening.fill = true;
    opening.date = QDate(2026, 3, 5);
    QString dialogName, chosen;
    // The hooks are nested: the outer hook receives the document form, and the inner hook is
    // registered with that form, for the search dialog that BtFindGrOtpr opens. The inner hook
    // must be set before the click, because the click blocks until the dialog closes.
    zvtest::onNextModal([&](QWidget *form) {
        zvtest::onNextModal(
            [&](QWidget *dlg) {
                dialogName = dlg->objectName();
                zvtest::typeText(child<QLineEdit>(dlg, "EditFind"), QStringLiteral("стр"));
                child<QPushButton>(dlg, "BtSelect")->click();
            },
            form);
        child<QPushButton>(form, "BtFindGrOtpr")->click();
        // The combo box is read only after the search dialog has closed. Rejecting the form
        // afterwards ends its modal loop, so openCargoDocument returns.
        chosen = child<QComboBox>(form, "CBGrOtpr")->currentText();
        static_cast<QDialog *>(form)->reject();
    });
    // What the weighing page's "Заполнить документ" opens.
    zv::openCargoDocument(opening, nullptr);
    EXPECT_EQ(dialogName, QStringLiteral("BVFindGrOtprForm"));
    EXPECT_EQ(chosen, QStringLiteral("СтройБетон"));
}

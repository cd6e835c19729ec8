// The search dialogs opened from the weighing page's "..." buttons through the
// workstation's wiring: typing moves the grid, "Выбор" fills the page's box
// and identifier, "Отмена" changes nothing.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/ui/mainform.h"
#include "app/wiring/workstation.h"
#include "base/messages.h"
#include "base/paths.h"
#include "journal/ui/weighingpage.h"
#include "support/fixtures.h"
#include "support/gui.h"
#include "support/testdatabase.h"

using zv::app::TMainForm;
using zv::journal::TWeighingPage;
using zvtest::child;
using zvtest::TempDatabase;

namespace {

// Each test gets a temporary database with three vehicles, three drivers, three cargos and two
// cargo types. The window is wired as the program does but is never shown.
class SearchDialogsTest : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        db = std::make_unique<TempDatabase>(QStringLiteral("db"));
        // The third vehicle has no tag, and its number is close to the second one. The prefix
        // "м45" therefore matches two rows, and the test expects the second vehicle.
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, W_EMPTYCAR, W_EMPTY_TR, IDRF) VALUES "
            "(1, 'Бортовой', 'А123ВС71', '', '7300', '0', 'TAG-001'), (2, 'Самосвал', 'М456ОР71', '', '8000', '0', "
            "'TAG-002'), (3, 'Тягач', 'М457ОР71', '', '8000', '0', '')"));
        // Петров and Петренко share the start "Петр"; only the prefix "петро" narrows the match to
        // Петров.
        TempDatabase::exec(QStringLiteral("INSERT INTO DRIVER VALUES (1, 'Иванов', 'Иван', 'Иванович'), "
                                          "(2, 'Петров', 'Пётр', 'Петрович'), (3, 'Петренко', 'Олег', '')"));
        // Щебень and Щепа both start with "Щ". The upper-case "ЩЕП" must still reach Щепа, so the
        // search has to ignore case.
        TempDatabase::exec(QStringLiteral("INSERT INTO CARGO VALUES (1, 'Песок строительный', '101'), "
                                          "(2, 'Щебень', '102'), (3, 'Щепа', '103')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO CARGOTYPES VALUES (1, 'Сыпучий'), (2, 'Наливной')"));
        zv::Paths::setProgramDir(db->root());
        window = std::make_unique<TMainForm>();
        // Set at once, since the window is destroyed in TearDown and no test needs its settings
        // saved.
        window->SkipSettingsSave = true;
        zv::wireWorkstation(*window);
        page = window->weighingPage();
    }
    void TearDown() override
    {
        // The window is destroyed before the database it reads from.
        window.reset();
        db.reset();
    }

    // Presses the page's button and acts in the dialog it opens.
    void inDialog(const char *button, const std::function<void(QWidget *)> &act)
    {
        // opened catches a button that opens no modal dialog at all.
        bool opened = false;
        zvtest::onNextModal([&](QWidget *d) {
            opened = true;
            // An exception inside the modal handler is turned into a test failure, so it does not
            // have to leave through the dialog's event loop.
            try {
                act(d);
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
            // Closes a dialog that a failed expectation left open, so click() returns and the next
            // case can run.
            if (d->isVisible())
                d->close();
        });
        // click() returns only after the modal dialog closes. The handler has therefore already
        // run when the checks after inDialog start.
        child<QAbstractButton>(page, button)->click();
        EXPECT_TRUE(opened) << button;
    }
    // Reads the given column (1 by default) in the grid's current row. The vehicle test reads
    // column 2 to get the tag.
    static QString current(QWidget *d, int column = 1)
    {
        auto *grid = child<QTableView>(d, "DBGrid");
        return grid->model()->index(grid->currentIndex().row(), column).data().toString();
    }
    QString box(const char *name) const { return child<QComboBox>(page, name)->currentText(); }

    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TMainForm> window;
    TWeighingPage *page = nullptr;
};

TEST_F(SearchDialogsTest, ChoosingFillsThePageAndCancelLeavesIt)
{
    // Each case holds: the page's button, the dialog's expected object name and caption, the
    // page's combo box, a pointer to the page's identifier member, a prefix that finds `found`, a
    // prefix that lands elsewhere, and the identifier of the found row.
    struct Case {
        const char *button, *dialog, *caption, *box;
        int TWeighingPage::*id;
        const char *prefix, *found, *other;
        int foundId;
    };
    // The prefixes mix upper and lower case, so the search must ignore case. The caption of the
    // cargo type dialog ends in a space and is matched exactly.
    const Case cases[] = {
        {"BtFindStNum", "BVFindTsForm", "Поиск ТС по гос.№ или RFID", "CBStateNum", &TWeighingPage::CurrTranspID, "м45",
         "М456ОР71", "а1", 2},
        {"BtFindCargo", "BVFindCargoForm", "Поиск продкуции (груза)", "CBCargo", &TWeighingPage::CurrCargoID, "ЩЕП",
         "Щепа", "пес", 3},
        {"BtFindCargoTypes", "BVFindCargoTypesForm", "Поиск типа груза ", "CBCargoTypes",
         &TWeighingPage::CurrCargoTypeID, "сып", "Сыпучий", "нал", 1},
        {"cxButton13", "BVFindDriverForm", "Поиск водителя", "CBDriver", &TWeighingPage::CurrDriverID, "петро",
         "Петров Пётр Петрович", "ив", 2},
    };
    for (const Case &c : cases) {
        inDialog(c.button, [&](QWidget *d) {
            EXPECT_EQ(d->objectName(), QLatin1String(c.dialog));
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.caption));
            auto *edit = child<QLineEdit>(d, "EditFind");
            // The search box must have focus when the dialog opens, so that typing goes straight
            // into it.
            EXPECT_EQ(d->focusWidget(), edit);
            zvtest::typeText(edit, QString::fromUtf8(c.prefix));
            EXPECT_EQ(current(d), QString::fromUtf8(c.found)) << c.prefix;
            // A letter no row continues leaves the row where it was.
            zvtest::typeText(edit, QStringLiteral("ъ"));
            EXPECT_EQ(current(d), QString::fromUtf8(c.found));
            child<QPushButton>(d, "BtSelect")->click();
        });
        EXPECT_EQ(box(c.box), QString::fromUtf8(c.found)) << c.button;
        // page->*(c.id) reads the identifier member through the case's pointer. After "Выбор", the
        // box text and the identifier must both be set.
        EXPECT_EQ(page->*(c.id), c.foundId) << c.button;

        // The second pass moves the grid elsewhere and then cancels. The page must keep the first
        // choice.
        inDialog(c.button, [&](QWidget *d) {
            zvtest::typeText(child<QLineEdit>(d, "EditFind"), QString::fromUtf8(c.other));
            EXPECT_NE(current(d), QString::fromUtf8(c.found));
            child<QPushButton>(d, "BtCancel")->click();
        });
        EXPECT_EQ(box(c.box), QString::fromUtf8(c.found)) << c.button;
        EXPECT_EQ(page->*(c.id), c.foundId) << c.button;
    }
    // No message box may appear in any of the cases.
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
}

// "по RFID" empties the search box and matches the next letters against the
// tags; the choice fills number, tag and identifier together. Enter in the
// grid chooses as "Выбор" does.
TEST_F(SearchDialogsTest, VehicleSearchByTagAndEnter)
{
    inDialog("BtFindRFID", [&](QWidget *d) {
        auto *edit = child<QLineEdit>(d, "EditFind");
        EXPECT_TRUE(child<QRadioButton>(d, "RbStNum")->isChecked());
        // The text is typed before switching, which shows that the switch to RFID empties it.
        zvtest::typeText(edit, QStringLiteral("М"));
        child<QRadioButton>(d, "RbRFID")->click();
        EXPECT_TRUE(edit->text().isEmpty());
        // The lower-case tag must still find TAG-002.
        zvtest::typeText(edit, QStringLiteral("tag-002"));
        EXPECT_EQ(current(d, 2), QStringLiteral("TAG-002"));
        auto *grid = child<QTableView>(d, "DBGrid");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
    });
    EXPECT_EQ(box("CBStateNum"), QStringLiteral("М456ОР71"));
    EXPECT_EQ(box("CBRFID"), QStringLiteral("TAG-002"));
    EXPECT_EQ(page->CurrTranspID, 2);
}

} // namespace

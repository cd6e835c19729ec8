// The reference book browser and its record editors driven as the operator
// drives them, over every reference description, on a real database file.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "base/messages.h"
#include "reference/core/referencebooks.h"
#include "reference/ui/organisationeditor.h"
#include "reference/ui/referencebrowser.h"
#include "support/fixtures.h"
#include "support/globalstate.h"
#include "support/gui.h"
#include "support/testdatabase.h"

using zv::Button;
using zv::Messages;
using zv::reference::referenceBooks;
using zv::reference::ReferenceDef;
using zv::reference::TBVReferenceBookForm;
using zvtest::child;
using zvtest::TempDatabase;

namespace {

// Drives the reference book browsers and their record editors through their widgets, by object
// name, the way an operator would, and checks both what is shown and what ends up in a temporary
// database. Each test opens a browser with browse, which hands the open window to a callback and
// closes it afterwards. Inside that callback, withEditor clicks a browser button and answers the
// editor that opens. Answers to questions are queued on Messages before the click that asks them,
// and Messages::shownTexts collects every message shown, so tests clear it when only one action's
// messages count. The EveryReference suite repeats the same checks for each entry of
// referenceBooks().
class ReferenceBrowserTest : public zvtest::CleanStateTest {
protected:
    // Opens the browser of the table and runs `act` inside it; the browser is
    // closed afterwards. False when it did not open.
    static bool browse(const QString &table, const std::function<void(QWidget *)> &act)
    {
        // Set only by the modal handler, so it tells whether the browser window really appeared.
        bool ran = false;
        zvtest::onNextModal([&](QWidget *w) {
            ran = true;
            // An exception from act is turned into a test failure so the handler still reaches the
            // close below; without the catch the browser would stay open and block the test.
            try {
                act(w);
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
            w->close();
        });
        // RefExecute returns only once the modal browser has been closed by the handler above.
        const bool opened = TBVReferenceBookForm::RefExecute(table);
        // The handler must have run exactly when the browser reports it opened, which catches a
        // browser that opened no window or a handler that ran without one.
        EXPECT_EQ(opened, ran);
        return opened;
    }
    // Clicks the browser's button; `editor` answers the editor it opens.
    static void withEditor(QWidget *browser, const char *button, const std::function<void(QWidget *)> &editor)
    {
        // The handler keeps its own copy of editor and is tied to the browser as parent, so the
        // next modal window opened from the browser, the editor, is the one it answers.
        zvtest::onNextModal(
            [editor](QWidget *e) {
                try {
                    editor(e);
                } catch (const std::exception &ex) {
                    ADD_FAILURE() << ex.what();
                }
                // A successful save can already close the editor; it is closed here only if it is
                // still open, for example after a refused save.
                if (e->isVisible())
                    e->close();
            },
            browser);
        child<QPushButton>(browser, button)->click();
    }
    static void find(QWidget *browser, const QString &text)
    {
        // Clearing before setting the text makes each call a fresh search rather than text added
        // to the previous one.
        auto *edit = child<QLineEdit>(browser, "EditFind");
        edit->clear();
        edit->setText(text);
    }
    static QString currentName(QWidget *browser)
    {
        auto *grid = child<QTableView>(browser, "DBGrid");
        // Column 1 is the first visible column, since column 0 holds the hidden key, as the
        // caption test checks; the row is the grid's current one, where a search leaves it.
        return grid->model()->index(grid->currentIndex().row(), 1).data().toString();
    }
    static int count(const ReferenceDef &def, const QString &name)
    {
        // Counts rows whose name field equals name exactly; the name is put straight into the SQL
        // inside single quotes.
        return TempDatabase::value(
                   QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'").arg(def.table, def.nameField(), name))
            .toInt();
    }
    static void set(QWidget *w, const char *box, const QString &text)
    {
        // The old text is selected and deleted, and the new text is typed key by key, so the box's
        // own filtering works on it as it would for a user (OrganisationDetailsTakeDigitsOnly
        // relies on this).
        auto *e = child<QLineEdit>(w, box);
        e->selectAll();
        e->del();
        zvtest::typeText(e, text);
    }
};

// The parameter is an index into referenceBooks(), which INSTANTIATE_TEST_SUITE_P below runs over
// in full.
class EveryReference : public ReferenceBrowserTest, public ::testing::WithParamInterface<int> {};

// Caption, columns, and a record added, changed and deleted through the
// editors, for every reference of the table.
TEST_P(EveryReference, CaptionColumnsAndRoundTrip)
{
    TempDatabase db;
    // def describes the book under test: its table, caption, columns, kind, fields and messages.
    const ReferenceDef &def = referenceBooks()[GetParam()];
    const QString added = QStringLiteral("Тестовая запись");
    const QString changed = QStringLiteral("Изменённая запись");
    ASSERT_TRUE(browse(def.table, [&](QWidget *b) {
        EXPECT_EQ(b->windowTitle(), QStringLiteral("Справочник - ") + def.caption);
        auto *grid = child<QTableView>(b, "DBGrid");
        // The key column is hidden, so the visible titles start at column 1 and must match
        // def.columns in order.
        EXPECT_TRUE(grid->isColumnHidden(0));
        QStringList titles;
        for (int c = 1; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QStringList expected;
        for (const auto &c : def.columns)
            expected << c.title;
        EXPECT_EQ(titles, expected);
        // Every column is on screen without scrolling sideways.
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width()) << def.table.toStdString();
        // The row count is kept so that adding and then deleting one record can be checked to
        // return to it.
        const int before = grid->model()->rowCount();

        withEditor(b, "cxBtAdd", [&](QWidget *e) {
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Справочник - ") + def.addSuffix);
            set(e, "Edit1", added);
            // kind tells how many value boxes a plain book has: Edit2 gets a number from kind 2
            // up, Edit3 from kind 3 up; an organisation book gets an INN instead.
            if (!def.organisation() && def.kind >= 2)
                set(e, "Edit2", QStringLiteral("12"));
            if (!def.organisation() && def.kind >= 3)
                set(e, "Edit3", QStringLiteral("34.5"));
            if (def.organisation())
                set(e, "MEditINN", QStringLiteral("7701234567"));
            child<QPushButton>(e, "BtSave")->click();
        });
        // The new row appears in the grid, is stored once, and the change button is enabled now
        // that a row exists.
        EXPECT_EQ(grid->model()->rowCount(), before + 1);
        EXPECT_EQ(count(def, added), 1);
        EXPECT_TRUE(child<QPushButton>(b, "cxBtUp")->isEnabled());

        // A lower-case prefix still finds the record, since the search ignores letter case.
        find(b, QStringLiteral("тестовая"));
        EXPECT_EQ(currentName(b), added);
        withEditor(b, "cxBtUp", [&](QWidget *e) {
            // The change editor's title is the same prefix with nothing after it, unlike the add
            // editor's.
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Справочник - "));
            EXPECT_EQ(child<QLineEdit>(e, "Edit1")->text(), added);
            // Edit3 is checked only when the third field of a kind 3 book is a weight, where
            // "34.5" is expected to come back as typed.
            if (def.kind == 3 && def.fields[2].weight)
                EXPECT_EQ(child<QLineEdit>(e, "Edit3")->text(), QStringLiteral("34.5"));
            if (def.organisation())
                EXPECT_EQ(child<QLineEdit>(e, "MEditINN")->text(), QStringLiteral("7701234567"));
            set(e, "Edit1", changed);
            child<QPushButton>(e, "BtSave")->click();
        });
        // The change replaces the old name rather than adding a second record: the old name is
        // gone and the new one stored once.
        EXPECT_EQ(count(def, added), 0);
        EXPECT_EQ(count(def, changed), 1);
        // After a save the list is read again from the database, and the current row goes back to
        // row 0 instead of staying on the changed record.
        EXPECT_EQ(grid->currentIndex().row(), 0); // the re-read list stands on its first row

        // An upper-case prefix of the changed name finds it again before deletion.
        find(b, QStringLiteral("ИЗМ"));
        ASSERT_EQ(currentName(b), changed);
        // The Yes is queued before the click so the deletion's confirmation is answered at once.
        Messages::queueAnswer(Button::Yes);
        child<QPushButton>(b, "cxBtDel")->click();
        EXPECT_EQ(count(def, changed), 0);
        // Deleting brings the grid back to the row count it had before the add.
        EXPECT_EQ(grid->model()->rowCount(), before);
    }));
}

// An engine error during a deletion shows the table's own message followed
// by the engine's; the record stays.
TEST_P(EveryReference, DeletionErrorMessage)
{
    TempDatabase db;
    const ReferenceDef &def = referenceBooks()[GetParam()];
    // The record is written straight into the table with key 900, bypassing the editor, so the
    // test does not depend on how the editor picks keys.
    TempDatabase::exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (900, 'Запертая')")
                           .arg(def.table, def.idField, def.nameField()));
    // The trigger makes every delete on the table fail inside the database engine with a fixed
    // text, which the browser has to show.
    TempDatabase::exec(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON %1 BEGIN SELECT "
                                      "RAISE(ABORT, 'удаление запрещено'); END")
                           .arg(def.table));
    ASSERT_TRUE(browse(def.table, [&](QWidget *b) {
        find(b, QStringLiteral("Запертая"));
        Messages::queueAnswer(Button::Yes);
        child<QPushButton>(b, "cxBtDel")->click();
    }));
    const QStringList shown = Messages::shownTexts();
    ASSERT_FALSE(shown.isEmpty());
    // The last message starts with the book's own deletion message and also carries the engine's
    // text; the record is still stored afterwards.
    EXPECT_TRUE(shown.last().startsWith(def.deleteMessage)) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains(QStringLiteral("удаление запрещено")));
    EXPECT_EQ(count(def, QStringLiteral("Запертая")), 1);
}

// A name of blanks only is no name: refused in every book, when adding and
// when changing, and nothing is stored.
TEST_P(EveryReference, ANameOfBlanksOnlyIsRefused)
{
    TempDatabase db;
    const ReferenceDef &def = referenceBooks()[GetParam()];
    TempDatabase::exec(
        QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (900, 'Запись')").arg(def.table, def.idField, def.nameField()));
    // Shared by the add and change editors: three blanks as the name, then a save that must leave
    // the editor open.
    auto blanks = [&](QWidget *e) {
        set(e, "Edit1", QStringLiteral("   "));
        // Messages are cleared just before the save, so exactly one message is expected from the
        // refusal itself.
        Messages::clear();
        child<QPushButton>(e, "BtSave")->click();
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(Messages::shownTexts().size(), 1) << Messages::shownTexts().join('|').toStdString();
    };
    ASSERT_TRUE(browse(def.table, [&](QWidget *b) {
        withEditor(b, "cxBtAdd", blanks);
        find(b, QStringLiteral("Запись"));
        ASSERT_EQ(currentName(b), QStringLiteral("Запись"));
        // The change editor is opened on the record found by name, so the blank name is refused
        // for an existing record as well.
        withEditor(b, "cxBtUp", blanks);
    }));
    // The existing record keeps its name, and no row anywhere in the table has a name that is
    // empty or blanks only after trimming.
    EXPECT_EQ(TempDatabase::scalar(
                  QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 900").arg(def.nameField(), def.table, def.idField)),
              QStringLiteral("Запись"));
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(COALESCE(%2, '')) = ''")
                                       .arg(def.table, def.nameField())),
              QStringLiteral("0"));
}

// One test case per reference book, each named after its table, so a failure shows which book it
// came from.
INSTANTIATE_TEST_SUITE_P(References, EveryReference, ::testing::Range(0, int(referenceBooks().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return referenceBooks()[info.param].table.toStdString();
                         });

// Checks the built-in event type with key 126 in EVENTYPES: deleting it is refused even after a
// Yes, and its editor opens with the name read-only; its stored name is unchanged at the end.
TEST_F(ReferenceBrowserTest, BuiltInEventTypesAreNeitherDeletedNorRenamed)
{
    TempDatabase db;
    const QString name = QStringLiteral("ВЗВЕШИВАНИЕ ТС С ГРУЗОМ");
    ASSERT_TRUE(browse(QStringLiteral("EVENTYPES"), [&](QWidget *b) {
        find(b, name);
        ASSERT_EQ(currentName(b), name);
        Messages::queueAnswer(Button::Yes);
        child<QPushButton>(b, "cxBtDel")->click();
        // The search is repeated after the delete attempt so that the record is current again
        // before the change button is clicked.
        find(b, name);
        withEditor(b, "cxBtUp", [&](QWidget *e) {
            EXPECT_TRUE(child<QLineEdit>(e, "Edit1")->isReadOnly());
            child<QPushButton>(e, "BtSave")->click();
        });
    }));
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT NAMEEVEN FROM EVENTYPES WHERE ID_EVEN = 126")), name);
}

// A record that journal events still name is deleted only after a question
// giving their count; No keeps it.
TEST_F(ReferenceBrowserTest, DeletingARecordInUseAsksWithTheCount)
{
    TempDatabase db;
    // A driver with key 5 is named by two journal events, so deleting it has to report a count of
    // 2.
    TempDatabase::exec(QStringLiteral("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (5, "
                                      "'Петров', 'Пётр', 'Петрович')"));
    for (int id = 1; id <= 2; ++id)
        TempDatabase::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, ID_EVENTYP, ID_DRIVER) VALUES "
                                          "(%1, '2026-01-05', 126, 5)")
                               .arg(id));
    // Two answers are queued for each attempt: Yes for the deletion confirmation, then answer for
    // the question about journal records that still use the driver.
    auto deleteDriver = [&](Button answer) {
        browse(QStringLiteral("DRIVER"), [&](QWidget *b) {
            find(b, QStringLiteral("Пет"));
            Messages::queueAnswer(Button::Yes);
            Messages::queueAnswer(answer);
            child<QPushButton>(b, "cxBtDel")->click();
        });
    };
    deleteDriver(Button::No);
    // Both questions were shown, and the second one gives the count of journal records using the
    // driver.
    ASSERT_EQ(Messages::shownTexts().size(), 2);
    EXPECT_TRUE(Messages::shownTexts().last().contains(QStringLiteral("используется в 2 записях журнала событий")))
        << Messages::shownTexts().last().toStdString();
    // Answering No to the second question keeps the driver; the next run with Yes deletes it.
    EXPECT_EQ(TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM DRIVER")).toInt(), 1);
    deleteDriver(Button::Yes);
    EXPECT_EQ(TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM DRIVER")).toInt(), 0);
}

// A record deleted while its editor was open: the user is told, nothing is
// stored (no row comes back).
TEST_F(ReferenceBrowserTest, ChangingARecordDeletedMeanwhileIsReported)
{
    TempDatabase db;
    TempDatabase::exec(QStringLiteral("INSERT INTO CARGOTYPES (ID_CARGOTY, NAMECARGOT) VALUES (7, 'Насыпной')"));
    browse(QStringLiteral("CARGOTYPES"), [&](QWidget *b) {
        find(b, QStringLiteral("Нас"));
        withEditor(b, "cxBtUp", [&](QWidget *e) {
            // The record is deleted behind the open editor, so the save that follows finds no row
            // to update.
            TempDatabase::exec(QStringLiteral("DELETE FROM CARGOTYPES WHERE ID_CARGOTY = 7"));
            set(e, "Edit1", QStringLiteral("Наливной"));
            child<QPushButton>(e, "BtSave")->click();
            // The editor closes after this save, even though nothing was stored.
            EXPECT_FALSE(e->isVisible());
        });
    });
    EXPECT_TRUE(
        Messages::shownTexts().contains(QStringLiteral("Запись уже удалена из справочника. Изменения не сохранены.")));
    // The deleted record is not written again by the save.
    EXPECT_EQ(TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM CARGOTYPES WHERE ID_CARGOTY = 7")).toInt(), 0);
}

// The weights of a model: what is refused with which message, what is stored.
TEST_F(ReferenceBrowserTest, ModelWeights)
{
    // empty and max are typed into Edit2 and Edit3; message is the single message expected, or
    // null when the record must be stored; storedEmpty is the value expected in W_EMPTYMOD, a null
    // QVariant meaning NULL in the database.
    struct Case {
        const char *empty, *max;
        const char *message; // nullptr: stored
        QVariant storedEmpty;
    };
    // Accepted: "7900.5" is stored as 7900.5, and two empty boxes store NULL. Refused as digits
    // only: a comma, a minus sign, an inner blank, a unit after the number. Refused as not a
    // number: two points, or a point alone.
    const Case cases[] = {
        {"7900.5", "18000", nullptr, 7900.5},
        {"", "", nullptr, QVariant()},
        {"12,5", "", "Поле \"Вес снаряженного автомобиля\" должно содержать только цифры", {}},
        {"-5", "", "Поле \"Вес снаряженного автомобиля\" должно содержать только цифры", {}},
        {"1 000", "", "Поле \"Вес снаряженного автомобиля\" должно содержать только цифры", {}},
        {"", "18 т", "Поле \"Максимальный вес\" должно содержать только цифры", {}},
        {"1.2.3", "", "Поле \"Вес снаряженного автомобиля\" должно содержать число, например 10300 или 10300.5", {}},
        {"", ".", "Поле \"Максимальный вес\" должно содержать число, например 10300 или 10300.5", {}},
    };
    for (const Case &c : cases) {
        // Each case gets its own database, so the row count below covers only that case's save.
        TempDatabase db;
        Messages::clear();
        browse(QStringLiteral("MODEL"), [&](QWidget *b) {
            withEditor(b, "cxBtAdd", [&](QWidget *e) {
                set(e, "Edit1", QStringLiteral("КАМАЗ"));
                set(e, "Edit2", QString::fromUtf8(c.empty));
                set(e, "Edit3", QString::fromUtf8(c.max));
                child<QPushButton>(e, "BtSave")->click();
            });
        });
        const int rows = TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM MODEL")).toInt();
        if (c.message) {
            // The message names whichever weight box was wrong, and a refused case stores no row
            // at all.
            EXPECT_EQ(Messages::shownTexts(), QStringList{QString::fromUtf8(c.message)}) << c.empty << "|" << c.max;
            EXPECT_EQ(rows, 0) << c.empty;
        } else {
            EXPECT_TRUE(Messages::shownTexts().isEmpty()) << c.empty;
            ASSERT_EQ(rows, 1) << c.empty;
            const QVariant v = TempDatabase::value(QStringLiteral("SELECT W_EMPTYMOD FROM MODEL"));
            // An empty box must store NULL rather than zero, so nullness is compared before the
            // value.
            EXPECT_EQ(v.isNull(), c.storedEmpty.isNull()) << c.empty;
            if (!v.isNull())
                EXPECT_DOUBLE_EQ(v.toDouble(), c.storedEmpty.toDouble());
        }
    }
}

// A required name left empty, and a value longer than its column, are refused
// with a message; nothing is cut or stored.
TEST_F(ReferenceBrowserTest, EmptyAndTooLongNamesAreRefused)
{
    TempDatabase db;
    browse(QStringLiteral("CARGOTYPES"), [&](QWidget *b) {
        withEditor(b, "cxBtAdd", [&](QWidget *e) {
            // The first save with an empty name gives the first expected message; the second, with
            // 101 letters, gives the length message.
            child<QPushButton>(e, "BtSave")->click();
            set(e, "Edit1", QString(101, QChar(0x0416)));
            child<QPushButton>(e, "BtSave")->click();
            // The editor stays open after the refused save.
            EXPECT_TRUE(e->isVisible());
        });
    });
    EXPECT_EQ(Messages::shownTexts(),
              (QStringList{QStringLiteral("Поле \"Тип груза не заполнено\""),
                           QStringLiteral("Поле \"Наименование типа груза\" может содержать не более 100 символов, "
                                          "введено 101")}));
    // Besides the messages, the database is checked directly for any stored long name.
    EXPECT_EQ(
        TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM CARGOTYPES WHERE LENGTH(NAMECARGOT) > 50")).toInt(),
        0);
}

// The numbered bank details take digits only, up to their count; the INN
// takes 12 for a physical person. What is typed is stored as shown.
TEST_F(ReferenceBrowserTest, OrganisationDetailsTakeDigitsOnly)
{
    TempDatabase db;
    struct Case {
        const char *box, *field;
        bool physical;
        const char *typed, *kept;
    };
    // Each box keeps only digits, up to its limit: 11 typed BIK digits keep 9, 21 for K_S keep 20,
    // the dash and letter in R_S are dropped leaving 10 digits, OKPO keeps 8 of 9, KPP 9 of 10,
    // and the INN keeps 10 of 13, or 12 when the physical person box is checked. A short BIK of 4
    // digits is kept as typed.
    const Case cases[] = {
        {"MEditBIK", "BIK", false, "04452522599", "044525225"},
        {"MEditKs", "K_S", false, "301018104000000002251", "30101810400000000225"},
        {"MEditRs", "R_S", false, "4070281-0a38", "4070281038"},
        {"MEditOKPO", "OKPO", false, "123456789", "12345678"},
        {"MEditKPP", "KPP", false, "7701010011", "770101001"},
        {"MEditINN", "INN", false, "7701234567890", "7701234567"},
        {"MEditINN", "INN", true, "7701234567890", "770123456789"},
        {"MEditBIK", "BIK", false, "0445", "0445"},
    };
    for (const Case &c : cases) {
        // One database for all cases; the table is emptied each time so that the SELECT below
        // reads this case's single row.
        TempDatabase::exec(QStringLiteral("DELETE FROM POST"));
        browse(QStringLiteral("POST"), [&](QWidget *b) {
            withEditor(b, "cxBtAdd", [&](QWidget *e) {
                set(e, "Edit1", QStringLiteral("ООО Поставщик"));
                // The check box is set before the INN is typed, so the 10 or 12 digit limit
                // applies as the typing happens.
                child<QCheckBox>(e, "ChBFizL")->setChecked(c.physical);
                set(e, c.box, QString::fromLatin1(c.typed));
                // The box already holds the filtered text before saving, and that same text is
                // what gets stored.
                EXPECT_EQ(child<QLineEdit>(e, c.box)->text(), QString::fromLatin1(c.kept)) << c.box << c.typed;
                child<QPushButton>(e, "BtSave")->click();
            });
        });
        EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT %1 FROM POST").arg(QLatin1String(c.field))),
                  QString::fromLatin1(c.kept));
    }
}

// Search box: shown for more than 14 rows; typing moves to the first row that
// begins with the text, letter case ignored; a text no row begins with
// leaves the row where it was.
TEST_F(ReferenceBrowserTest, SearchBoxAndIncrementalSearch)
{
    TempDatabase db;
    // Fourteen units named "ед01" to "ед14", their numbers zero-padded to two digits.
    for (int i = 1; i <= 14; ++i)
        TempDatabase::exec(
            QStringLiteral("INSERT INTO EDIZM (ID_EDIZM, EDIZM) VALUES (%1, 'ед%2')").arg(i).arg(i, 2, 10, QChar('0')));
    // With exactly 14 rows the search box is hidden.
    browse(QStringLiteral("EDIZM"), [&](QWidget *b) { EXPECT_FALSE(child<QLineEdit>(b, "EditFind")->isVisible()); });
    // A fifteenth row makes the search box appear in the next browser.
    TempDatabase::exec(QStringLiteral("INSERT INTO EDIZM (ID_EDIZM, EDIZM) VALUES (15, 'Тонна')"));
    browse(QStringLiteral("EDIZM"), [&](QWidget *b) {
        auto *edit = child<QLineEdit>(b, "EditFind");
        EXPECT_TRUE(edit->isVisible());
        // "ЕД1" matches regardless of case; "ед01" does not begin with "ед1", so the first match
        // is "ед10".
        zvtest::typeText(edit, QStringLiteral("ЕД1"));
        EXPECT_EQ(currentName(b), QStringLiteral("ед10"));
        // "x" makes the text "ЕД1x", which no row begins with, so the current row stays on "ед10".
        zvtest::typeText(edit, QStringLiteral("x"));
        EXPECT_EQ(currentName(b), QStringLiteral("ед10"));

        // Deleting: the box stays with 14 rows left and goes with 13.
        for (const bool visibleAfter : {true, false}) {
            // Each pass deletes the current row: from 15 down to 14 the box stays, from 14 down to
            // 13 it goes.
            Messages::queueAnswer(Button::Yes);
            child<QPushButton>(b, "cxBtDel")->click();
            EXPECT_EQ(edit->isVisible(), visibleAfter)
                << TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EDIZM")).toInt() << " rows";
        }
        EXPECT_EQ(TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EDIZM")).toInt(), 13);
    });
}

// The vehicles: their browser, the editor with its lookups of model, owner
// and trailer, a reference opened from the editor's "..." button, the state
// numbers' normal form, and the in-use question.
TEST_F(ReferenceBrowserTest, VehiclesBrowserAndEditor)
{
    TempDatabase db;
    TempDatabase::exec(
        QStringLiteral("INSERT INTO MODEL (ID_MODEL, NAMEMODEL) VALUES (1, 'КАМАЗ-65115'), (2, 'МАЗ-5440')"));
    TempDatabase::exec(QStringLiteral("INSERT INTO OWNER (ID_OWNER, NAME_OWNER) VALUES (1, 'ООО Карьер')"));
    TempDatabase::exec(QStringLiteral("INSERT INTO TRAILER (ID_TRAILER, NAMETR) VALUES (4, 'НЕФАЗ-8560')"));
    TempDatabase::exec(QStringLiteral("INSERT INTO TSTYPES (ID_TSTYPES, TSTYPES) VALUES (1, 'Самосвал')"));
    // Reads one column of the only TRANSPORT row as text.
    auto vehicle = [](const char *field) {
        return TempDatabase::scalar(QStringLiteral("SELECT %1 FROM TRANSPORT").arg(QLatin1String(field)));
    };
    auto typeCombo = [](QWidget *e, const char *name, const QString &text) {
        zvtest::typeInto(child<QComboBox>(e, name), text);
    };
    // Vehicles have a browser of their own, checked by its object name and title, with the change
    // button disabled while there is no row.
    ASSERT_TRUE(browse(QStringLiteral("TRANSPORT"), [&](QWidget *b) {
        EXPECT_EQ(b->objectName(), QStringLiteral("BVRefTransportForm"));
        EXPECT_EQ(b->windowTitle(), QStringLiteral("Справочник - Транспортные средства"));
        EXPECT_FALSE(child<QPushButton>(b, "cxBtUp")->isEnabled());
        withEditor(b, "cxBtAdd", [&](QWidget *e) {
            typeCombo(e, "CBTsTypes", QStringLiteral("Самосвал"));
            set(e, "EditStNum", QStringLiteral("а 123 вс 77"));
            typeCombo(e, "CBModel", QStringLiteral("МАЗ-5440"));
            typeCombo(e, "CBOwner", QStringLiteral("ООО Карьер"));
            set(e, "EditStNumTr", QStringLiteral("ак 12 34"));
            set(e, "EditWeight", QStringLiteral("7900"));
            child<QPushButton>(e, "BtSave")->click();
        });
        EXPECT_EQ(vehicle("STATENUMB"), QStringLiteral("А123ВС77"));
        EXPECT_EQ(vehicle("STATENUM_T"), QStringLiteral("АК1234"));
        EXPECT_EQ(vehicle("ID_MODEL"), QStringLiteral("2"));
        EXPECT_EQ(vehicle("ID_OWNER"), QStringLiteral("1"));
        // Only a trailer number is typed, with no trailer chosen from a list, so the trailer key
        // is stored as 0; ATT_DRIVER gets "НЕТ" since nothing sets it.
        EXPECT_EQ(vehicle("ID_TRAILER"), QStringLiteral("0"));
        EXPECT_EQ(vehicle("W_EMPTYCAR"), QStringLiteral("7900"));
        EXPECT_EQ(vehicle("ATT_DRIVER"), QStringLiteral("НЕТ"));
        auto *grid = child<QTableView>(b, "DBGrid");
        // The grid shows the names of the model and the owner, in columns 4 and 7, rather than
        // their keys.
        EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("МАЗ-5440"));
        EXPECT_EQ(grid->model()->index(0, 7).data().toString(), QStringLiteral("ООО Карьер"));

        withEditor(b, "cxBtUp", [&](QWidget *e) {
            EXPECT_EQ(child<QComboBox>(e, "CBModel")->currentText(), QStringLiteral("МАЗ-5440"));
            EXPECT_EQ(child<QLineEdit>(e, "EditStNumTr")->text(), QStringLiteral("АК1234"));
            // A model that is in no list is refused rather than stored as another one.
            typeCombo(e, "CBModel", QStringLiteral("ЗИЛ-130"));
            child<QPushButton>(e, "BtSave")->click();
            EXPECT_TRUE(e->isVisible());
            // Added through the "..." button, it can be chosen.
            zvtest::onNextModal(
                [&](QWidget *models) {
                    EXPECT_EQ(models->windowTitle(), QStringLiteral("Справочник - Марки транспортных средств "));
                    withEditor(models, "cxBtAdd", [&](QWidget *me) {
                        set(me, "Edit1", QStringLiteral("ЗИЛ-130"));
                        child<QPushButton>(me, "BtSave")->click();
                    });
                    models->close();
                },
                e);
            child<QToolButton>(e, "BtRefModel")->click();
            // Once the model has been added through that browser, the editor's combo box lists it
            // without being reopened.
            EXPECT_GE(child<QComboBox>(e, "CBModel")->findText(QStringLiteral("ЗИЛ-130")), 0);
            typeCombo(e, "CBModel", QStringLiteral("ЗИЛ-130"));
            child<QPushButton>(e, "BtSave")->click();
        });
        // The new model gets key 3, after the two models inserted at the start, and the save keeps
        // the owner and trailer number as they were.
        EXPECT_EQ(vehicle("ID_MODEL"), QStringLiteral("3"));
        EXPECT_EQ(vehicle("ID_OWNER"), QStringLiteral("1"));
        EXPECT_EQ(vehicle("STATENUM_T"), QStringLiteral("АК1234"));

        // A journal event now names vehicle 1, so deleting it asks the in-use question; Yes
        // confirms the deletion, No answers that question, and the vehicle stays.
        TempDatabase::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, ID_EVENTYP, ID_TRANSP) VALUES "
                                          "(1, '2026-01-05', 126, 1)"));
        Messages::queueAnswer(Button::Yes);
        Messages::queueAnswer(Button::No);
        child<QPushButton>(b, "cxBtDel")->click();
        EXPECT_EQ(grid->model()->rowCount(), 1);
    }));
    EXPECT_TRUE(Messages::shownTexts().contains(QStringLiteral(
        "\"ЗИЛ-130\" нет в справочнике \"Марки ТС\": выберите значение из списка или добавьте его кнопкой \"...\"")));
    // The in-use question is the last message shown and gives a count of 1.
    EXPECT_TRUE(Messages::shownTexts().last().contains(QStringLiteral("используется в 1 записях журнала событий")));
}

// Two vehicles never share a state number: a number of blanks, or one that
// another vehicle has (blanks and letter case aside), is refused with a
// message naming that vehicle; a vehicle keeps its own number when changed.
// "Поиск" finds a vehicle by its state number as well as by its name.
TEST_F(ReferenceBrowserTest, VehicleNumbersAreRequiredUniqueAndFound)
{
    TempDatabase db;
    TempDatabase::exec(
        QStringLiteral("INSERT INTO TSTYPES (ID_TSTYPES, TSTYPES) VALUES (1, 'Самосвал'), (2, 'Тягач')"));
    TempDatabase::exec(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, W_EMPTYCAR) VALUES "
                                      "(1, 'Самосвал', 'А123ВС71', '7300'), (2, 'Тягач', 'М456ОР71', '8000')"));
    // The state numbers sorted, so that each case can check the stored set of numbers is the same
    // as before.
    auto numbers = [] { return TempDatabase::column(QStringLiteral("SELECT STATENUMB FROM TRANSPORT ORDER BY 1")); };
    const QStringList before = numbers();
    const struct {
        const char *what;
        const char *button;
        const char *find; // the row changed; none when adding
        const char *name, *number;
        // says is the start of the single expected message; an empty string means the save must
        // succeed and show nothing.
        const char *says; // empty: stored
    } cases[] = {
        {"blank number", "cxBtAdd", nullptr, "Самосвал", "   ", "Поле \"Гос. номер ТС не заполнено\""},
        {"blank name", "cxBtAdd", nullptr, "   ", "Е001КХ71", "Поле \"Наименование ТС\" не заполнено\""},
        {"another's number", "cxBtAdd", nullptr, "Самосвал", "а 123 вс 71",
         "Гос. номер ТС \"А123ВС71\" уже есть в справочнике: \"Самосвал\" (код 1)"},
        {"changed to another's number", "cxBtUp", "М456", "Тягач", "а123вс71",
         "Гос. номер ТС \"А123ВС71\" уже есть в справочнике: \"Самосвал\" (код 1)"},
        {"own number kept", "cxBtUp", "А123", "Самосвал", "А123ВС71", ""},
    };
    for (const auto &c : cases) {
        Messages::clear();
        ASSERT_TRUE(browse(QStringLiteral("TRANSPORT"), [&](QWidget *b) {
            if (c.find) {
                // The prefixes are state numbers, not names, so this checks that the search looks
                // at the state number column too.
                find(b, QString::fromUtf8(c.find));
                auto *grid = child<QTableView>(b, "DBGrid");
                // Found by the state number (column 2), not by the name.
                EXPECT_TRUE(grid->model()
                                ->index(grid->currentIndex().row(), 2)
                                .data()
                                .toString()
                                .startsWith(QString::fromUtf8(c.find)))
                    << c.what;
            }
            withEditor(b, c.button, [&](QWidget *e) {
                zvtest::typeInto(child<QComboBox>(e, "CBTsTypes"), QString::fromUtf8(c.name));
                set(e, "EditStNum", QString::fromUtf8(c.number));
                child<QPushButton>(e, "BtSave")->click();
                // The editor stays open exactly when a message is expected, that is, when the save
                // was refused.
                EXPECT_EQ(e->isVisible(), *c.says != 0) << c.what;
            });
        }));
        if (*c.says) {
            ASSERT_EQ(Messages::shownTexts().size(), 1) << c.what;
            EXPECT_TRUE(Messages::shownTexts()[0].startsWith(QString::fromUtf8(c.says)))
                << c.what << ": " << Messages::shownTexts()[0].toStdString();
        } else {
            EXPECT_TRUE(Messages::shownTexts().isEmpty())
                << c.what << ": " << Messages::shownTexts().join('|').toStdString();
        }
        // Every case, including the accepted one that keeps vehicle 1's own number, leaves the
        // stored state numbers unchanged.
        EXPECT_EQ(numbers(), before) << c.what;
    }
}

} // namespace

// The users page against a real database file: the checks of "Сохранить" in
// their order, the names it builds, changing a user with and without an
// operator row, and deleting operators and other users.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "access/ui/accesstestutil.h"
#include "access/ui/userspage.h"
#include "base/messages.h"
#include "support/fixtures.h"
#include "support/gui.h"
#include "support/mainwindow.h"

using namespace zvtest;
using zv::Messages;
using zv::access::TUsersPage;

namespace {

// Fixture with three seeded users, where only user 2 has an OPERATOR row. Each test drives the
// page through its child widgets, looked up by object name, and checks the result both in the grid
// and in the database file.
class UsersPageTest : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        // The seeded ids 1, 2 and 7 leave a gap. The adding test therefore expects 8, one above
        // the greatest id, and not 4, which would follow the count of three rows. The last value
        // is the change-password flag: only user 2 has 1, and only its check box is expected
        // checked when changed.
        db.addUser({1, "Иванов Иван Иванович", "Иванов И. И.", "admin", "Secret", "Administrator", 0});
        db.addUser({2, "Петров Пётр", "Петров П.", "oper", "pw", "Operator", 1});
        db.addUser({7, "Сидоров", "Сидоров", "report", "rep", "CreaterReport", 0});
        // The OPERATOR name parts differ from user 2's long name "Петров Пётр", so the changing
        // test can tell which of the two sources filled the name boxes.
        db.addOperator(2, QStringLiteral("Петров-Водкин"), QStringLiteral("Кузьма"), QStringLiteral("Сергеевич"));
        // Loads the grid. Tests that write to the database directly call this again before the new
        // rows can be selected.
        page.UserGroupExecute();
    }

    QLineEdit *edit(const char *name) { return child<QLineEdit>(&page, name); }
    QComboBox *group() { return child<QComboBox>(&page, "CBGroup"); }
    QPushButton *button(const char *name) { return child<QPushButton>(&page, name); }

    // Finds the login in column 0 and makes that row current. FAIL() here returns only from this
    // helper, so the calling test goes on with whatever row was current before.
    void selectUser(const QString &login)
    {
        auto *grid = child<QTableView>(&page, "DBGrid4");
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            if (grid->model()->index(row, 0).data().toString() == login) {
                grid->setCurrentIndex(grid->model()->index(row, 0));
                return;
            }
        }
        FAIL() << "no row " << login.toStdString();
    }

    // Collects column 0 in the model's row order, which the opening test expects to be sorted by
    // login name.
    QStringList gridLogins()
    {
        auto *grid = child<QTableView>(&page, "DBGrid4");
        QStringList out;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            out << grid->model()->index(row, 0).data().toString();
        return out;
    }

    // One value per entry box, as UTF-8 literals; changePass is the state given to ChBChangePass.
    struct Entry {
        const char *user, *pass, *conf, *group, *last, *first, *patr;
        bool changePass;
    };
    // Every box is cleared before typing, so each holds exactly the entry's text, even after an
    // earlier case or a refused save.
    void fill(const Entry &e)
    {
        for (const char *name : {"EditUser", "EditPass", "EditPassConf", "EditLastN", "EditFirstN", "EditPatr"})
            edit(name)->clear();
        typeText(edit("EditUser"), QString::fromUtf8(e.user));
        typeText(edit("EditPass"), QString::fromUtf8(e.pass));
        typeText(edit("EditPassConf"), QString::fromUtf8(e.conf));
        // Resetting the combo to no item and empty text makes its text exactly e.group, whether or
        // not that matches one of its three items.
        group()->setCurrentIndex(-1);
        group()->setEditText(QString());
        typeText(group()->lineEdit(), QString::fromUtf8(e.group));
        typeText(edit("EditLastN"), QString::fromUtf8(e.last));
        typeText(edit("EditFirstN"), QString::fromUtf8(e.first));
        typeText(edit("EditPatr"), QString::fromUtf8(e.patr));
        child<QCheckBox>(&page, "ChBChangePass")->setChecked(e.changePass);
    }

    UsersDatabase db;
    TUsersPage page;
};

// Browsing state on opening: rows sorted by login, three captioned columns, entry boxes and Save
// disabled, and Add, Change and Delete enabled.
TEST_F(UsersPageTest, OpeningShowsTheUsersByLoginNameWithTheBoxesOff)
{
    EXPECT_EQ(gridLogins(), (QStringList{"admin", "oper", "report"}));
    auto *grid = child<QTableView>(&page, "DBGrid4");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Пользователь (lat)"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Группа"));
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Ф.И.О. пользователя"));
    // Row 1 is "oper". Column 1 shows the stored level value, not the group caption that the combo
    // shows for it.
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("Operator"));
    EXPECT_FALSE(child<QGroupBox>(&page, "GroupBoxRequired")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(&page, "GroupBoxExtra")->isEnabled());
    EXPECT_FALSE(button("BtSaveU")->isEnabled());
    for (const char *b : {"BtAddU", "BtUpU", "BtDelU"})
        EXPECT_TRUE(button(b)->isEnabled()) << b;
}

TEST_F(UsersPageTest, NavigatorMovesTheCurrentRow)
{
    auto *grid = child<QTableView>(&page, "DBGrid4");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // The steps include both edges: NavPrior on row 0 stays at 0, and NavNext on the last row
    // stays at 2.
    const struct {
        const char *button;
        int row;
    } steps[] = {{"NavPrior", 0}, {"NavNext", 1}, {"NavLast", 2}, {"NavNext", 2}, {"NavPrior", 1}, {"NavFirst", 0}};
    for (const auto &s : steps) {
        child<QToolButton>(&page, s.button)->click();
        EXPECT_EQ(grid->currentIndex().row(), s.row) << s.button;
    }
    // "Изменить" takes the row the navigator stands on.
    child<QToolButton>(&page, "NavLast")->click();
    // Row 2 is "report", whose seeded id is 7.
    button("BtUpU")->click();
    EXPECT_EQ(page.selectedUserId(), 7);
}

// Each case passes every earlier check and fails exactly one. The password case also leaves the
// group and last name empty, yet only the password message shows, so those checks come after it.
// The mismatch case differs only in letter case ("p" against "P").
TEST_F(UsersPageTest, SaveChecksStopAtTheFirstFailure)
{
    const struct {
        Entry entry;
        const char *message;
    } cases[] = {
        {{"", "p", "p", "Операторы", "Фамилия", "", "", false}, "Поле \"Пользователь\" не заполнено"},
        {{"u", "", "", "", "", "", "", false}, "Поле \"Пароль\" не заполнено"},
        {{"u", "p", "P", "Операторы", "Фамилия", "", "", false}, "Поле \"Пароль\" и \"Подтверждение\" не совпадают"},
        {{"u", "p", "p", "", "", "", "", false}, "Не выбрана группа"},
        {{"u", "p", "p", "Операторы", "", "Имя", "", false}, "Поле \"Фамилия\" не заполнено"},
    };
    // Add is clicked once only, because every refused save keeps the page in Adding mode.
    button("BtAddU")->click();
    for (const auto &c : cases) {
        // Messages are cleared before each save, so shownTexts holds only that save's messages.
        Messages::clear();
        fill(c.entry);
        button("BtSaveU")->click();
        EXPECT_EQ(Messages::shownTexts(), QStringList{QString::fromUtf8(c.message)}) << c.message;
        // Nothing stored, the boxes keep their contents, still adding.
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM USERS"), QStringList{"3"});
        EXPECT_EQ(edit("EditUser")->text(), QString::fromUtf8(c.entry.user));
        EXPECT_TRUE(button("BtSaveU")->isEnabled());
        EXPECT_EQ(page.mode(), TUsersPage::Mode::Adding);
    }
}

// Traced from the cases: the long name joins the non-empty parts with spaces. The short name is
// the last name plus the initials of the first name and patronymic, e.g. Кузнецов/Олег/Юрьевич
// gives "Кузнецов О. Ю.". When the first name is empty, the patronymic appears in neither name.
// The level follows the group caption, and a caption that is no item stores an empty level.
TEST_F(UsersPageTest, AddingBuildsTheNamesAndTakesTheNextIdentifier)
{
    const struct {
        Entry entry;
        const char *longName, *shortName, *level;
        int changeP;
    } cases[] = {
        {{"kuz", "pw1", "pw1", "Операторы", "Кузнецов", "Олег", "Юрьевич", true},
         "Кузнецов Олег Юрьевич",
         "Кузнецов О. Ю.",
         "Operator",
         1},
        {{"orl", "pw2", "pw2", "Администраторы", "Орлов", "Игорь", "", false},
         "Орлов Игорь",
         "Орлов И.",
         "Administrator",
         0},
        {{"pat", "pw3", "pw3", "Операторы отчетов", "Павлов", "", "Петрович", false},
         "Павлов",
         "Павлов",
         "CreaterReport",
         0},
        // A typed group that is no item passes the check and stores no group.
        {{"odd", "pw4", "pw4", "Гости", "Странный", "", "", false}, "Странный", "Странный", "", 0},
        // The same login name twice is accepted.
        {{"admin", "other", "other", "Операторы", "Двойник", "", "", false}, "Двойник", "Двойник", "Operator", 0},
    };
    // Ids go up by one per save, including the save with a duplicate login.
    int expectedId = 8;
    for (const auto &c : cases) {
        Messages::clear();
        // Add is clicked anew each time, because a successful save returns the page to browsing.
        // The focus then starts on the login box.
        button("BtAddU")->click();
        EXPECT_EQ(page.focusWidget(), edit("EditUser"));
        fill(c.entry);
        button("BtSaveU")->click();
        EXPECT_TRUE(Messages::shownTexts().isEmpty()) << c.entry.user;
        const auto stored = db.user(expectedId);
        ASSERT_TRUE(stored.has_value()) << c.entry.user;
        EXPECT_EQ(stored->name, QString::fromUtf8(c.entry.user));
        // The stored password is checked with holdsPassword rather than compared as text.
        EXPECT_TRUE(holdsPassword(stored->password, QString::fromUtf8(c.entry.pass)));
        EXPECT_EQ(stored->longName, QString::fromUtf8(c.longName));
        EXPECT_EQ(stored->shortName, QString::fromUtf8(c.shortName));
        EXPECT_EQ(stored->level, QString::fromUtf8(c.level));
        EXPECT_EQ(stored->changeP, c.changeP);
        // Back to browsing: name and group and name parts emptied, the
        // password boxes keep theirs, the entry boxes stay enabled.
        EXPECT_TRUE(edit("EditUser")->text().isEmpty());
        EXPECT_TRUE(group()->currentText().isEmpty());
        EXPECT_TRUE(edit("EditLastN")->text().isEmpty());
        EXPECT_EQ(edit("EditPass")->text(), QString::fromUtf8(c.entry.pass));
        EXPECT_TRUE(child<QGroupBox>(&page, "GroupBoxRequired")->isEnabled());
        EXPECT_FALSE(button("BtSaveU")->isEnabled());
        EXPECT_TRUE(button("BtAddU")->isEnabled());
        EXPECT_TRUE(gridLogins().contains(QString::fromUtf8(c.entry.user)));
        ++expectedId;
    }
    // The Operator-group cases wrote no OPERATOR rows: adding writes only to USERS.
    EXPECT_TRUE(db.column("SELECT ID_OPERAT FROM OPERATOR WHERE ID_OPERAT > 7").isEmpty()); // never adds operators
}

// For an Operator user with an OPERATOR row, the boxes come from that row. Otherwise the long name
// is split on blanks into last name, first name and patronymic, so "Сидоров" fills only the last
// name. The combo shows the caption of the stored level.
TEST_F(UsersPageTest, ChangingReadsTheOperatorRowOrSplitsTheFullName)
{
    const struct {
        const char *login;
        const char *last, *first, *patr, *group;
        bool changePass;
    } cases[] = {
        {"oper", "Петров-Водкин", "Кузьма", "Сергеевич", "Операторы", true}, // from OPERATOR
        {"admin", "Иванов", "Иван", "Иванович", "Администраторы", false},    // split LONGN_USER
        {"report", "Сидоров", "", "", "Операторы отчетов", false},
    };
    for (const auto &c : cases) {
        selectUser(QString::fromUtf8(c.login));
        button("BtUpU")->click();
        EXPECT_EQ(page.mode(), TUsersPage::Mode::Changing);
        EXPECT_EQ(edit("EditUser")->text(), QString::fromUtf8(c.login));
        EXPECT_EQ(edit("EditLastN")->text(), QString::fromUtf8(c.last)) << c.login;
        EXPECT_EQ(edit("EditFirstN")->text(), QString::fromUtf8(c.first)) << c.login;
        EXPECT_EQ(edit("EditPatr")->text(), QString::fromUtf8(c.patr)) << c.login;
        EXPECT_EQ(group()->currentText(), QString::fromUtf8(c.group)) << c.login;
        EXPECT_EQ(child<QCheckBox>(&page, "ChBChangePass")->isChecked(), c.changePass) << c.login;
        EXPECT_TRUE(edit("EditPass")->text().isEmpty()); // never shown back
        EXPECT_TRUE(edit("EditPassConf")->text().isEmpty());
        EXPECT_FALSE(button("BtAddU")->isEnabled());
        // Leaving Changing mode and reloading the grid lets the next case select its row and click
        // Change again.
        page.BtExitUClick();
        page.UserGroupExecute();
    }
}

// The change is bound to the row current at BtUpU (id 1). Only the first name and patronymic
// change, so the last name "Иванов" is kept and the short name becomes "Иванов П.".
TEST_F(UsersPageTest, ChangingWritesTheChosenUser)
{
    selectUser("admin");
    button("BtUpU")->click();
    // Moving the grid before saving does not redirect the change.
    selectUser("report");
    edit("EditFirstN")->clear();
    typeText(edit("EditFirstN"), QStringLiteral("Пётр"));
    edit("EditPatr")->clear();
    // Setting only the edit text, with no item chosen, leaves the combo without a valid group.
    group()->setEditText(QStringLiteral("Гости")); // no item: the stored group stays
    button("BtSaveU")->click();
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
    const auto admin = db.user(1);
    EXPECT_EQ(admin->longName, QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(admin->shortName, QStringLiteral("Иванов П."));
    EXPECT_EQ(admin->level, QStringLiteral("Administrator"));
    // The password boxes were left empty, so the seeded value stays exactly as stored.
    EXPECT_EQ(admin->password, QStringLiteral("Secret"));
    EXPECT_EQ(db.user(7)->longName, QStringLiteral("Сидоров"));
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM USERS"), QStringList{"3"});
}

// Deletion asks a question first, and answering No deletes nothing. An OPERATOR row is removed
// together with its user only when that user is in the Operator group. Row 7 belongs to a report
// user and survives that user's deletion.
TEST_F(UsersPageTest, DeletingAnOperatorAlsoDeletesItsOperatorRow)
{
    // This gives a non-operator user an OPERATOR row under its own id.
    db.addOperator(7, QStringLiteral("Сидоров"), QString(), QString()); // same id, other group

    // "No" keeps everything.
    selectUser("oper");
    Messages::queueAnswer(zv::Button::No);
    button("BtDelU")->click();
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Сейчас данные будут удалены. Продолжить ?")});
    EXPECT_TRUE(db.user(2).has_value());

    // The row is chosen again before each deletion, so Delete acts on the intended user.
    selectUser("oper");
    Messages::queueAnswer(zv::Button::Yes);
    button("BtDelU")->click();
    EXPECT_FALSE(db.user(2).has_value());
    EXPECT_EQ(db.column("SELECT ID_OPERAT FROM OPERATOR ORDER BY ID_OPERAT"), QStringList{"7"});
    EXPECT_EQ(gridLogins(), (QStringList{"admin", "report"}));

    // Another group: its user goes, OPERATOR stays untouched.
    selectUser("report");
    Messages::queueAnswer(zv::Button::Yes);
    button("BtDelU")->click();
    EXPECT_FALSE(db.user(7).has_value());
    EXPECT_EQ(db.column("SELECT ID_OPERAT FROM OPERATOR"), QStringList{"7"});

    // An operator without an operator row: only the user goes.
    db.addUser({9, "Новый", "Новый", "new", "n", "Operator", 0});
    page.UserGroupExecute();
    selectUser("new");
    Messages::queueAnswer(zv::Button::Yes);
    button("BtDelU")->click();
    EXPECT_FALSE(db.user(9).has_value());
    EXPECT_EQ(db.column("SELECT ID_OPERAT FROM OPERATOR"), QStringList{"7"});
    // Every deletion removed only the chosen user, so the administrator is still present.
    EXPECT_TRUE(db.user(1).has_value());
}

// A user's number is never given to another: past events name their
// operator by it.
TEST_F(UsersPageTest, DeletingTheGreatestIdentifierDoesNotGiveItAgain)
{
    // Id 8 is added and then deleted, and the next add must get 9. An id derived from the greatest
    // remaining id, 7, would give 8 again.
    button("BtAddU")->click();
    fill({"first", "a", "a", "Операторы", "Первый", "", "", false});
    button("BtSaveU")->click();
    ASSERT_EQ(db.user(8)->name, QStringLiteral("first"));

    selectUser("first");
    Messages::queueAnswer(zv::Button::Yes);
    button("BtDelU")->click();
    button("BtAddU")->click();
    fill({"again", "a", "a", "Операторы", "Снова", "", "", false});
    button("BtSaveU")->click();
    EXPECT_FALSE(db.user(8).has_value());
    // If user 9 is missing, the failure message lists the ids actually present.
    ASSERT_TRUE(db.user(9).has_value()) << db.column("SELECT ID_USER FROM USERS").join(" ").toStdString();
    EXPECT_EQ(db.user(9)->name, QStringLiteral("again"));
}

// Exit during Adding emits leavePage, writes no row and returns the buttons to their browsing
// state.
TEST_F(UsersPageTest, CancelLeavesThePageAndStoresNothing)
{
    bool left = false;
    QObject::connect(&page, &TUsersPage::leavePage, [&] { left = true; });
    button("BtAddU")->click();
    fill({"ghost", "g", "g", "Операторы", "Призрак", "", "", false});
    button("BtExitU")->click();
    EXPECT_TRUE(left);
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM USERS"), QStringList{"3"});
    for (const char *b : {"BtAddU", "BtUpU", "BtDelU"})
        EXPECT_TRUE(button(b)->isEnabled()) << b;
    EXPECT_FALSE(button("BtSaveU")->isEnabled());
}

TEST_F(UsersPageTest, StoreErrorsShowTheirPrefixes)
{
    button("BtAddU")->click();
    fill({"x", "p", "p", "Операторы", "Икс", "", "", false});
    // The table is dropped after the boxes are filled, so only the insert itself fails.
    db.exec("DROP TABLE USERS");
    button("BtSaveU")->click();
    ASSERT_FALSE(Messages::shown().isEmpty());
    EXPECT_EQ(Messages::shown().at(0).kind, zv::ShownMessage::Error);
    EXPECT_TRUE(Messages::shown().at(0).text.startsWith(QStringLiteral("Ошибка при работе с БД:")))
        << Messages::shown().at(0).text.toStdString();
    EXPECT_TRUE(button("BtSaveU")->isEnabled()); // the page stays in its mode

    Messages::clear();
    // Loading the grid without USERS shows exactly one message, and it carries the table-opening
    // prefix rather than the generic database prefix.
    page.UserGroupExecute();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_TRUE(
        Messages::shown().at(0).text.startsWith(QStringLiteral("Ошибка при открытии таблицы \"Пользователи\" :")));
}

// When the OPERATOR table cannot be opened, Change shows one error and leaves the name boxes
// empty. It does not fall back to splitting the long name.
TEST_F(UsersPageTest, OperatorTableErrorOnChange)
{
    db.exec("DROP TABLE OPERATOR");
    selectUser("oper");
    button("BtUpU")->click();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_TRUE(Messages::shown().at(0).text.startsWith(QStringLiteral("Ошибка при открытии таблицы \"Операторы\" :")))
        << Messages::shown().at(0).text.toStdString();
    EXPECT_TRUE(edit("EditLastN")->text().isEmpty());
}

TEST_F(UsersPageTest, ValuesTooLongForTheTableAreRefusedNotCut)
{
    // A login name cut to the column's width would no longer be the one typed.
    const QString longName(200, QLatin1Char('n'));
    // The 200-character login is typed after fill, so the page receives the whole string.
    button("BtAddU")->click();
    fill({"", "pw", "pw", "Операторы", "Длинный", "", "", false});
    typeText(edit("EditUser"), longName);
    button("BtSaveU")->click();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_TRUE(Messages::shown().at(0).text.startsWith(QStringLiteral("Ошибка при работе с БД:")));
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM USERS"), QStringList{"3"});
    EXPECT_TRUE(button("BtSaveU")->isEnabled());

    // The page goes on; a password of any length is kept whole (as its hash).
    const QString longPassword(200, QLatin1Char('p'));
    // The page is still in Adding mode after the refused save, so the next entry is filled without
    // clicking Add.
    Messages::clear();
    // fill clears the long login from EditUser. The long password is typed into both password
    // boxes after it.
    fill({"longpass", "", "", "Операторы", "Длинный", "", "", false});
    typeText(edit("EditPass"), longPassword);
    typeText(edit("EditPassConf"), longPassword);
    button("BtSaveU")->click();
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
    const QStringList stored = db.column("SELECT PASSW_USER FROM USERS WHERE NAME_USER = 'longpass'");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(holdsPassword(stored[0], longPassword));
    // A hash that also matched the first 30 characters would mean the password was cut before
    // hashing.
    EXPECT_FALSE(zv::store::PasswordHash::matches(longPassword.left(30), stored[0]));
}

// The page never shows a password back: changing a user starts with empty
// password boxes, which keep the stored password when left empty and set a
// new one when filled in.
TEST_F(UsersPageTest, ChangingSetsANewPasswordOrKeepsTheStoredOne)
{
    // Save with both password boxes empty succeeds and keeps the stored raw value "pw".
    selectUser("oper");
    button("BtUpU")->click();
    EXPECT_TRUE(edit("EditPass")->text().isEmpty());
    EXPECT_TRUE(edit("EditPassConf")->text().isEmpty());
    button("BtSaveU")->click();
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
    EXPECT_EQ(db.user(2)->password, QStringLiteral("pw"));

    // A new password without its confirmation is refused.
    selectUser("oper");
    button("BtUpU")->click();
    // Only the password box is filled, so the empty confirmation makes the passwords differ.
    typeText(edit("EditPass"), QStringLiteral("neu"));
    button("BtSaveU")->click();
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Поле \"Пароль\" и \"Подтверждение\" не совпадают")});
    EXPECT_EQ(db.user(2)->password, QStringLiteral("pw"));

    Messages::clear();
    // The refused save kept the page in Changing mode, so typing the confirmation and saving again
    // completes the same change.
    typeText(edit("EditPassConf"), QStringLiteral("neu"));
    button("BtSaveU")->click();
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
    EXPECT_TRUE(holdsPassword(db.user(2)->password, QStringLiteral("NEU")));
    EXPECT_EQ(db.user(2)->name, QStringLiteral("oper"));

    // Adding still asks for a password.
    button("BtAddU")->click();
    fill({"nopass", "", "", "Операторы", "Без", "", "", false});
    button("BtSaveU")->click();
    EXPECT_EQ(Messages::shownTexts().last(), QStringLiteral("Поле \"Пароль\" не заполнено"));
}

// The combo's three items are the group captions that the other tests type: Операторы,
// Администраторы and Операторы отчетов.
TEST_F(UsersPageTest, AccessibleNamesAreTheCaptions)
{
    const struct {
        const char *name, *caption;
    } cases[] = {{"EditUser", "Пользователь"}, {"EditPass", "Пароль"}, {"EditPassConf", "Подтверждение"},
                 {"EditLastN", "Фамилия"},     {"EditFirstN", "Имя"},  {"EditPatr", "Отчество"}};
    for (const auto &c : cases)
        EXPECT_EQ(edit(c.name)->accessibleName(), QString::fromUtf8(c.caption));
    EXPECT_EQ(group()->accessibleName(), QStringLiteral("Группа"));
    EXPECT_EQ(edit("EditPass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(group()->count(), 3);
}

} // namespace

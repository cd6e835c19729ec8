// Login dialog against a real database: the three failure paths with their
// messages and focus, letter case of names and passwords, cancel, the values
// of the run and the rights of the group.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "access/ui/loginform.h"
#include "access/ui/accesstestutil.h"
#include "base/messages.h"

using namespace accesstest;
using zv::Messages;

namespace {

// Five users; "operator2" sits next to "oper" so that a typed "operator" exercises a name that
// matches neither, although it starts like one and extends another.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Messages::clear();
        db.addUser({1, "Иванов Иван Иванович", "Иванов И. И.", "admin", "Secret", "Administrator", 0});
        db.addUser({2, "Петров Пётр", "Петров П.", "oper", "пароль", "Operator", 0});
        db.addUser({3, "Сидоров", "Сидоров", "report", "rep", "CreaterReport", 0});
        db.addUser({4, "Гость", "Гость", "guest", "g", "Guest", 0});
        db.addUser({5, "Длинный", "Длинный", "operator2", "x", "Operator", 0});
    }

    // Types into the dialog's boxes and presses OK.
    void tryLogin(zv::access::TDlgPassForm &dlg, const QString &name, const QString &password)
    {
        // Both boxes are cleared first because a refusal can leave text behind; a wrong password,
        // for example, keeps the name in EditUser.
        auto *user = child<QLineEdit>(&dlg, "EditUser");
        auto *pass = child<QLineEdit>(&dlg, "EditPass");
        user->clear();
        pass->clear();
        typeText(user, name);
        typeText(pass, password);
        child<QPushButton>(&dlg, "BitBtn1")->click();
    }

    TestDb db;
    StandInMainWindow mw;
};

TEST_F(LoginTest, UnknownNameEmptiesTheBoxAndNamesWhatWasTyped)
{
    zv::access::TDlgPassForm dlg(&mw);
    dlg.show();
    // The typed names are a prefix of a real name ("admi"), a real name with a trailing space
    // ("admin "), and "operator", which lies between "oper" and "operator2". None of them logs in,
    // so the name must match whole, with no trimming and no prefix match; only letter case is
    // ignored.
    for (const char *typed : {"nobody", "admi", "admin ", "operator"}) {
        Messages::clear();
        tryLogin(dlg, QString::fromUtf8(typed), QStringLiteral("Secret"));
        EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Пользователя: ") + QString::fromUtf8(typed)
                                                      + QStringLiteral(" нет в БД")})
            << typed;
        EXPECT_TRUE(child<QLineEdit>(&dlg, "EditUser")->text().isEmpty());
        EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>(&dlg, "EditUser"));
        EXPECT_TRUE(dlg.isVisible());
        // result() is still 0, which is QDialog::Rejected: a refusal does not finish the dialog as
        // accepted.
        EXPECT_EQ(dlg.result(), 0);
    }
    // -1 stands for nobody logged in, and none of the refused tries changed it.
    EXPECT_EQ(zv::run().CurrUserID, -1);
}

// A refusal quotes what was typed; a name of any length is quoted shortened
// so that the box stays readable.
TEST_F(LoginTest, LongUnknownNameIsQuotedShortened)
{
    zv::access::TDlgPassForm dlg(&mw);
    dlg.show();
    // 100000 copies of one letter. setText is cut to the box's maximum length, so inBox holds the
    // count that actually landed in the box.
    const QString typed = QString(100000, QChar(u'я'));
    child<QLineEdit>(&dlg, "EditUser")->setText(typed);
    const qsizetype inBox = child<QLineEdit>(&dlg, "EditUser")->text().size(); // the box's own limit applies
    child<QPushButton>(&dlg, "BitBtn1")->click();
    ASSERT_EQ(Messages::shownTexts().size(), 1);
    const QString text = Messages::shownTexts().first();
    // The message must stay under 120 characters, start with the fixed prefix followed by the
    // first 40 letters of the name, keep the usual ending, and give the typed length inBox as a
    // number.
    EXPECT_LT(text.size(), 120) << text.left(200).toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Пользователя: ") + typed.left(40))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" нет в БД"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(inBox))) << text.toStdString();
    EXPECT_TRUE(child<QLineEdit>(&dlg, "EditUser")->text().isEmpty());
}

// An empty zv.db (a copy that went wrong) is not a database: the login says
// so and how to make one, and the file stays empty.
TEST_F(LoginTest, EmptyDatabaseFileIsReportedAndLeftEmpty)
{
    // A zero-byte zv.db is created in a separate temporary directory.
    QTemporaryDir other;
    const QString path = other.filePath(QStringLiteral("zv.db"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The data module is closed and pointed at that directory, so the next open of USERS reaches
    // the empty file. The same close and reset back to db.path() at the end let later tests use
    // the fixture database again.
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::setDirectory(other.path());
    zv::access::TDlgPassForm dlg(&mw);
    dlg.show();
    tryLogin(dlg, QStringLiteral("admin"), QStringLiteral("Secret"));
    ASSERT_EQ(Messages::shownTexts().size(), 1);
    const QString text = Messages::shownTexts().first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка при открытии таблицы \"Пользователи\" :")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("не является базой данных ZV"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("zvtool db init"))) << text.toStdString();
    // The raw database text about a missing table must not reach the user. Instead, the message
    // says the file is not a ZV database and names the command that creates one.
    EXPECT_FALSE(text.contains(QStringLiteral("no such table"))) << text.toStdString();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(zv::run().CurrUserID, -1);
    // The file is still zero bytes and no other file has appeared beside it, so the failed login
    // neither initialised the file nor created a new database.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList{QStringLiteral("zv.db")});
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::setDirectory(db.path());
}

TEST_F(LoginTest, WrongPasswordEmptiesThePasswordBox)
{
    zv::access::TDlgPassForm dlg(&mw);
    dlg.show();
    tryLogin(dlg, QStringLiteral("admin"), QStringLiteral("Secret1"));
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Неправильно введен пароль")});
    EXPECT_TRUE(child<QLineEdit>(&dlg, "EditPass")->text().isEmpty());
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditUser")->text(), QStringLiteral("admin"));
    // A wrong password keeps the name, empties only the password box and moves the focus there, so
    // the user retypes just the password.
    EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>(&dlg, "EditPass"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(zv::run().CurrUserID, -1);
    EXPECT_TRUE(mw.operatorText().isEmpty());
}

// The cases show that both the name and the password comparisons ignore letter case, Cyrillic
// included, for example "ПаРоЛь" against the stored "пароль".
TEST_F(LoginTest, NamesAndPasswordsInOtherLetterCaseLogIn)
{
    struct Case {
        const char *name, *password;
        int id;
        const char *group, *shortName;
    } cases[] = {
        {"ADMIN", "secret", 1, "Administrator", "Иванов И. И."},
        {"Admin", "SECRET", 1, "Administrator", "Иванов И. И."},
        {"OPER", "ПАРОЛЬ", 2, "Operator", "Петров П."},
        {"oPeR", "ПаРоЛь", 2, "Operator", "Петров П."},
        {"report", "REP", 3, "CreaterReport", "Сидоров"},
    };
    for (const Case &c : cases) {
        Messages::clear();
        // Each case resets the run values and builds its own window, so the group and operator
        // text of one case cannot carry over into the next.
        zv::run() = zv::RunValues{};
        StandInMainWindow window;
        onNextModal([&](QWidget *dlg) {
            tryLogin(*static_cast<zv::access::TDlgPassForm *>(dlg), QString::fromUtf8(c.name),
                     QString::fromUtf8(c.password));
            if (dlg->isVisible()) // refused: the test fails, the dialog does not stay open
                static_cast<QDialog *>(dlg)->reject();
        });
        EXPECT_TRUE(window.access.login(&window)) << c.name;
        EXPECT_TRUE(Messages::shownTexts().isEmpty()) << c.name;
        EXPECT_EQ(zv::run().CurrUserID, c.id) << c.name;
        EXPECT_EQ(zv::run().CurrUserGroup, QString::fromUtf8(c.group)) << c.name;
        EXPECT_EQ(window.operatorText(), QString::fromUtf8(c.shortName)) << c.name;
    }
}

TEST_F(LoginTest, CancelAndClosingGiveCancel)
{
    // CurrUserID is set to 7 first, to show that a cancelled login resets it to -1 rather than
    // keeping the earlier value.
    zv::run().CurrUserID = 7;
    onNextModal([](QWidget *dlg) { child<QPushButton>(dlg, "BitBtn2")->click(); });
    EXPECT_FALSE(mw.access.login(&mw));
    EXPECT_EQ(zv::run().CurrUserID, -1);

    zv::run().CurrUserID = 7;
    // Escape closes the dialog the same way the Cancel button does.
    onNextModal([](QWidget *dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    EXPECT_FALSE(mw.access.login(&mw));
    EXPECT_EQ(zv::run().CurrUserID, -1);

    // A failed try first, then cancel: still nobody logged in.
    onNextModal([](QWidget *dlg) {
        typeText(child<QLineEdit>(dlg, "EditUser"), QStringLiteral("admin"));
        typeText(child<QLineEdit>(dlg, "EditPass"), QStringLiteral("bad"));
        child<QPushButton>(dlg, "BitBtn1")->click();
        // The refused OK leaves the dialog open, so the Cancel click still reaches it.
        child<QPushButton>(dlg, "BitBtn2")->click();
    });
    EXPECT_FALSE(mw.access.login(&mw));
    EXPECT_EQ(zv::run().CurrUserID, -1);
    // With nobody logged in, no action is disabled in this window.
    for (const QString &a : allActionNames())
        EXPECT_TRUE(mw.enabled(a)) << a.toStdString();
}

TEST_F(LoginTest, OkThroughTheHookAfterAFailedTry)
{
    onNextModal([](QWidget *dlg) {
        typeText(child<QLineEdit>(dlg, "EditUser"), QStringLiteral("nobody"));
        child<QPushButton>(dlg, "BitBtn1")->click();
        typeText(child<QLineEdit>(dlg, "EditUser"), QStringLiteral("oper"));
        typeText(child<QLineEdit>(dlg, "EditPass"), QStringLiteral("пароль"));
        // The earlier refusal emptied EditUser, so typing adds "oper" to an empty box. Return in
        // the password box then triggers OK through the default button, with no click needed.
        QTest::keyClick(child<QLineEdit>(dlg, "EditPass"), Qt::Key_Return); // OK is the default button
    });
    EXPECT_TRUE(mw.access.login(&mw));
    EXPECT_EQ(zv::run().CurrUserID, 2);
    EXPECT_EQ(mw.operatorText(), QStringLiteral("Петров П."));
}

// CreaterReport loses the AdminFour, Weighter and every reference book. Guest, having a group that
// the rules do not name, loses nothing.
TEST_F(LoginTest, GroupDecidesWhichActionsStayEnabled)
{
    struct Case {
        const char *name, *password;
        QStringList disabled;
    } cases[] = {
        {"admin", "Secret", {}},
        {"oper", "пароль", {"ConfigSystem", "UserGroup", "BackupDB", "ChangePassJrn"}},
        {"guest", "g", {}}, // a group that is none of the three loses nothing
        {"report", "rep", {"ConfigSystem",  "UserGroup", "BackupDB",     "Weighter",    "RefEvenTypes", "RefCargo",
                           "RefCargoTypes", "RefDriver", "RefModel",     "RefTrailer",  "RefGrOtpr",    "RefGrPol",
                           "RefPokup",      "RefPost",   "RefOwner",     "RefDocTypes", "RefTs",        "RefTsTypes",
                           "RefEdIzm",      "RefUpakov", "ChangePassJrn"}},
    };
    for (const Case &c : cases) {
        // A fresh window per case, because the rights applied in one case would otherwise still be
        // set for the next.
        StandInMainWindow window;
        onNextModal([&](QWidget *dlg) {
            tryLogin(*static_cast<zv::access::TDlgPassForm *>(dlg), QString::fromUtf8(c.name),
                     QString::fromUtf8(c.password));
            if (dlg->isVisible()) // refused: the test fails, the dialog does not stay open
                static_cast<QDialog *>(dlg)->reject();
        });
        ASSERT_TRUE(window.access.login(&window)) << c.name;
        for (const QString &a : allActionNames())
            EXPECT_EQ(window.enabled(a), !c.disabled.contains(a)) << c.name << " " << a.toStdString();
    }
}

TEST_F(LoginTest, UsersTableThatCannotBeOpenedKeepsTheDialogOpen)
{
    // With USERS dropped the lookup fails. The error must carry the fixed prefix plus some further
    // detail (hence the size check), and the dialog must stay open.
    db.exec("DROP TABLE USERS");
    zv::access::TDlgPassForm dlg(&mw);
    dlg.show();
    tryLogin(dlg, QStringLiteral("admin"), QStringLiteral("Secret"));
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().at(0).kind, zv::ShownMessage::Error);
    EXPECT_TRUE(
        Messages::shown().at(0).text.startsWith(QStringLiteral("Ошибка при открытии таблицы \"Пользователи\" :")));
    EXPECT_GT(Messages::shown().at(0).text.size(),
              QStringLiteral("Ошибка при открытии таблицы \"Пользователи\" :").size());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(zv::run().CurrUserID, -1);
}

TEST_F(LoginTest, EmptyUsersTableLetsNobodyIn)
{
    // With USERS emptied nobody can log in, and the login does not create a default user to fill
    // the gap.
    db.exec("DELETE FROM USERS");
    zv::access::TDlgPassForm dlg(&mw);
    dlg.show();
    tryLogin(dlg, QStringLiteral("admin"), QStringLiteral("Secret"));
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Пользователя: admin нет в БД")});
    EXPECT_TRUE(db.column("SELECT NAME_USER FROM USERS").isEmpty()); // no default user appears
}

TEST_F(LoginTest, CaptionsAndAccessibleNames)
{
    zv::access::TDlgPassForm dlg(&mw);
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditUser")->accessibleName(), QStringLiteral("Пользователь"));
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditPass")->accessibleName(), QStringLiteral("Пароль"));
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditPass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QPushButton>(&dlg, "BitBtn1")->text(), QStringLiteral("OK"));
    EXPECT_EQ(child<QPushButton>(&dlg, "BitBtn2")->text(), QStringLiteral("Отмена"));
    dlg.show();
    // Focus is checked only after show(), since the widget with focus is settled when the dialog
    // appears.
    EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>(&dlg, "EditUser"));
}

} // namespace

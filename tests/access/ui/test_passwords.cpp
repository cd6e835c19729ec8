// Password-change dialog in its two modes, the forced change at the first
// login and the journal password dialog, against a real database.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "access/ui/journalpasswordform.h"
#include "access/ui/passwordchangeform.h"
#include "access/ui/accesstestutil.h"
#include "base/messages.h"

using namespace accesstest;
using zv::Messages;

namespace {

// Two users: admin, and newbie with CHANGE_P 1, the flag for a forced change. The run values are
// set as if admin were logged in, because the dialogs work on CurrUserID.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Messages::clear();
        db.addUser({1, "Иванов Иван", "Иванов И.", "admin", "Secret", "Administrator", 0});
        db.addUser({2, "Петров Пётр", "Петров П.", "newbie", "start", "Operator", 1});
        zv::run().CurrUserID = 1;
        zv::run().CurrUserGroup = QStringLiteral("Administrator");
    }

    // All three boxes are cleared first because a refusal keeps some boxes and empties others, and
    // typeText adds to what is already there.
    static void fill(QWidget *dlg, const QString &old, const QString &fresh, const QString &conf)
    {
        for (const char *name : {"EditOldPass", "EditNewPass", "EditConfPass"})
            child<QLineEdit>(dlg, name)->clear();
        typeText(child<QLineEdit>(dlg, "EditOldPass"), old);
        typeText(child<QLineEdit>(dlg, "EditNewPass"), fresh);
        typeText(child<QLineEdit>(dlg, "EditConfPass"), conf);
        child<QPushButton>(dlg, "BtOk")->click();
    }

    TestDb db;
    StandInMainWindow mw;
};

TEST_F(PasswordTest, UserModeCaptionAndChecks)
{
    // In User mode the caption and EditUsr name the current user, taken from CurrUserID.
    zv::access::TBVChangePassForm dlg(zv::access::PasswordKind::User, &mw);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Смена пароля пользователя admin"));
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditUsr")->text(), QStringLiteral("admin"));
    EXPECT_EQ(child<QLabel>(&dlg, "Lb2")->text(), QStringLiteral("Старый пароль"));
    EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>(&dlg, "EditOldPass"));

    // A wrong old password empties only the old-password box and keeps the new one.
    fill(&dlg, QStringLiteral("wrong"), QStringLiteral("new"), QStringLiteral("new"));
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Неправильно введен старый пароль")});
    EXPECT_TRUE(child<QLineEdit>(&dlg, "EditOldPass")->text().isEmpty());
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditNewPass")->text(), QStringLiteral("new"));
    EXPECT_TRUE(dlg.isVisible());

    Messages::clear();
    // "SECRET" passes the old-password check despite its case. The new password and its
    // confirmation differ, so both of those boxes are emptied, the focus returns to the new one,
    // and USERS still holds the plain "Secret".
    fill(&dlg, QStringLiteral("SECRET"), QStringLiteral("new1"), QStringLiteral("new2"));
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Новый пароль и его подтверждение не совпадают")});
    EXPECT_TRUE(child<QLineEdit>(&dlg, "EditNewPass")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(&dlg, "EditConfPass")->text().isEmpty());
    EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>(&dlg, "EditNewPass"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(db.user(1)->password, QStringLiteral("Secret"));

    // A confirmation differing only in letter case counts; the password is
    // stored as typed in the first box.
    Messages::clear();
    fill(&dlg, QStringLiteral("secret"), QStringLiteral("NewPass"), QStringLiteral("newpass"));
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(holdsPassword(db.user(1)->password, QStringLiteral("NewPass")));
    // User 2's row is untouched, so the update writes only the row of CurrUserID.
    EXPECT_EQ(db.user(2)->password, QStringLiteral("start"));
}

TEST_F(PasswordTest, JournalModeAsksForTheUsersOwnPassword)
{
    // PASSJRN gets one row with "jrn-old" and "spare" in its first two columns.
    db.setJournalPasswords(QStringLiteral("jrn-old"), QStringLiteral("spare"));
    zv::access::TBVChangePassForm dlg(zv::access::PasswordKind::Journal, &mw);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Смена пароля для журнала событий"));
    // In Journal mode the first box asks for the current user's own password; its label and
    // accessible name say so.
    EXPECT_EQ(child<QLabel>(&dlg, "Lb2")->text(), QStringLiteral("Пароль пользователя"));
    EXPECT_EQ(child<QLineEdit>(&dlg, "EditOldPass")->accessibleName(), QStringLiteral("Пароль пользователя"));

    // The old journal password does not authorise the change.
    fill(&dlg, QStringLiteral("jrn-old"), QStringLiteral("jrn-new"), QStringLiteral("jrn-new"));
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Неправильно введен пароль пользователя")});
    EXPECT_TRUE(dlg.isVisible());

    Messages::clear();
    // "secret" is user 1's password in another case, so the change is authorised.
    fill(&dlg, QStringLiteral("secret"), QStringLiteral("jrn-new"), QStringLiteral("JRN-NEW"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QStringList cols = TestDb::journalColumns();
    const QStringList row = db.column(QStringLiteral("SELECT PASSUSR FROM PASSJRN"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(holdsPassword(row[0], QStringLiteral("JRN-new")));
    // Still exactly one row, so the new journal password replaces the old one in place rather than
    // adding a row.
    EXPECT_EQ(db.column(QStringLiteral("SELECT COUNT(*) FROM PASSJRN")), QStringList{"1"});
    EXPECT_EQ(db.user(1)->password, QStringLiteral("Secret")); // the user's own password untouched
    // The column no dialog writes keeps its value.
    const QString other = cols[0].compare(QLatin1String("PASSUSR"), Qt::CaseInsensitive) == 0 ? cols[1] : cols[0];
    EXPECT_EQ(db.column(QStringLiteral("SELECT %1 FROM PASSJRN").arg(other)), QStringList{"spare"});
}

TEST_F(PasswordTest, JournalModeOnAnEmptyTableMakesItsFirstRow)
{
    // The handler must be registered before ChangePassJrnExecute, which opens the dialog modally.
    // TestDb left PASSJRN empty, so saving here creates exactly one row.
    onNextModal([](QWidget *dlg) { fill(dlg, QStringLiteral("Secret"), QStringLiteral("j1"), QStringLiteral("j1")); });
    zv::access::ChangePassJrnExecute(&mw);
    const QStringList row = db.column(QStringLiteral("SELECT PASSUSR FROM PASSJRN"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(holdsPassword(row[0], QStringLiteral("j1")));
}

TEST_F(PasswordTest, StoreFailureIsReportedAndChangesNothing)
{
    // With PASSJRN dropped the save fails: exactly one error, with the database-error prefix, and
    // user 1's own password is unchanged.
    db.exec("DROP TABLE PASSJRN");
    onNextModal([](QWidget *dlg) { fill(dlg, QStringLiteral("Secret"), QStringLiteral("j1"), QStringLiteral("j1")); });
    zv::access::ChangePassJrnExecute(&mw);
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().at(0).kind, zv::ShownMessage::Error);
    EXPECT_TRUE(Messages::shown().at(0).text.startsWith(QStringLiteral("Ошибка при работе с БД:")));
    EXPECT_EQ(db.user(1)->password, QStringLiteral("Secret"));
}

// A password longer than any column is kept whole: what is stored is its hash.
TEST_F(PasswordTest, ALongPasswordIsKeptWhole)
{
    // 200 characters long. The check on left(30) below shows that the stored hash is of the whole
    // password and not of a cut-down prefix.
    const QString longPassword(200, QLatin1Char('x'));
    onNextModal([longPassword](QWidget *dlg) { fill(dlg, QStringLiteral("Secret"), longPassword, longPassword); });
    zv::access::ChangePassUsrExecute(&mw);
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
    EXPECT_TRUE(holdsPassword(db.user(1)->password, longPassword));
    EXPECT_FALSE(zv::store::PasswordHash::matches(longPassword.left(30), db.user(1)->password));
}

TEST_F(PasswordTest, CancelChangesNothing)
{
    onNextModal([](QWidget *dlg) {
        typeText(child<QLineEdit>(dlg, "EditOldPass"), QStringLiteral("Secret"));
        typeText(child<QLineEdit>(dlg, "EditNewPass"), QStringLiteral("x"));
        typeText(child<QLineEdit>(dlg, "EditConfPass"), QStringLiteral("x"));
        child<QPushButton>(dlg, "BtCancel")->click();
    });
    zv::access::ChangePassUsrExecute(&mw);
    EXPECT_EQ(db.user(1)->password, QStringLiteral("Secret"));
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
}

TEST_F(PasswordTest, ForcedChangeClearsTheFlagOnlyWhenThePasswordChanged)
{
    // The run is switched to newbie, whose row has CHANGE_P 1.
    zv::run().CurrUserID = 2;

    // Cancelled: the flag stays and the next login asks again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Messages::clear();
        onNextModal([](QWidget *dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Смена пароля пользователя newbie"));
            child<QPushButton>(dlg, "BtCancel")->click();
        });
        // forcedPasswordChange returns true even when the dialog is cancelled. The user gets the
        // notice that a change is needed, followed by the note that the password did not change.
        EXPECT_TRUE(zv::access::forcedPasswordChange(&mw));
        EXPECT_EQ(Messages::shownTexts(),
                  (QStringList{QStringLiteral("Вам надо сменить пароль"), QStringLiteral("Пароль не изменился")}));
        EXPECT_EQ(db.user(2)->changeP, 1);
    }

    // The same password typed again is no change either.
    Messages::clear();
    // Old, new and confirmation are all "start": the same password again counts as no change, and
    // CHANGE_P stays 1.
    onNextModal(
        [](QWidget *dlg) { fill(dlg, QStringLiteral("start"), QStringLiteral("start"), QStringLiteral("start")); });
    EXPECT_TRUE(zv::access::forcedPasswordChange(&mw));
    EXPECT_EQ(Messages::shownTexts().last(), QStringLiteral("Пароль не изменился"));
    EXPECT_EQ(db.user(2)->changeP, 1);

    // Changed: CHANGE_P 0, and the next login asks nothing.
    Messages::clear();
    // The old password is given in another case. A real change brings the success message, sets
    // CHANGE_P to 0 and stores the hash of "mine".
    onNextModal(
        [](QWidget *dlg) { fill(dlg, QStringLiteral("START"), QStringLiteral("mine"), QStringLiteral("mine")); });
    EXPECT_TRUE(zv::access::forcedPasswordChange(&mw));
    EXPECT_EQ(Messages::shownTexts(),
              (QStringList{QStringLiteral("Вам надо сменить пароль"), QStringLiteral("Пароль был успешно заменен")}));
    EXPECT_EQ(db.user(2)->changeP, 0);
    EXPECT_TRUE(holdsPassword(db.user(2)->password, QStringLiteral("mine")));

    Messages::clear();
    // With the flag now cleared, the same call shows nothing and opens no dialog.
    EXPECT_TRUE(zv::access::forcedPasswordChange(&mw));
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
}

TEST_F(PasswordTest, NoForcedChangeForAUserWithoutTheFlag)
{
    zv::run().CurrUserID = 1;
    // User 1 has CHANGE_P 0, so no dialog opens and no message appears.
    EXPECT_TRUE(zv::access::forcedPasswordChange(&mw));
    EXPECT_TRUE(Messages::shownTexts().isEmpty());
}

TEST_F(PasswordTest, DeletedUserCannotChangeAnyPassword)
{
    zv::run().CurrUserID = 1;
    // With user 1's row deleted the old-password check fails, and the dialog stays open, so the
    // handler must press Cancel itself. Other rows are untouched.
    db.exec("DELETE FROM USERS WHERE ID_USER = 1");
    onNextModal([](QWidget *dlg) {
        fill(dlg, QStringLiteral("Secret"), QStringLiteral("x"), QStringLiteral("x"));
        child<QPushButton>(dlg, "BtCancel")->click();
    });
    zv::access::ChangePassUsrExecute(&mw);
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Неправильно введен старый пароль")});
    EXPECT_EQ(db.user(2)->password, QStringLiteral("start"));
}

// first and second are the values of the two PASSJRN columns; hasRow says whether the row exists
// at all; typed is what goes into the box; accepted is the expected outcome.
struct JournalCase {
    const char *first;
    const char *second;
    bool hasRow;
    const char *typed;
    bool accepted;
};

TEST_F(PasswordTest, JournalPasswordAcceptsEitherStoredValue)
{
    // Either stored value is accepted, in any letter case and in Cyrillic too. An empty typed
    // password passes only when one stored value is empty or when there is no row.
    const JournalCase cases[] = {
        {"jrn1", "jrn2", true, "jrn1", true},
        {"jrn1", "jrn2", true, "JRN1", true},
        {"jrn1", "jrn2", true, "Jrn2", true},
        {"jrn1", "jrn2", true, "jrn3", false},
        {"jrn1", "jrn2", true, "", false},
        {"", "jrn2", true, "", true}, // an empty stored value accepts an empty password
        {"jrn1", "", true, "", true},
        {"", "", false, "", true}, // so does a table without its row
        {"", "", false, "x", false},
        {"журнал", "", true, "ЖУРНАЛ", true},
    };
    for (const JournalCase &c : cases) {
        Messages::clear();
        if (c.hasRow)
            db.setJournalPasswords(QString::fromUtf8(c.first), QString::fromUtf8(c.second));
        else
            db.exec("DELETE FROM PASSJRN");
        // A new dialog for each case, shown without exec(), so result() is read straight after the
        // OK click.
        zv::access::TBVPassJrnForm dlg(&mw);
        dlg.show();
        typeText(child<QLineEdit>(&dlg, "Password"), QString::fromUtf8(c.typed));
        child<QPushButton>(&dlg, "OKBtn")->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.first << "/" << c.second << " typed " << c.typed;
        if (!c.accepted) {
            // A refusal shows one message, empties the box and leaves the dialog open for another
            // try.
            EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Неверный пароль, попробуйте еще раз.")});
            EXPECT_TRUE(child<QLineEdit>(&dlg, "Password")->text().isEmpty());
            EXPECT_TRUE(dlg.isVisible());
        }
    }
}

TEST_F(PasswordTest, JournalPasswordFunctionReturnsTheResult)
{
    db.setJournalPasswords(QStringLiteral("j"), QStringLiteral("k"));
    onNextModal([](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Пароль на редактирование"));
        typeText(child<QLineEdit>(dlg, "Password"), QStringLiteral("K"));
        QTest::keyClick(child<QLineEdit>(dlg, "Password"), Qt::Key_Return);
    });
    // "K" matches the stored "k" regardless of case, and Return triggers OK, so the call returns
    // true.
    EXPECT_TRUE(zv::access::journalPassword(&mw));

    onNextModal([](QWidget *dlg) {
        typeText(child<QLineEdit>(dlg, "Password"), QStringLiteral("k"));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    // Escape closes the dialog even though the right password was typed, and the call returns
    // false.
    EXPECT_FALSE(zv::access::journalPassword(&mw));

    onNextModal([](QWidget *dlg) { child<QPushButton>(dlg, "CancelBtn")->click(); });
    EXPECT_FALSE(zv::access::journalPassword(&mw));
}

TEST_F(PasswordTest, JournalPasswordTableErrorKeepsTheDialogOpen)
{
    // With PASSJRN dropped, OK reports one error and the dialog stays open without being accepted.
    db.exec("DROP TABLE PASSJRN");
    zv::access::TBVPassJrnForm dlg(&mw);
    dlg.show();
    child<QPushButton>(&dlg, "OKBtn")->click();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().at(0).kind, zv::ShownMessage::Error);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

} // namespace

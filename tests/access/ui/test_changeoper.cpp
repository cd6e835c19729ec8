// Change of operator: its checks and messages, and the switch of the four
// administrator actions in both directions.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "access/ui/loginform.h"
#include "access/ui/operatorchangeform.h"
#include "access/ui/accesstestutil.h"
#include "base/messages.h"
#include "journal/core/eventrecorder.h"

using namespace accesstest;
using zv::Messages;

namespace {

// The four actions that only the Administrator group keeps. For an Operator these four are
// switched off and every other name from allActionNames stays on, which
// AdministratorToOperatorAndBack checks one action at a time.
const QStringList AdminFour{"ConfigSystem", "UserGroup", "BackupDB", "ChangePassJrn"};

// Each test builds a fresh TestDb. Its constructor empties USERS, OPERATOR and PASSJRN and resets
// the run values, so the four users added in SetUp are the only rows and ids 1 to 4 are fixed for
// the assertions.
class ChangeOperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Messages::clear();
        // Passwords go into USERS as plain text. The dialogs still accept them, including in
        // another letter case, such as "PW" for "pw". User 4 has an empty group, and the change
        // dialog refuses it with the same message as CreaterReport.
        db.addUser({1, "Иванов Иван Иванович", "Иванов И. И.", "admin", "Secret", "Administrator", 0});
        db.addUser({2, "Петров Пётр", "Петров П.", "oper", "pw", "Operator", 0});
        db.addUser({3, "Сидоров", "Сидоров", "report", "rep", "CreaterReport", 0});
        db.addUser({4, "Гость", "Гость", "guest", "g", "", 0});
    }

    void logIn(const QString &name, const QString &password)
    {
        // The handler is registered before login() opens its modal dialog. It captures name and
        // password by reference, which works because login() runs the dialog to its end before
        // logIn returns.
        onNextModal([&](QWidget *dlg) {
            typeText(child<QLineEdit>(dlg, "EditUser"), name);
            typeText(child<QLineEdit>(dlg, "EditPass"), password);
            child<QPushButton>(dlg, "BitBtn1")->click();
            if (dlg->isVisible()) // refused: the test fails, the dialog does not stay open
                static_cast<QDialog *>(dlg)->reject();
        });
        // ASSERT stops the test here if the login was refused, so later steps never run with
        // nobody logged in.
        ASSERT_TRUE(mw.access.login(&mw));
    }

    // Both boxes are cleared first because the change dialog keeps what was typed after a refusal;
    // without clear(), typeText would add the next case's text to the old one.
    static void typeAndOk(QWidget *dlg, const QString &name, const QString &password)
    {
        child<QLineEdit>(dlg, "EditNewUsr")->clear();
        child<QLineEdit>(dlg, "EditPassUsr")->clear();
        typeText(child<QLineEdit>(dlg, "EditNewUsr"), name);
        typeText(child<QLineEdit>(dlg, "EditPassUsr"), password);
        child<QPushButton>(dlg, "BtOK")->click();
    }

    TestDb db;
    StandInMainWindow mw;
};

TEST_F(ChangeOperTest, FailedTakeOversChangeNothing)
{
    logIn(QStringLiteral("admin"), QStringLiteral("Secret"));
    onNextModal([](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Смена оператора"));
        EXPECT_EQ(child<QLineEdit>(dlg, "EditCurrOper")->text(), QStringLiteral("Иванов Иван Иванович"));
        EXPECT_EQ(child<QLineEdit>(dlg, "EditCurrUsr")->text(), QStringLiteral("admin"));
        EXPECT_FALSE(child<QLineEdit>(dlg, "EditCurrOper")->isEnabled());
        // The dialog opens with the current operator shown read-only and the focus already in the
        // new user's name box.
        EXPECT_EQ(dlg->focusWidget(), child<QLineEdit>(dlg, "EditNewUsr"));

        struct Case {
            const char *name, *password, *message;
        } cases[] = {
            {"nobody", "pw", "Пользователя: nobody нет в БД"},
            {"oper", "wrong", "Неправильно введен пароль"},
            {"report", "rep", "Вы не входите в группы: \"Администраторы\", \"Операторы\""},
            {"guest", "g", "Вы не входите в группы: \"Администраторы\", \"Операторы\""},
        };
        // Every case runs inside one showing of the dialog, so each refusal must leave it open for
        // the next case.
        for (const Case &c : cases) {
            Messages::clear();
            typeAndOk(dlg, QString::fromUtf8(c.name), QString::fromUtf8(c.password));
            EXPECT_EQ(Messages::shownTexts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
            // The boxes keep what was typed and the dialog stays open.
            EXPECT_EQ(child<QLineEdit>(dlg, "EditNewUsr")->text(), QString::fromUtf8(c.name));
            EXPECT_EQ(child<QLineEdit>(dlg, "EditPassUsr")->text(), QString::fromUtf8(c.password));
            EXPECT_TRUE(dlg->isVisible());
        }
        // Cancel ends the modal loop, so changeOperator returns false, and the admin login from
        // logIn must be left exactly as it was.
        child<QPushButton>(dlg, "BtCancel")->click();
    });
    EXPECT_FALSE(mw.access.changeOperator(&mw));
    EXPECT_EQ(zv::run().CurrUserID, 1);
    EXPECT_EQ(zv::run().CurrUserGroup, QStringLiteral("Administrator"));
    EXPECT_EQ(mw.operatorText(), QStringLiteral("Иванов И. И."));
    for (const QString &a : AdminFour)
        EXPECT_TRUE(mw.enabled(a));
}

TEST_F(ChangeOperTest, AdministratorToOperatorAndBack)
{
    logIn(QStringLiteral("admin"), QStringLiteral("Secret"));

    // Upper-case "OPER"/"PW" still match user 2, so the lookup of name and password ignores letter
    // case.
    onNextModal([](QWidget *dlg) { typeAndOk(dlg, QStringLiteral("OPER"), QStringLiteral("PW")); });
    EXPECT_TRUE(mw.access.changeOperator(&mw));
    EXPECT_EQ(zv::run().CurrUserID, 2);
    EXPECT_EQ(zv::run().CurrUserGroup, QStringLiteral("Operator"));
    EXPECT_EQ(mw.operatorText(), QStringLiteral("Петров П."));
    // As an Operator, exactly the AdminFour are disabled and every other action stays enabled.
    for (const QString &a : allActionNames())
        EXPECT_EQ(mw.enabled(a), !AdminFour.contains(a)) << a.toStdString();

    onNextModal([](QWidget *dlg) {
        EXPECT_EQ(child<QLineEdit>(dlg, "EditCurrUsr")->text(), QStringLiteral("oper"));
        // The current-user box now shows "oper". Typing "secret" for user 1's "Secret" switches
        // back, after which every action is enabled again.
        typeAndOk(dlg, QStringLiteral("admin"), QStringLiteral("secret"));
    });
    EXPECT_TRUE(mw.access.changeOperator(&mw));
    EXPECT_EQ(zv::run().CurrUserID, 1);
    EXPECT_EQ(mw.operatorText(), QStringLiteral("Иванов И. И."));
    for (const QString &a : allActionNames())
        EXPECT_TRUE(mw.enabled(a)) << a.toStdString();
}

TEST_F(ChangeOperTest, OperatorLoginTakenOverByAnAdministrator)
{
    logIn(QStringLiteral("oper"), QStringLiteral("pw"));
    for (const QString &a : AdminFour)
        EXPECT_FALSE(mw.enabled(a));
    onNextModal([](QWidget *dlg) { typeAndOk(dlg, QStringLiteral("admin"), QStringLiteral("Secret")); });
    EXPECT_TRUE(mw.access.changeOperator(&mw));
    for (const QString &a : AdminFour)
        EXPECT_TRUE(mw.enabled(a)) << a.toStdString();
}

// Rights are enforced against the QAction itself, not only at the moment of login.
TEST_F(ChangeOperTest, RightsCannotBeWidenedByEnablingAnAction)
{
    logIn(QStringLiteral("oper"), QStringLiteral("pw"));
    for (const QString &a : AdminFour) {
        // Setting a guarded action enabled through its own QAction does not take effect while the
        // operator lacks the right: it reads back as disabled.
        mw.findChild<QAction *>(a)->setEnabled(true);
        EXPECT_FALSE(mw.enabled(a)) << a.toStdString();
    }
    // After an administrator took over, the same actions may be switched freely.
    onNextModal([](QWidget *dlg) { typeAndOk(dlg, QStringLiteral("admin"), QStringLiteral("Secret")); });
    // ASSERT here, because the switching below only makes sense once the administrator has taken
    // over.
    ASSERT_TRUE(mw.access.changeOperator(&mw));
    // With the rights granted, disabling and then enabling BackupDB behaves like a plain QAction.
    mw.findChild<QAction *>("BackupDB")->setEnabled(false);
    mw.findChild<QAction *>("BackupDB")->setEnabled(true);
    EXPECT_TRUE(mw.enabled("BackupDB"));
}

namespace {
// A recorder UI whose net-weight display does nothing, so a weighing can be recorded without
// showing any window.
struct SilentRecorderUi : zv::journal::RecorderUi {
    void showNetWeight(const zv::journal::NetWeightInfo &) override {}
};

// Records one weighing through EventRecorder on the shared data module and returns the id of the
// new EVENJRN row. The test then reads which operator that row was given.
int recordWeighing()
{
    zv::journal::WeighingInput in;
    in.stateNumber = QStringLiteral("А123ВС71");
    in.driver = QStringLiteral("Водитель");
    in.cargo = QStringLiteral("Щебень");
    in.WeightTotal = 12000;
    SilentRecorderUi ui;
    zv::journal::EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
    const auto r = recorder.InsertRecordEven(in);
    EXPECT_EQ(r.outcome, zv::journal::RecordResult::Outcome::Recorded);
    return r.recordId;
}
} // namespace

TEST_F(ChangeOperTest, EventsRecordedAfterwardsCarryTheNewOperator)
{
    logIn(QStringLiteral("admin"), QStringLiteral("Secret"));
    const int before = recordWeighing();
    onNextModal([](QWidget *dlg) { typeAndOk(dlg, QStringLiteral("oper"), QStringLiteral("pw")); });
    ASSERT_TRUE(mw.access.changeOperator(&mw));
    const int after = recordWeighing();
    // The weighing made before the change carries operator 1 and the one made after carries 2, so
    // a change of operator affects later records only. column() returns the single value as text.
    EXPECT_EQ(db.column(QStringLiteral("SELECT ID_OPERAT FROM EVENJRN WHERE ID_RECORD = %1").arg(before)),
              QStringList{"1"});
    EXPECT_EQ(db.column(QStringLiteral("SELECT ID_OPERAT FROM EVENJRN WHERE ID_RECORD = %1").arg(after)),
              QStringList{"2"});
}

} // namespace

// The access subsystem in the real main window: the start from the login to
// the prepared window (the demo database's first login included), a
// cancelled login, and the rights of a group, tried through every shortcut,
// menu entry and navigation-bar item of the actions it loses.
#include "support/gui.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "access/ui/accesstestutil.h"
#include "app/ui/mainform.h"
#include "app/wiring/workstation.h"
#include "base/messages.h"
#include "base/paths.h"
#include "journal/ui/weighingpage.h"
#include "support/fixtures.h"
#include "support/gui.h"
#include "support/mainwindow.h"

using zv::app::TMainForm;

using namespace zvtest;
using zv::Messages;

namespace {

// Actions the CreaterReport group must find switched off. Each name is looked up three ways: as
// the window's action, as the menu entry "mi" + name and as the navigation button "nb" + name.
// Every name here must exist as a window action, since w->action(name) is used directly.
const QStringList ReportLoses{"ConfigSystem",  "UserGroup", "BackupDB",     "Weighter",    "RefEvenTypes", "RefCargo",
                              "RefCargoTypes", "RefDriver", "RefModel",     "RefTrailer",  "RefGrOtpr",    "RefGrPol",
                              "RefPokup",      "RefPost",   "RefOwner",     "RefDocTypes", "RefTs",        "RefTsTypes",
                              "RefEdIzm",      "RefUpakov", "ChangePassJrn"};
// The narrower list for the Operator group: only ConfigSystem, UserGroup, BackupDB and
// ChangePassJrn are expected to be out of reach. The second test also expects all four to come
// back once the administrator takes over.
const QStringList OperatorLoses{"ConfigSystem", "UserGroup", "BackupDB", "ChangePassJrn"};

// Each test gets its own temporary program directory. The window is held by the fixture so that
// TearDown can destroy it before the database is closed.
class MainWindowAccessTest : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        // Points the program directory into the temporary directory, so the settings file the
        // window reads and writes (belvor.ini, as the cancelled-login test shows) lives there and
        // goes away with the test.
        ASSERT_TRUE(dir.isValid());
        zv::Paths::setProgramDir(dir.path());
    }
    void TearDown() override
    {
        if (window) {
            // Set before destroying the window so that destruction does not write the settings
            // file. The cancelled-login test checks that the window sets this flag by itself.
            window->SkipSettingsSave = true;
            window.reset();
        }
        // The order matters: the window goes first, then the shared database instance closes its
        // connections and the directory is cleared. The next test then starts with no database
        // pointing into a deleted directory.
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::setDirectory(QString());
    }

    // A database with the users of the test (no initial administrator).
    void makeDatabase()
    {
        const QString db = dir.filePath(QStringLiteral("db"));
        zv::store::createDatabase(db);
        zv::store::Database::setDirectory(db);
        // Removes whatever users createDatabase put in, so only the three users below can log in.
        UsersDatabase::exec("DELETE FROM USERS");
        // The logins are admin/Secret, oper/pw and report/rep, with ids 1, 2 and 3. The tests also
        // log in as OPER/PW and admin/secret, so they expect the login name and the password to be
        // compared without regard to case.
        UsersDatabase::addUser({1, "Иванов Иван Иванович", "Иванов И. И.", "admin", "Secret", "Administrator", 0});
        UsersDatabase::addUser({2, "Петров Пётр", "Петров П.", "oper", "pw", "Operator", 0});
        UsersDatabase::addUser({3, "Сидоров", "Сидоров", "report", "rep", "CreaterReport", 0});
    }

    // Fills the login dialog's user and password boxes and presses BitBtn1, which confirms. The
    // cancelled-login test presses BitBtn2 to cancel.
    static void logInWith(QWidget *dlg, const QString &name, const QString &password)
    {
        typeText(child<QLineEdit>(dlg, "EditUser"), name);
        typeText(child<QLineEdit>(dlg, "EditPass"), password);
        child<QPushButton>(dlg, "BitBtn1")->click();
    }

    // Creates the window as the program does and shows it; the login is
    // answered by `atLogin`.
    TMainForm *start(std::function<void(QWidget *)> atLogin)
    {
        // The window is created and wired first. onNextModal is armed before show(), because the
        // login dialog comes up as part of showing the window, and its handler must already be in
        // place.
        window = std::make_unique<TMainForm>();
        TMainForm *w = window.get();
        zv::wireWorkstation(*w);
        onNextModal(std::move(atLogin));
        w->show();
        // Lets pending events run before the caller inspects the window.
        QCoreApplication::processEvents();
        return w;
    }

    TMainForm *startAs(const QString &name, const QString &password)
    {
        TMainForm *w = start([name, password](QWidget *dlg) { logInWith(dlg, name, password); });
        // A cancelled login leaves the window hidden, as the cancelled-login test shows, so
        // visibility is the sign that the login succeeded.
        EXPECT_TRUE(w->isVisible());
        activate(w);
        return w;
    }

    // Shortcuts reach the active window only; a closed dialog had been it.
    static void activate(QWidget *w)
    {
        // Both calls are needed because shortcuts reach only the active window, and the login
        // dialog was active until it closed. qWaitForWindowActive then waits until the window
        // system agrees.
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // Returns null when the action has no menu entry, and the callers test for that.
    QAction *menuEntry(const QString &action) const
    {
        return window->findChild<QAction *>(QStringLiteral("mi") + action);
    }
    // Returns null when the action has no navigation-bar button.
    QToolButton *navItem(const QString &action) const
    {
        return window->findChild<QToolButton *>(QStringLiteral("nb") + action);
    }

    // Counts how often each action's handler was asked to run.
    QHash<QString, int> watchTriggers()
    {
        // The counter table is shared by the fixture and every connected lambda. Because of this,
        // the counts stay valid for as long as any connection lives.
        auto counts = std::make_shared<QHash<QString, int>>();
        m_counts = counts;
        // Connects to the triggered signal of each window action. A shortcut, a menu entry or a
        // navigation button counts only once it actually reaches the action, so an attempt that is
        // blocked earlier leaves the count at 0.
        for (const QString &name : actionNames())
            QObject::connect(window->action(name), &QAction::triggered, window.get(),
                             [counts, name] { (*counts)[name]++; });
        return {};
    }
    // Returns 0 when watchTriggers was never called or the action never fired.
    int triggered(const QString &name) const { return m_counts ? m_counts->value(name) : 0; }

    // Tries an action every way the operator can reach it.
    void tryEveryWay(const QString &name)
    {
        // One call can fire the same action up to three times: by shortcut, by menu entry and by
        // navigation button. The tests that expect exactly one trigger therefore send the key
        // sequence alone.
        if (QAction *entry = menuEntry(name)) {
            if (!entry->shortcut().isEmpty())
                QTest::keySequence(window.get(), entry->shortcut());
            entry->trigger();
        }
        if (QToolButton *item = navItem(name))
            item->click();
    }

    // Deleted when the fixture is destroyed, taking the database and belvor.ini with it.
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> window;
    std::shared_ptr<QHash<QString, int>> m_counts;
};

TEST_F(MainWindowAccessTest, ReportUserCannotReachWhatTheGroupLoses)
{
    makeDatabase();
    TMainForm *w = startAs(QStringLiteral("report"), QStringLiteral("rep"));
    // The group is read from the run state the login sets. This confirms that the report user is
    // the one logged in.
    ASSERT_EQ(zv::run().CurrUserGroup, QStringLiteral("CreaterReport"));
    EXPECT_EQ(zvtest::child<QLineEdit>(w->weighingPage(), "EditOper")->text(), QStringLiteral("Сидоров"));
    watchTriggers();

    // For each lost action, three things are checked. All entry points must start switched off.
    // Trying them must not run the handler. Switching the action back on by hand must not let it
    // through either.
    for (const QString &name : ReportLoses) {
        EXPECT_FALSE(w->action(name)->isEnabled()) << name.toStdString();
        if (QAction *entry = menuEntry(name)) {
            EXPECT_FALSE(entry->isEnabled()) << name.toStdString();
        }
        if (QToolButton *item = navItem(name)) {
            EXPECT_FALSE(item->isEnabled()) << name.toStdString();
        }
        tryEveryWay(name);
        // Something enabling the action again does not widen the rights.
        w->action(name)->setEnabled(true);
        tryEveryWay(name);
        // The action is expected to be switched off again after the attempts.
        EXPECT_FALSE(w->action(name)->isEnabled()) << name.toStdString();
        EXPECT_EQ(triggered(name), 0) << name.toStdString();
    }
    // None of the blocked attempts may have opened a page or left a dialog open.
    EXPECT_EQ(w->activePage(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Actions the report group keeps. Each name needs a menu entry, because the result of
    // menuEntry is used without a check.
    for (const char *kept : {"ReportJrn", "ChangePassUsr", "SyncReferens", "ImportEvenJrn"}) {
        EXPECT_TRUE(w->action(QString::fromLatin1(kept))->isEnabled()) << kept;
        EXPECT_TRUE(menuEntry(QString::fromLatin1(kept))->isEnabled()) << kept;
    }
    // Only ReportJrn is checked on the navigation bar.
    EXPECT_TRUE(navItem(QStringLiteral("ReportJrn"))->isEnabled());
}

TEST_F(MainWindowAccessTest, OperatorShortcutsToAdministrationAreDeadUntilAnAdministratorTakesOver)
{
    makeDatabase();
    // The upper-case login and password must still be accepted.
    TMainForm *w = startAs(QStringLiteral("OPER"), QStringLiteral("PW"));
    watchTriggers();
    // Only the triggers are counted here; unlike the report test, the enabled state is not checked
    // for the operator.
    for (const QString &name : OperatorLoses) {
        tryEveryWay(name);
        EXPECT_EQ(triggered(name), 0) << name.toStdString();
    }
    // The weighing page is the operator's: its shortcut works.
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_W));
    // Exactly one trigger, from the key sequence alone. ASSERT is used because the next line
    // dereferences activePage().
    ASSERT_EQ(triggered(QStringLiteral("Weighter")), 1);
    EXPECT_EQ(w->activePage()->objectName(), QStringLiteral("TabSWeight"));
    // Nor do the page tabs lead to the settings or the users.
    for (const char *tab : {"TabSConfig", "TabSUser"}) {
        QWidget *page = w->findChild<QWidget *>(QString::fromLatin1(tab));
        // indexOf gives the tab index of the page widget. The tab must be switched off so that it
        // cannot be clicked open.
        EXPECT_FALSE(w->pageControl()->isTabEnabled(w->pageControl()->indexOf(page))) << tab;
    }

    // "Смена оператора" on the weighing page: the administrator takes over.
    onNextModal([](QWidget *dlg) {
        // The change dialog is expected to show the current login name, not the display name.
        EXPECT_EQ(child<QLineEdit>(dlg, "EditCurrUsr")->text(), QStringLiteral("oper"));
        typeText(child<QLineEdit>(dlg, "EditNewUsr"), QStringLiteral("admin"));
        typeText(child<QLineEdit>(dlg, "EditPassUsr"), QStringLiteral("Secret"));
        child<QPushButton>(dlg, "BtOK")->click();
    });
    // The click opens the change dialog modally. The handler above answers it, so when click()
    // returns the takeover is complete.
    zvtest::child<QPushButton>(w->weighingPage(), "BtChangeOper")->click();
    // Id 1 is the admin user added in makeDatabase.
    EXPECT_EQ(zv::run().CurrUserID, 1);
    EXPECT_EQ(zvtest::child<QLineEdit>(w->weighingPage(), "EditOper")->text(), QStringLiteral("Иванов И. И."));
    // The administrator's rights apply at once, without a new login: the lost actions and their
    // menu entries are switched on.
    for (const QString &name : OperatorLoses) {
        EXPECT_TRUE(w->action(name)->isEnabled()) << name.toStdString();
        EXPECT_TRUE(menuEntry(name)->isEnabled()) << name.toStdString();
    }
    // Activated again, because the change dialog had been the active window.
    activate(w);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_U));
    // The counters set up before the takeover are still connected. A count of 1 means that Ctrl+U
    // reached UserGroup exactly once.
    EXPECT_EQ(triggered(QStringLiteral("UserGroup")), 1);
    EXPECT_EQ(w->activePage()->objectName(), QStringLiteral("TabSUser"));
}

TEST_F(MainWindowAccessTest, UsersPageOpensFromTheActionAndItsCancelLeavesThePage)
{
    makeDatabase();
    TMainForm *w = startAs(QStringLiteral("admin"), QStringLiteral("secret"));
    // Ctrl+U is expected to run UserGroup, which opens the TabSUser page.
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_U));
    ASSERT_NE(w->activePage(), nullptr);
    EXPECT_EQ(w->activePage()->objectName(), QStringLiteral("TabSUser"));
    auto *grid = w->findChild<QTableView *>(QStringLiteral("DBGrid4"));
    ASSERT_NE(grid, nullptr);
    // Three rows: the three users added in makeDatabase.
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_TRUE(grid->isVisible());
    // BtExitU leaves the page; a null activePage means no page is shown any more.
    w->findChild<QPushButton *>(QStringLiteral("BtExitU"))->click();
    EXPECT_EQ(w->activePage(), nullptr);
}

TEST_F(MainWindowAccessTest, CancelledLoginLeavesTheSettingsFileAsItWas)
{
    makeDatabase();
    // The file goes in the program directory set in SetUp, where the window looks for it.
    const QString ini = dir.filePath(QStringLiteral("belvor.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written with CRLF line ends, because the file is compared byte for byte at the end.
        f.write("[Set Mode]\r\nModeIndex=1\r\n");
    }
    TMainForm *w = start([](QWidget *dlg) {
        // A wrong password comes first, then cancel, so the test covers cancelling after a failed
        // attempt.
        logInWith(dlg, QStringLiteral("admin"), QStringLiteral("wrong"));
        child<QPushButton>(dlg, "BitBtn2")->click();
    });
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->SkipSettingsSave);
    // A CurrUserID of -1 means no user is logged in.
    EXPECT_EQ(zv::run().CurrUserID, -1);
    // The window is destroyed here rather than in TearDown, so the only thing preventing a save is
    // the flag the window set by itself.
    window.reset();
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Set Mode]\r\nModeIndex=1\r\n"));
}

TEST_F(MainWindowAccessTest, DemoDatabaseFirstLoginForcesThePasswordChangeAndOpensEverything)
{
    const QString db = dir.filePath(QStringLiteral("db"));
    zv::store::createDatabase(db);
    // The demo data brings the initial administrator, whose first login must force a password
    // change, and users of the other groups.
    zv::store::addDemoData(db);
    zv::store::Database::setDirectory(db);

    TMainForm *w = start([](QWidget *login) {
        // The forced change follows right after the login dialog.
        onNextModal(
            [](QWidget *change) {
                typeText(child<QLineEdit>(change, "EditOldPass"), zv::store::InitialAdminPassword);
                typeText(child<QLineEdit>(change, "EditNewPass"), QStringLiteral("demo-2026"));
                typeText(child<QLineEdit>(change, "EditConfPass"), QStringLiteral("demo-2026"));
                child<QPushButton>(change, "BtOk")->click();
            },
            login);
        logInWith(login, zv::store::InitialAdminLogin, zv::store::InitialAdminPassword);
    });
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(Messages::shownTexts().contains(QStringLiteral("Вам надо сменить пароль")));
    EXPECT_TRUE(Messages::shownTexts().contains(QStringLiteral("Пароль был успешно заменен")));
    EXPECT_EQ(zv::run().CurrUserGroup, QStringLiteral("Administrator"));
    // An Administrator must find every action and every navigation button switched on.
    for (const QString &name : actionNames()) {
        EXPECT_TRUE(w->action(name)->isEnabled()) << name.toStdString();
        if (QToolButton *item = navItem(name)) {
            EXPECT_TRUE(item->isEnabled()) << name.toStdString();
        }
    }
    const auto admin = UsersDatabase::user(zv::run().CurrUserID);
    ASSERT_TRUE(admin.has_value());
    // After the change, changeP must be 0 and the stored password must match the new one. The
    // password is checked through holdsPassword rather than compared as text.
    EXPECT_EQ(admin->changeP, 0);
    EXPECT_TRUE(holdsPassword(admin->password, QStringLiteral("demo-2026")));

    // The demo's other groups are there to be seen.
    const QStringList groups = UsersDatabase::column(QStringLiteral("SELECT LEVEL_USER FROM USERS"));
    EXPECT_TRUE(groups.contains(QStringLiteral("Operator")));
    EXPECT_TRUE(groups.contains(QStringLiteral("CreaterReport")));
}

} // namespace

// The main window: actions, menu, navigation bar, pages, preparation and
// closing, the administration tool, the about and manual windows.
#include "support/gui.h"
#include "support/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <stdexcept>

#include "app/ui/settingspage.h"
#include "base/clock.h"
#include "base/inifile.h"
#include "journal/ui/weighingpage.h"
#include "store/core/database.h"
#include "store/core/pendingrestore.h"
#include "widgets/radiogroup.h"

using zv::app::TMainForm;
using zv::app::TSettingsPage;
using zv::journal::TWeighingPage;

using zv::Messages;

namespace {

// Texts of a menu's entries; a submenu as "title>" followed by its entries, then "<".
QStringList entries(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        // Separators are skipped so the expected lists hold only entry texts.
        if (a->isSeparator())
            continue;
        // Recursion flattens nested submenus into one list, with the ">" and "<" markers showing
        // where the nesting starts and ends.
        if (a->menu()) {
            out << a->text() + QLatin1Char('>');
            out << entries(a->menu());
            out << QStringLiteral("<");
        } else {
            out << a->text();
        }
    }
    return out;
}

// Depth-first search of the whole menu bar for the first leaf entry whose text matches exactly;
// submenu titles are never returned, and nullptr comes back when nothing matches.
QAction *entry(QMenuBar *bar, const QString &text)
{
    // std::function is needed because the lambda calls itself; it captures itself by reference, so
    // it must not outlive this call.
    std::function<QAction *(const QList<QAction *> &)> search = [&](const QList<QAction *> &list) -> QAction * {
        for (QAction *a : list) {
            if (a->menu()) {
                if (QAction *found = search(a->menu()->actions()))
                    return found;
            } else if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    };
    return search(bar->actions());
}

} // namespace

TEST_F(MainFormTest, WindowCaptionAndBorder)
{
    // start() comes from the fixture; the checks below fix the window's state before any page is
    // chosen: the three labels hidden and the page control not shown.
    start();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Программный комплекс \"ZV\" - по-осное взвешивание транспортных средств"));
    // The window may be minimised but offers no maximise button.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    for (const char *label : {"LbAuto", "lbMessage", "LbInd"})
        EXPECT_FALSE(find<QLabel>(label)->isVisible()) << label;
    EXPECT_FALSE(window->pageControl()->isVisible());
}

// Each action carries its menu group in a dynamic "category" property beside its caption; where
// the caption equals the object name (BackupDB, RefTsTypes) the table fixes that as the expected
// text.
TEST_F(MainFormTest, EveryActionHasItsCategoryAndCaption)
{
    start();
    const struct {
        const char *name, *category, *caption;
    } table[] = {
        {"ConfigSystem", "Администратор", "Настройка комплекса"},
        {"UserGroup", "Администратор", "Пользователи и группы"},
        {"BackupDB", "Администратор", "BackupDB"},
        {"Weighter", "Оператор", "Взвешивание"},
        {"SyncReferens", "Оператор", "Синхронизация справочника \"Виды грузов\" с 1С"},
        {"ImportEvenJrn", "Оператор", "Импорт журнала событий в Excel"},
        {"ReportJrn", "Отчеты", "По журналу событий"},
        {"RefEvenTypes", "Справочники", "Виды событий"},
        {"RefTs", "Справочники", "Транспортные средства"},
        {"RefTsTypes", "Справочники", "RefTsTypes"},
        {"RefModel", "Справочники", "Марки автомобилей"},
        {"RefTrailer", "Справочники", "Марки прицепов"},
        {"RefCargo", "Справочники", "Виды груза"},
        {"RefCargoTypes", "Справочники", "Типы грузов"},
        {"RefDriver", "Справочники", "Водители"},
        {"RefDocTypes", "Справочники", "Типы документов"},
        {"RefEdIzm", "Справочники", "Справочник ед. измерения"},
        {"RefUpakov", "Справочники", "Справочник типы упаковки"},
        {"RefOwner", "Справочники", "Владельцы ТС"},
        {"RefPokup", "Справочники", "Покупатель"},
        {"RefPost", "Справочники", "Поставщики"},
        {"RefGrOtpr", "Справочники", "Грузоотправители"},
        {"RefGrPol", "Справочники", "Грузополучатель"},
        {"ChangePassUsr", "Смена пароля", "Пароль пользователя"},
        {"ChangePassJrn", "Смена пароля", "Пароль для журнала событий"},
    };
    for (const auto &row : table) {
        auto *a = window->findChild<QAction *>(QLatin1String(row.name));
        ASSERT_NE(a, nullptr) << row.name;
        EXPECT_EQ(a->property("category").toString(), QString::fromUtf8(row.category)) << row.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(row.caption)) << row.name;
    }
}

TEST_F(MainFormTest, MainMenuHasItsEntriesInOrder)
{
    start();
    auto *bar = find<QMenuBar>("MainMenu1");
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles,
              (QStringList{"Администратор", "Оператор", "Отчеты", "Справочники", "Смена пароля", "Помощь", "Выход"}));
    // The last top-level entry is a command of its own, so triggering it acts at once instead of
    // opening a menu.
    EXPECT_EQ(bar->actions().last()->menu(), nullptr); // "Выход" has no submenu

    const QList<QAction *> menus = bar->actions();
    // Menu texts differ from the action captions checked in the previous test ("Настройка системы"
    // against "Настройка комплекса"), so the entries keep their own text while following their
    // actions' enabled state.
    EXPECT_EQ(entries(menus[0]->menu()),
              (QStringList{"Настройка системы", "Пользователи и группы", "Администрирование БД"}));
    EXPECT_EQ(entries(menus[1]->menu()),
              (QStringList{"Взвешивание", "Синхронизация справочника \"Виды грузов\" с \"1С\"",
                           "Экспорт журнала событий в Excel"}));
    EXPECT_EQ(entries(menus[2]->menu()), (QStringList{"По журналу событий"}));
    EXPECT_EQ(entries(menus[3]->menu()), (QStringList{"Виды событий",
                                                      "Транспорт>",
                                                      "Транспортные средства",
                                                      "Типы транспортных средств",
                                                      "Марки транспортных средств",
                                                      "Марки прицепов",
                                                      "<",
                                                      "Виды груза",
                                                      "Типы грузов",
                                                      "Водители",
                                                      "Документ>",
                                                      "Типы документов",
                                                      "Справочник ед. измерения",
                                                      "Справочник типы упаковки",
                                                      "<",
                                                      "Владельцы ТС",
                                                      "Покупатели",
                                                      "Поставщики",
                                                      "Грузоотправители",
                                                      "Грузополучатели"}));
    EXPECT_EQ(entries(menus[4]->menu()), (QStringList{"Пароль пользователя", "Пароль для журнала событий"}));
    EXPECT_EQ(entries(menus[5]->menu()), (QStringList{"О программе", "Руководство пользователя"}));

    // Shortcuts are read from the menu entries found by their text.
    EXPECT_EQ(entry(bar, QStringLiteral("Настройка системы"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(entry(bar, QStringLiteral("Пользователи и группы"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
    EXPECT_EQ(entry(bar, QStringLiteral("Взвешивание"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
}

TEST_F(MainFormTest, MenuEntriesAndNavigationItemsFollowTheirActions)
{
    start();
    auto *bar = find<QMenuBar>("MainMenu1");
    QAction *weighter = window->action(QStringLiteral("Weighter"));
    QAction *menuEntry = entry(bar, QStringLiteral("Взвешивание"));
    auto *navItem = find<QToolButton>("nbWeighter");

    // Disabling the action disables both its menu entry and its navigation button, and triggering
    // the disabled entry opens no page.
    weighter->setEnabled(false);
    EXPECT_FALSE(menuEntry->isEnabled());
    EXPECT_FALSE(navItem->isEnabled());
    menuEntry->trigger();
    EXPECT_EQ(window->activePage(), nullptr);

    weighter->setEnabled(true);
    EXPECT_TRUE(menuEntry->isEnabled());
    EXPECT_TRUE(navItem->isEnabled());

    // Two entries stay disabled whatever their actions are.
    window->action(QStringLiteral("RefTrailer"))->setEnabled(true);
    EXPECT_FALSE(entry(bar, QStringLiteral("Марки прицепов"))->isEnabled());
    // The manual entry stays disabled too, whatever the state of anything else.
    EXPECT_FALSE(entry(bar, QStringLiteral("Руководство пользователя"))->isEnabled());
}

TEST_F(MainFormTest, NavigationBarGroupsAndItems)
{
    start();
    auto *nav = find<QToolBox>("dxNavBar1");
    ASSERT_EQ(nav->count(), 3);
    EXPECT_EQ(nav->itemText(0), QStringLiteral("Администратор"));
    EXPECT_EQ(nav->itemText(1), QStringLiteral("Оператор"));
    EXPECT_EQ(nav->itemText(2), QStringLiteral("Отчеты"));
    // The first group, the administrator's, is open after start.
    EXPECT_EQ(nav->currentIndex(), 0);
    const struct {
        const char *item, *text;
        bool visible;
    } items[] = {{"nbConfigSystem", "Настройка комплекса", true}, {"nbUserGroup", "Пользователи и группы", true},
                 {"nbBackupDB", "Администрироване БД", true},     {"nbWeighter", "Взвешивание", true},
                 {"nbPrintDoc", "Печать документа", false},       {"nbReportJrn", "По журналу событий", true}};
    for (const auto &i : items) {
        auto *b = find<QToolButton>(i.item);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(i.text)) << i.item;
        // isVisibleTo the parent checks the button's own visibility whether or not its toolbox
        // page is the current one; the print button exists but is hidden.
        EXPECT_EQ(b->isVisibleTo(b->parentWidget()), i.visible) << i.item;
        EXPECT_FALSE(b->icon().isNull()) << i.item;
    }
    // Clicking a navigation button opens the same page as its action.
    find<QToolButton>("nbConfigSystem")->click();
    EXPECT_EQ(window->activePage(), find<QWidget>("TabSConfig"));
}

TEST_F(MainFormTest, PagesSwitchAsTheActionsSay)
{
    start();
    QTabWidget *pages = window->pageControl();
    // Maps a page's object name to whether its tab is enabled in the page control.
    auto enabled = [&](const char *name) { return pages->isTabEnabled(pages->indexOf(find<QWidget>(name))); };
    const struct {
        const char *action, *page;
    } cases[] = {{"ConfigSystem", "TabSConfig"}, {"UserGroup", "TabSUser"}, {"Weighter", "TabSWeight"}};
    // Each action shows the page control, makes its page current and disables the other two action
    // pages, while the rest page stays enabled throughout.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        window->action(QLatin1String(c.action))->trigger();
        EXPECT_TRUE(pages->isVisible());
        EXPECT_EQ(window->activePage(), find<QWidget>(c.page));
        for (const char *page : {"TabSConfig", "TabSUser", "TabSWeight"})
            EXPECT_EQ(enabled(page), qstrcmp(page, c.page) == 0) << page;
        EXPECT_TRUE(enabled("cxTabSheet1"));
    }
    // The rest page can be chosen by its tab at any time.
    pages->tabBar()->setCurrentIndex(pages->indexOf(find<QWidget>("cxTabSheet1")));
    EXPECT_EQ(window->activePage(), find<QWidget>("cxTabSheet1"));
    EXPECT_FALSE(find<QLabel>("ImRest")->pixmap().isNull());
}

TEST_F(MainFormTest, ExitButtonsLeaveNoActivePage)
{
    start();
    for (const char *exit :
         {"cxButton2", "cxButton5", "cxButton8", "cxButton3", "cxButton11", "cxButton10", "cxButton14", "BtExit"}) {
        SCOPED_TRACE(exit);
        // Each round opens the settings page first so there is a page to leave.
        window->action(QStringLiteral("ConfigSystem"))->trigger();
        // The exit handlers must not apply the settings page's values; the limit weight read here
        // is compared afterwards.
        const auto before = zv::settings().LimitWeight;
        // Some of them are disabled for the operator; the handler is what counts.
        emit find<QPushButton>(exit)->clicked();
        // Leaving a page keeps the page control visible but with no active page.
        EXPECT_TRUE(window->pageControl()->isVisible());
        EXPECT_EQ(window->activePage(), nullptr);
        EXPECT_EQ(zv::settings().LimitWeight, before);
    }
    // The weighing page's own exit button behaves the same way.
    window->action(QStringLiteral("Weighter"))->trigger();
    zvtest::child<QPushButton>(window->weighingPage(), "cxButton6")->click();
    EXPECT_TRUE(window->pageControl()->isVisible());
    EXPECT_EQ(window->activePage(), nullptr);
}

TEST_F(MainFormTest, CancelledLoginClosesWithoutWritingTheSettings)
{
    // writeIni and iniBytes come from the fixture and work on the settings file the window uses.
    writeIni(QStringLiteral("[Set Mode]\r\nModeIndex=1\r\n"));
    const QByteArray before = iniBytes();
    bool asked = false;
    // Returning false from the login hook cancels the login.
    checks.onLogin = [&](QWidget *) {
        asked = true;
        return false;
    };
    bool passwordAsked = false;
    checks.onForcedPasswordChange = [&](QWidget *) { return passwordAsked = true; };
    start();
    EXPECT_TRUE(asked);
    // A cancelled login marks the window so that destroying it skips writing the settings, and the
    // forced password change is never asked.
    EXPECT_TRUE(window->SkipSettingsSave);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(passwordAsked);
    // Destroying the window is where the settings would be written, so the bytes are compared only
    // after reset.
    window.reset();
    EXPECT_EQ(iniBytes(), before);
}

TEST_F(MainFormTest, PreparationRunsItsStepsAfterASuccessfulLogin)
{
    // Dynamic mode (index 1) and a tare interval of 90 give the checks below their expected
    // values.
    writeIni(QStringLiteral("[Set Mode]\r\nMode=Динамический режим\r\nModeIndex=1\r\n"
                            "[Set Interval Actual]\r\nIntervalActualTare=90\r\n"));
    QStringList steps;
    // The hook sets what a real login would leave behind: a user id and the operator group.
    checks.onLogin = [&](QWidget *) {
        steps << "login";
        zv::run().CurrUserID = 7;
        zv::run().CurrUserGroup = zv::GroupOperator;
        return true;
    };
    checks.onForcedPasswordChange = [&](QWidget *) {
        steps << "password";
        return true;
    };
    start();
    // Login comes first, then the forced password change, each exactly once.
    EXPECT_EQ(steps, (QStringList{"login", "password"}));
    EXPECT_FALSE(window->SkipSettingsSave);
    TWeighingPage *page = window->weighingPage();
    // In dynamic mode the save button starts a measurement and the axle counters and weight fields
    // are hidden.
    EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(page, "BtSaveW")), QStringLiteral("Начать измерение"));
    for (QWidget *w : std::initializer_list<QWidget *>{
             zvtest::child<QLabel>(page, "LbAx1"), zvtest::child<QLabel>(page, "LbAx2"),
             zvtest::child<QLineEdit>(page, "EditWg"), zvtest::child<QLineEdit>(page, "EditOst")})
        EXPECT_FALSE(w->isVisibleTo(page)) << w->objectName().toStdString();
    // The event date is today's date from Clock and cannot be edited.
    EXPECT_EQ(zvtest::child<QDateEdit>(page, "DateEditEv")->date(), zv::Clock::today());
    EXPECT_TRUE(zvtest::child<QDateEdit>(page, "DateEditEv")->isReadOnly());
    EXPECT_FALSE(zvtest::child<QLabel>(page, "ImEmpty")->isVisibleTo(page));
    // The tare interval from the file reaches the settings page only when the preparation ran to
    // its end.
    EXPECT_EQ(zvtest::child<QLineEdit>(window->settingsPage(), "EditActualTare")->text(), QStringLiteral("90"));
    EXPECT_TRUE(Messages::shown().isEmpty());
}

TEST_F(MainFormTest, StaticModeShowsTheAxleCounters)
{
    writeIni(QStringLiteral("[Set Mode]\r\nModeIndex=0\r\n"));
    start();
    TWeighingPage *page = window->weighingPage();
    // With ModeIndex 0 the same button records a measurement and the axle counters and weight
    // fields are shown.
    EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(page, "BtSaveW")), QStringLiteral("Записать измерение"));
    for (QWidget *w : std::initializer_list<QWidget *>{
             zvtest::child<QLabel>(page, "LbAx1"), zvtest::child<QLabel>(page, "LbAx2"),
             zvtest::child<QLineEdit>(page, "EditWg"), zvtest::child<QLineEdit>(page, "EditOst")})
        EXPECT_TRUE(w->isVisibleTo(page)) << w->objectName().toStdString();
}

TEST_F(MainFormTest, FailedPasswordChangeSkipsTheRestOfThePreparation)
{
    writeIni(QStringLiteral("[Set Interval Actual]\r\nIntervalActualTare=90\r\n"));
    checks.onLogin = [](QWidget *) {
        zv::run().CurrUserID = 3;
        return true;
    };
    // Refusing the password change stops the preparation before the tare interval is shown, so its
    // field stays empty; unlike a cancelled login, the settings are still written at close.
    checks.onForcedPasswordChange = [](QWidget *) { return false; };
    start();
    EXPECT_TRUE(zvtest::child<QLineEdit>(window->settingsPage(), "EditActualTare")->text().isEmpty());
    EXPECT_FALSE(window->SkipSettingsSave);
}

TEST_F(MainFormTest, NonIntegerInTheFileShowsTheErrorAndSkipsTheRest)
{
    // "сто" is not an integer; loading stops at that value with a single error box that quotes it.
    writeIni(QStringLiteral("[Set Mode]\r\nModeIndex=1\r\n[Set Limit]\r\nLimitWeight=сто\r\n"
                            "[Set Interval Actual]\r\nIntervalActualTare=90\r\n"));
    bool passwordAsked = false;
    checks.onForcedPasswordChange = [&](QWidget *) {
        passwordAsked = true;
        return true;
    };
    start();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_TRUE(Messages::shown().first().text.contains(QStringLiteral("сто")));
    // After the error neither the password step nor the tare interval is reached.
    EXPECT_FALSE(passwordAsked);
    EXPECT_TRUE(zvtest::child<QLineEdit>(window->settingsPage(), "EditActualTare")->text().isEmpty());
    // The window goes on: pages still open.
    window->action(QStringLiteral("Weighter"))->trigger();
    EXPECT_EQ(window->activePage(), find<QWidget>("TabSWeight"));
}

TEST_F(MainFormTest, FileWithABadValueIsNotOverwrittenByDefaults)
{
    // "1O0" holds a letter O where a digit should be; after the error, closing must leave the file
    // byte for byte as it was instead of writing defaults over it.
    writeIni(QStringLiteral("[Set Limit]\r\nLimitWeight=1O0\r\n[Set DecimalPoint]\r\nDecimalPoint=2\r\n"
                            "[Set 1C]\r\nPath1C=\\\\server\\1c\r\n"));
    const QByteArray before = iniBytes();
    start();
    ASSERT_EQ(Messages::shown().size(), 1);
    closeWindow();
    EXPECT_EQ(iniBytes(), before);
}

TEST_F(MainFormTest, FirstStartWithoutFileWorksAndWritesTheFileAtClose)
{
    // A value-initialised SettingsValues is the state of a fresh process with no file; the checks
    // below fix the defaults the window falls back to, on the page and in settings().
    zv::settings() = zv::SettingsValues{}; // as the process starts
    start();
    EXPECT_EQ(zv::settings().LimitLoad, 10000);
    EXPECT_EQ(zvtest::child<QLineEdit>(window->settingsPage(), "EditLimitLoad")->text(), QStringLiteral("10000"));
    EXPECT_EQ(zv::settings().IntervalActualTare, 60);
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
    TSettingsPage *s = window->settingsPage();
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditLimit")->text(), QStringLiteral("100"));
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditPlatformWidth")->text(), QStringLiteral("600"));
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditActualTare")->text(), QStringLiteral("60"));
    EXPECT_TRUE(zvtest::child<QCheckBox>(s, "ChBAutomatic")->isChecked());
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBBaudRate")->currentText(), QStringLiteral("19200"));
    // Closing writes the file that did not exist, in Windows-1251 with CRLF, holding the static
    // mode as the default mode text.
    closeWindow();
    const QByteArray bytes = iniBytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.contains(zv::toCp1251(QStringLiteral("Mode=Статический режим\r\n"))));
    EXPECT_FALSE(bytes.contains(QStringLiteral("Статический").toUtf8()));
}

TEST_F(MainFormTest, SettingsAppliedOnThePageComeBackAfterARestart)
{
    // The installer's comment and the unknown section must survive the save done at close.
    writeIni(QStringLiteral("; this line belongs to the installer\r\n[Set Mode]\r\nModeIndex=0\r\n"
                            "[Site]\r\nName=Карьер 2\r\n"));
    start();
    TSettingsPage *s = window->settingsPage();
    window->action(QStringLiteral("ConfigSystem"))->trigger();
    // Dynamic mode, 7 integration points, coefficient at 8, automatic off, RFID on.
    zvtest::child<QComboBox>(s, "CBMode")->setFocus();
    // The mode is changed by a key press on the focused combo box, as a user would, and the index
    // is checked to be 1 before going on.
    QTest::keyClick(zvtest::child<QComboBox>(s, "CBMode"), Qt::Key_Down);
    ASSERT_EQ(zvtest::child<QComboBox>(s, "CBMode")->currentIndex(), 1);
    zvtest::child<QCheckBox>(s, "ChBIntegral")->click();
    // The second radio item is seven integration points, as NumberPointIntegral checked after the
    // restart shows.
    zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->item(1)->click();
    zvtest::child<QCheckBox>(s, "ChBKoff")->click();
    // Slider position 8 comes back after the restart as the coefficient text and KoffFactor of
    // 1.03.
    zvtest::child<QSlider>(s, "TrBarKoff")->setValue(8);
    zvtest::child<QCheckBox>(s, "ChBAutomatic")->click();
    ASSERT_FALSE(zvtest::child<QCheckBox>(s, "ChBAutomatic")->isChecked());
    zvtest::child<QLineEdit>(s, "EditLimit")->setText(QStringLiteral("250"));
    // cxButton7 applies the page's values; the RFID box is clicked after it and its state still
    // survives, so closing writes it too.
    zvtest::child<QPushButton>(s, "cxButton7")->click();
    zvtest::child<QCheckBox>(s, "ChBRFID")->click();
    closeWindow();

    const QByteArray bytes = iniBytes();
    EXPECT_TRUE(bytes.startsWith("; this line belongs to the installer\r\n"));
    EXPECT_TRUE(bytes.contains(zv::toCp1251(QStringLiteral("[Site]\r\nName=Карьер 2\r\n"))));

    // Resetting to the defaults before the second start means every value checked below comes from
    // the file, not from what the first window left in memory.
    zv::settings() = zv::defaultSettings();
    start();
    s = window->settingsPage();
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBMode")->currentIndex(), 1);
    EXPECT_TRUE(zvtest::child<QCheckBox>(s, "ChBIntegral")->isChecked());
    EXPECT_EQ(zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->itemIndex(), 1);
    EXPECT_TRUE(zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->isEnabled());
    EXPECT_TRUE(zvtest::child<QCheckBox>(s, "ChBKoff")->isChecked());
    EXPECT_EQ(zvtest::child<QSlider>(s, "TrBarKoff")->value(), 8);
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditKoff")->text(), QStringLiteral("1.03"));
    EXPECT_FALSE(zvtest::child<QCheckBox>(s, "ChBAutomatic")->isChecked());
    EXPECT_TRUE(zvtest::child<QCheckBox>(s, "ChBRFID")->isChecked());
    // The RFID choice on the settings page is mirrored by the box on the weighing page.
    EXPECT_TRUE(zvtest::child<QCheckBox>(window->weighingPage(), "ChBRFID1")->isChecked());
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditLimit")->text(), QStringLiteral("250"));
    EXPECT_EQ(zv::settings().modeIndex, 1);
    EXPECT_EQ(zv::settings().NumberPointIntegral, 7);
    EXPECT_DOUBLE_EQ(zv::settings().KoffFactor, 1.03);
    EXPECT_FALSE(zv::settings().AutoMode);
    EXPECT_EQ(zv::settings().LimitWeight, 250);
}

TEST_F(MainFormTest, PortChangedWithoutApplyIsStoredWithItsOldIndex)
{
    writeIni(QStringLiteral("[Set ComPort W]\r\nPort=/dev/ttyS0\r\nComPortIndex=0\r\n"));
    start();
    TSettingsPage *s = window->settingsPage();
    // Only the edit text changes and nothing applies it; closing still stores the new port text
    // while the index stays at its old 0.
    zvtest::child<QComboBox>(s, "CBComPort")->setEditText(QStringLiteral("/dev/ttyUSB3"));
    closeWindow();
    // The file is read back with IniFile itself, apart from the window.
    zv::IniFile ini(iniPath());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("Port")), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("ComPortIndex")), QStringLiteral("0"));
}

TEST_F(MainFormTest, ExitClosesTheWindowAndWritesTheSettings)
{
    start();
    // The last menu-bar entry closes the window, and the settings written then make a non-empty
    // file.
    find<QMenuBar>("MainMenu1")->actions().last()->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(iniBytes().isEmpty());
}

// Without an external administration program the workstation's own
// maintenance window opens: the backups, a backup made now, and a restore
// asked for the next start, carried out there before the database opens.
TEST_F(MainFormTest, WithoutAdminToolTheMaintenanceWindowKeepsTheBackups)
{
    start();
    // One event row gives the backup a known count, which the grid's fourth column shows.
    zv::store::Database::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN) "
                                             "VALUES (1, '2026-03-17', '08:00:00')"));
    QString backup;
    // The callback runs when the maintenance window opens modally, because the trigger below does
    // not return until that window closes.
    zvtest::onNextModal([&](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Администрирование БД"));
        auto *grid = zvtest::child<QTableWidget>(w, "GridBackups");
        // Messages are cleared so the first text shown is the backup confirmation.
        Messages::clear();
        zvtest::child<QPushButton>(w, "BtBackupNow")->click();
        ASSERT_GE(grid->rowCount(), 1) << Messages::shownTexts().join('\n').toStdString();
        EXPECT_TRUE(Messages::shownTexts().value(0).startsWith(QStringLiteral("Резервная копия создана")))
            << Messages::shownTexts().join('\n').toStdString();
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("1")); // the newest, with the event just recorded
        grid->selectRow(0);
        // The backup's path is kept in the first cell's UserRole data, not in its text.
        backup = grid->item(0, 0)->data(Qt::UserRole).toString();
        zvtest::child<QPushButton>(w, "BtVerify")->click();
        EXPECT_TRUE(Messages::shownTexts().last().contains(QStringLiteral("исправна")));
        // The restore asks a question; the queued Yes answers it, and the request label then names
        // the chosen file.
        Messages::queueAnswer(zv::Button::Yes);
        zvtest::child<QPushButton>(w, "BtRestore")->click();
        EXPECT_TRUE(zvtest::child<QLabel>(w, "LbRequest")->text().contains(QFileInfo(backup).fileName()));
        zvtest::child<QPushButton>(w, "BtClose")->click();
    });
    window->action(QStringLiteral("BackupDB"))->trigger();
    ASSERT_FALSE(backup.isEmpty());
    // The restore is only requested at this point: the request stored in the database directory
    // holds the same path.
    EXPECT_EQ(zv::store::requestedRestore(zv::store::Database::directory()), backup);

    // What the next start does before it opens the database: the journal of
    // the backup comes back, the request is gone.
    zv::store::Database::exec(QStringLiteral("DELETE FROM EVENJRN"));
    closeWindow();
    // The database is closed before the restore runs, as at a real start; the lock directory is
    // created because runRequestedRestore takes its path.
    zv::store::Database::close();
    ASSERT_TRUE(dir.mkpath(QStringLiteral("lock")));
    const auto restored = zv::store::runRequestedRestore(zv::store::Database::directory(),
                                                         dir.filePath(QStringLiteral("lock")), zv::Clock::now());
    ASSERT_TRUE(restored.has_value());
    ASSERT_TRUE(restored->restored) << restored->message.toStdString();
    // After the restore the request is gone and the table holds the one row again.
    EXPECT_FALSE(zv::store::requestedRestore(zv::store::Database::directory()).has_value());
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
}

TEST_F(MainFormTest, AdminToolRunsInTheProgramDirectoryAtIdlePriorityAndIsWaitedFor)
{
    // An executable named AdminTool in the program directory is started instead of the maintenance
    // window.
    const QString tool = dir.filePath(QStringLiteral("AdminTool"));
    {
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sleeps a little so that a window that did not wait would miss the file.
        f.write("#!/bin/sh\nsleep 0.3\n{ pwd; cut -d' ' -f19 /proc/$$/stat; } > ran.txt\nexit 3\n");
        f.close();
        // Owner-only permissions including execute let the window start the script.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    start();
    window->action(QStringLiteral("BackupDB"))->trigger();
    QFile out(dir.filePath(QStringLiteral("ran.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Both lines exist right after trigger returns only if the window waited for the script's
    // sleep.
    const QStringList lines = QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Canonical paths compare the directories regardless of symbolic links in the temporary path.
    EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_EQ(lines[1], QStringLiteral("19")); // nice value
    // The exit code 3 leads to no message box.
    EXPECT_TRUE(Messages::shown().isEmpty());
}

TEST_F(MainFormTest, AboutAndManualWindows)
{
    start();
    QStringList seen;
    // The dialog is inspected from a zero timer because N7Click and N8Click show it modally and
    // return only once it is rejected.
    auto inspectAndClose = [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            seen << "no dialog";
            return;
        }
        // The class name is cut after its last "::", so the list starts with the bare class name.
        seen << QString::fromLatin1(dlg->metaObject()->className()).section(QStringLiteral("::"), -1)
             << dlg->windowTitle();
        // Every label's text is added in findChildren order, so the expected lists fix both the
        // texts and their order.
        for (QLabel *l : dlg->findChildren<QLabel *>())
            seen << l->text();
        dlg->reject();
    };
    QTimer::singleShot(0, inspectAndClose);
    window->N7Click();
    EXPECT_EQ(seen, (QStringList{"TBVAboutForm", "BVAboutForm", "Программный комплекс \"ZV\"",
                                 "(Автоматизация процесса взвешивания транспортных средств)",
                                 "Весы: Max 30000 кг, Min 200 кг, e = 10 кг"}));
    seen.clear();
    QTimer::singleShot(0, inspectAndClose);
    window->N8Click();
    EXPECT_EQ(seen, (QStringList{"TBVRefForm", "Руководство пользователя",
                                 "Руководство пользователя находится:  ", "на дистрибутивном CD: ZV.RTF"}));
}

// The commands whose windows belong to other subsystems are the window's
// signals; whoever answers them (the wiring) opens the windows.
TEST_F(MainFormTest, CommandsOfOtherSubsystemsAreSignalled)
{
    start();
    Messages::clear();
    QStringList ran;
    TMainForm *w = window.get();
    // note builds a slot that appends a command name, so the collected list can be compared in
    // order with the commands triggered.
    const auto note = [&ran](const char *name) { return [&ran, name] { ran << QLatin1String(name); }; };
    QObject::connect(w, &TMainForm::cargoSyncRequested, w, note("SyncReferens"));
    QObject::connect(w, &TMainForm::journalExportRequested, w, note("ImportEvenJrn"));
    QObject::connect(w, &TMainForm::journalBrowserRequested, w, note("ReportJrn"));
    QObject::connect(w, &TMainForm::userPasswordChangeRequested, w, note("ChangePassUsr"));
    QObject::connect(w, &TMainForm::journalPasswordChangeRequested, w, note("ChangePassJrn"));
    // The reference-book actions share one signal that carries the action's name.
    QObject::connect(w, &TMainForm::referenceBookRequested, w, [&ran](const QString &name) { ran << name; });
    bool usersPrepared = false;
    // A plain widget is given as the users page; UserGroup must move it into TabSUser and emit
    // usersPageShown.
    auto *users = new QWidget;
    users->setObjectName(QStringLiteral("UsersPageStandIn"));
    window->setUsersPage(users);
    QObject::connect(w, &TMainForm::usersPageShown, w, [&] { usersPrepared = true; });
    const QStringList commands{"SyncReferens", "ImportEvenJrn", "ReportJrn",    "RefTs",
                               "RefGrPol",     "ChangePassUsr", "ChangePassJrn"};
    for (const QString &name : commands)
        window->action(name)->trigger();
    window->action(QStringLiteral("UserGroup"))->trigger();
    EXPECT_EQ(ran, commands);
    EXPECT_TRUE(usersPrepared);
    EXPECT_EQ(users->parentWidget(), find<QWidget>("TabSUser"));
    // None of these commands shows a message of its own.
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
}

// An action whose window is not part of this version says so instead of
// doing nothing.
TEST_F(MainFormTest, ActionWithoutItsWindowSaysItIsNotAvailable)
{
    start();
    Messages::clear();
    window->action(QStringLiteral("RefCargo"))->trigger();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Information);
    EXPECT_TRUE(Messages::shown().first().text.endsWith(QStringLiteral("недоступно в этой версии программы")))
        << Messages::shown().first().text.toStdString();
    // The message names the action by its text with the '&' mnemonic marks removed.
    EXPECT_TRUE(
        Messages::shown().first().text.contains(window->action(QStringLiteral("RefCargo"))->text().remove('&')));
}

TEST_F(MainFormTest, ShortcutsRunTheirActions)
{
    start();
    // Shortcuts need an active window, so the test waits for activation before sending keys.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const struct {
        const char *keys, *page;
    } cases[] = {{"Ctrl+W", "TabSWeight"}, {"Ctrl+S", "TabSConfig"}, {"Ctrl+U", "TabSUser"}};
    for (const auto &c : cases) {
        QTest::keySequence(window.get(), QKeySequence(QString::fromLatin1(c.keys)));
        EXPECT_EQ(window->activePage(), find<QWidget>(c.page)) << c.keys;
    }
}

TEST_F(MainFormTest, ErrorDuringThePreparationIsShownAndSkipsTheRest)
{
    writeIni(QStringLiteral("[Set Interval Actual]\r\nIntervalActualTare=90\r\n"));
    checks.onLogin = [](QWidget *) {
        zv::run().CurrUserID = 2;
        return true;
    };
    // The hook throws; the exception's text becomes the one error box, the rest of the preparation
    // is skipped, and the window stays shown.
    checks.onForcedPasswordChange = [](QWidget *) -> bool { throw std::runtime_error("Таблица USERS недоступна"); };
    start();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_EQ(Messages::shown().first().text, QStringLiteral("Таблица USERS недоступна"));
    EXPECT_TRUE(zvtest::child<QLineEdit>(window->settingsPage(), "EditActualTare")->text().isEmpty());
    EXPECT_TRUE(window->isVisible());
}

// Without a database the documents and the journal of the day cannot be
// opened: each shows its open-error box, and the window goes on working.
TEST_F(MainFormTest, MissingDatabaseShowsTheOpenErrorsAndGoesOn)
{
    // The directory does not exist, so opening the documents and the journal each fail.
    zv::store::Database::setDirectory(dir.filePath(QStringLiteral("nowhere")));
    checks.onLogin = [](QWidget *) {
        zv::run().CurrUserID = 1;
        zv::run().CurrUserGroup = zv::GroupAdministrator;
        return true;
    };
    start();
    QStringList errors;
    for (const auto &m : Messages::shown()) {
        if (m.kind == zv::ShownMessage::Error)
            errors << m.text;
    }
    // Only error messages are counted, in the order shown: the documents before the journal.
    ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Ошибка при открытии таблицы \"Документы\" :")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Ошибка при открытии таблицы \"Журнал событий\" :")))
        << errors[1].toStdString();
    EXPECT_TRUE(window->isVisible());
    // A failed open must not create the database file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere/zv.db"))));

    // The program goes on: the settings page still opens.
    window->action(QStringLiteral("ConfigSystem"))->trigger();
    EXPECT_EQ(window->activePage(), window->findChild<QWidget *>(QStringLiteral("TabSConfig")));
}

TEST_F(MainFormTest, RestPageShowsTheJpegOfTheProgramDirectory)
{
    // A plain 64 by 48 image saved as rest.jpg in the fixture directory, which serves as the
    // program directory.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("rest.jpg")), "JPG"));
    start();
    const QPixmap shown = find<QLabel>("ImRest")->pixmap();
    EXPECT_EQ(shown.size(), QSize(64, 48));
    // JPEG is lossy, so the centre colour is compared with a tolerance.
    const QColor c = shown.toImage().pixelColor(32, 24);
    EXPECT_NEAR(c.green(), 200, 10);
}

TEST_F(MainFormTest, OpensMaximisedAndStaysSo)
{
    // The window is built directly rather than through start(), so only its own handling of show
    // requests is checked.
    window = std::make_unique<TMainForm>();
    window->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    window->showNormal(); // what a window manager's "restore" would do
    QCoreApplication::processEvents();
    // The request to show normally leaves the window maximised.
    EXPECT_TRUE(window->isMaximized());
}

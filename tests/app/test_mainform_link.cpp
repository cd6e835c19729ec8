// The indicator link as the operator drives it from the weighing page, on a
// real pseudo-terminal that stands in for the indicator's serial line.
#include "support/gui.h"
#include "support/mainwindow.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/ui/settingspage.h"
#include "journal/ui/weighingpage.h"
#include "scale/core/pseudoterminal.h"
#include "scale/core/receivesession.h"
#include "support/waitfor.h"
#include "widgets/radiogroup.h"

using zv::journal::TWeighingPage;

using zv::Messages;

// The fixture opens a pseudo-terminal, starts the main window, points the indicator port at the
// terminal's slave side and opens the weighing page. Polling is not switched on here, so each test
// turns it on through the page's check box and then feeds blocks with pty.write.
class LinkTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test runs against a
        // terminal that failed to open. The error text explains why it failed.
        ASSERT_TRUE(pty.open(&error)) << error.toStdString();
        start();
        // The port is set after start() but before any test clicks the on box, so only the polling
        // that a test starts uses the terminal.
        zv::settings().indicatorPort.port = pty.slavePath();
        zv::settings().indicatorPort.baudRateIndex = 17;
        window->action(QStringLiteral("Weighter"))->trigger();
        // The pointer is taken once. Later tests keep using it after leaving the page and coming
        // back, and they expect it to show the current box states.
        page = window->weighingPage();
    }
    void TearDown() override
    {
        // The window can be gone by now when a test has reset it. In that case there is no port
        // left to close.
        if (window)
            window->N6Click(); // closes the port before the terminal goes
        // The terminal is closed before the base teardown, after the window has let go of its
        // slave side.
        pty.close();
        MainFormTest::TearDown();
    }

    // An ASSERT inside a helper ends only the helper, not the test. Callers therefore keep running
    // after a failed open, and the printed messages give its reason.
    void switchPollingOn()
    {
        zvtest::child<QCheckBox>(page, "ChBOnInd")->click();
        ASSERT_TRUE(window->session()->isOpen()) << Messages::shownTexts().join('\n').toStdString();
    }

    // Sends a telegram and waits until the window has handled it.
    void send(const QByteArray &telegram)
    {
        // The received-block counter is read before writing. This lets the wait tell this
        // telegram's reception from an earlier block that ended the same way.
        const int before = window->session()->silenceWatch().rxCounter();
        ASSERT_EQ(pty.write(telegram), zv::scale::LineWrite::Written);
        // The wait ends when the last block ends with the telegram's last byte and the counter has
        // moved, or after 5000 ms. For "ST,GS,+0012340kg\r\n" the byte it waits for is "\n".
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->session()->rxBlock().endsWith(telegram.right(1))
                       && window->session()->silenceWatch().rxCounter() != before;
            },
            5000));
    }

    zv::scale::PseudoTerminal pty;
    // Not owned by the fixture. It stays null until SetUp has opened the weighing page.
    TWeighingPage *page = nullptr;
};

TEST_F(LinkTest, PollingShowsTheIndicatorsWeight)
{
    switchPollingOn();
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isEnabled());
    EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOffInd")->isEnabled());
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOffInd")->isChecked());
    // While polling, the timer runs every 400 ms.
    EXPECT_TRUE(window->session()->timer()->isActive());
    EXPECT_EQ(window->session()->timer()->interval(), 400);
    send("ST,GS,+0012340kg\r\n");
    // From "ST,GS,+0012340kg" only the weight is shown: the prefix, sign, leading zeros and unit
    // are dropped, giving "12340".
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QStringLiteral("12340"));
    // While the indicator feeds the box, the operator cannot type into it.
    EXPECT_TRUE(zvtest::child<QLineEdit>(page, "EditWeight")->isReadOnly());
    // A block without digits leaves the display as it was.
    send("\r\n");
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QStringLiteral("12340"));
}

TEST_F(LinkTest, DecimalFormBlanksBlocksWithoutAPoint)
{
    // DecimalPoint 2 keeps the point in "12.34 t" and shows "12.34". A block with no point, such
    // as "0012340", blanks the box instead of showing 12340.
    zv::settings().DecimalPoint = 2; // read from belvor.ini
    switchPollingOn();
    send("12.34 t\r\n");
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QStringLiteral("12.34"));
    send("0012340\r\n");
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QString());
}

TEST_F(LinkTest, CaptureCopiesBlocksIntoTheMemoAndAutomaticWeighingGetsReadings)
{
    QStringList readings;
    // The connection records every reading the session emits for automatic weighing. Each reading
    // arrives with its sign and leading zeros already stripped.
    QObject::connect(window->session(), &zv::scale::ReceiveSession::automaticReading,
                     [&](const QString &w) { readings << w; });
    zv::settings().AutoMode = true;
    switchPollingOn();
    // With capture on, each received block goes into Memo1 on the settings page without its
    // "\r\n", one block per line.
    window->session()->setCaptureOn(true);
    send("+00100\r\n");
    send("+00200\r\n");
    EXPECT_EQ(zvtest::child<QPlainTextEdit>(window->settingsPage(), "Memo1")->toPlainText(),
              QStringLiteral("+00100\n+00200"));
    EXPECT_EQ(readings, (QStringList{"100", "200"}));
    // AutoMode is switched off while polling runs. The next block then emits no reading, so the
    // setting is checked for each block.
    zv::settings().AutoMode = false;
    send("+00300\r\n");
    EXPECT_EQ(readings.size(), 2);
}

TEST_F(LinkTest, SilenceAfterNineTicksShowsNoWeightAndTheRedLabel)
{
    switchPollingOn();
    // The test gives the ticks itself, from before the last reading: a tick
    // of the real timer while the reading is on its way would count too.
    window->session()->setExternalTick(true);
    send("0012340\r\n");
    auto *lbInd = find<QLabel>("LbInd");
    // Eight ticks after a reading still keep the last weight and the hidden label. The tick number
    // goes into the failure message to show which tick broke.
    for (int tick = 1; tick <= 8; ++tick) {
        window->session()->tick();
        ASSERT_FALSE(lbInd->isVisibleTo(window.get())) << tick;
    }
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QStringLiteral("12340"));
    // The ninth tick blanks and greys the weight and shows LbInd. It also closes the port, stops
    // the timer and sets the boxes to off, with the on box disabled.
    window->session()->tick();
    // No weight, greyed: neither the last reading nor a "0" that reads as an
    // empty platform.
    auto *weight = zvtest::child<QLineEdit>(page, "EditWeight");
    EXPECT_EQ(weight->text(), QString());
    EXPECT_EQ(weight->placeholderText(), QStringLiteral("нет данных"));
    EXPECT_FALSE(weight->isEnabled());
    EXPECT_TRUE(lbInd->isVisibleTo(window.get()));
    EXPECT_FALSE(window->session()->isOpen());
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isChecked());
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isEnabled());
    EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOffInd")->isChecked());
    EXPECT_FALSE(window->session()->timer()->isActive());

    // The operator switches polling off and on again to retry.
    zvtest::child<QCheckBox>(page, "ChBOffInd")->click();
    // After a silence, the on box becomes usable again only once the operator has clicked off.
    EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isEnabled());
    switchPollingOn();
    EXPECT_FALSE(lbInd->isVisibleTo(window.get()));
    send("0012350\r\n");
    EXPECT_EQ(weight->text(), QStringLiteral("12350"));
    EXPECT_TRUE(weight->isEnabled());
    EXPECT_EQ(weight->placeholderText(), QString());
}

// Another page visited while polling runs: back on the weighing page the
// link boxes show the open port, weights go on, and switching off works.
TEST_F(LinkTest, LinkBoxesShowThePortAfterAPageChange)
{
    switchPollingOn();
    send("0012340\r\n");
    // Going to ConfigSystem and back makes the weighing page show its boxes again.
    window->action(QStringLiteral("ConfigSystem"))->trigger();
    window->action(QStringLiteral("Weighter"))->trigger();
    auto *on = zvtest::child<QCheckBox>(page, "ChBOnInd");
    auto *off = zvtest::child<QCheckBox>(page, "ChBOffInd");
    ASSERT_TRUE(window->session()->isOpen());
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(on->isEnabled());
    EXPECT_TRUE(off->isEnabled());
    EXPECT_FALSE(off->isChecked());
    send("0012360\r\n");
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QStringLiteral("12360"));
    // Messages are cleared here, so the check below covers only this switch off and back on.
    Messages::clear();
    off->click();
    EXPECT_FALSE(window->session()->isOpen());
    EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(on->isChecked());
    switchPollingOn();
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();

    // With the port closed the boxes show it closed after a page change.
    off->click();
    window->action(QStringLiteral("ConfigSystem"))->trigger();
    window->action(QStringLiteral("Weighter"))->trigger();
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(off->isEnabled());
}

TEST_F(LinkTest, SwitchingPollingOffEmptiesTheWeight)
{
    switchPollingOn();
    send("0012340\r\n");
    zvtest::child<QCheckBox>(page, "ChBOffInd")->click();
    EXPECT_FALSE(window->session()->isOpen());
    EXPECT_TRUE(zvtest::child<QLineEdit>(page, "EditWeight")->text().isEmpty());
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isChecked());
    EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isEnabled());
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOffInd")->isEnabled());
    EXPECT_TRUE(window->session()->timer()->isActive()); // the watch goes on and reports silence later
}

TEST_F(LinkTest, KeyboardEntry)
{
    struct Case {
        const char *name;
        bool passwordOk;
        zv::Button answer;
        bool pollingAfter;
        bool editable;
    } cases[] = {
        {"password cancelled", false, zv::Button::Yes, true, false},
        {"answer No", true, zv::Button::No, true, false},
        {"answer Yes", true, zv::Button::Yes, false, true},
    };
    // The cases share one window and run in order. When a case leaves the session closed, the next
    // one reopens it through the off box and then the on box, as the operator's retry does.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::clear();
        if (!window->session()->isOpen()) {
            zvtest::child<QCheckBox>(page, "ChBOffInd")->click();
            switchPollingOn();
        }
        bool passwordAsked = false;
        checks.onJournalPassword = [&](QWidget *) {
            passwordAsked = true;
            return c.passwordOk;
        };
        // The answer is queued before the click because the question is asked during the click. It
        // is only asked once the password has passed.
        Messages::queueAnswer(c.answer);
        send("0012340\r\n");
        zvtest::child<QCheckBox>(page, "ChBKeyB")->click();
        EXPECT_TRUE(passwordAsked);
        // A passed password leads to exactly one question. A cancelled password leads to none.
        EXPECT_EQ(Messages::shownTexts().size(), c.passwordOk ? 1 : 0);
        EXPECT_EQ(window->session()->isOpen(), c.pollingAfter);
        EXPECT_EQ(zvtest::child<QCheckBox>(page, "ChBKeyB")->isChecked(), c.editable);
        // Only the "Yes" case closes polling and unlocks the box, and it is left empty instead of
        // keeping 12340. Both other cases keep the reading and the port.
        EXPECT_EQ(!zvtest::child<QLineEdit>(page, "EditWeight")->isReadOnly(), c.editable);
        // Keyboard entry starts from an empty box: the last reading is not carried into it.
        EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(),
                  c.editable ? QString() : QStringLiteral("12340"));
        if (c.editable) {
            EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isChecked());
            EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOffInd")->isChecked());
        }
    }
}

TEST_F(LinkTest, PortThatCannotOpenShowsTheErrorAndStaysChecked)
{
    zv::settings().indicatorPort.port = QStringLiteral("/dev/zv-no-such-port");
    zvtest::child<QCheckBox>(page, "ChBOnInd")->click();
    // A failed open leaves the on box checked and enabled and the timer stopped. Switching off
    // after a good open is different: there the timer keeps running.
    EXPECT_FALSE(window->session()->isOpen());
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isChecked());
    EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isEnabled());
    EXPECT_FALSE(window->session()->timer()->isActive());
}

TEST_F(LinkTest, LeavingTheWeighingPageClosesThePort)
{
    switchPollingOn();
    // The page's cxButton6 button closes the port, as the test name says.
    zvtest::child<QPushButton>(page, "cxButton6")->click();
    EXPECT_FALSE(window->session()->isOpen());
    EXPECT_FALSE(zvtest::child<QCheckBox>(page, "ChBOnInd")->isChecked());
}

// "Выход" of the window in the middle of a weighing asks first; "Нет" keeps
// the window, the port and the axles weighed.
TEST_F(LinkTest, ExitDuringAWeighingAsksFirst)
{
    switchPollingOn();
    send("ST,GS,+0005020kg\r\n");
    // Takes the second item of RGAxis. The click lands at x=5, halfway down the button.
    QRadioButton *three = zvtest::child<zv::RadioGroup>(page, "RGAxis")->item(1);
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, three->height() / 2));
    zvtest::child<QPushButton>(page, "BtSaveW")->click();
    // EditWg reads "1" after one save, which shows that a weighing is under way.
    ASSERT_EQ(zvtest::child<QLineEdit>(page, "EditWg")->text(), QStringLiteral("1"));
    Messages::clear();
    // No answer is queued, so the question shown here is answered in a way that keeps the window
    // visible, the port open and EditWg at "1".
    window->findChild<QAction *>(QStringLiteral("N6"))->trigger();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Question);
    EXPECT_TRUE(Messages::shown().first().text.startsWith(QStringLiteral("Идет измерение")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->session()->isOpen());
    EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWg")->text(), QStringLiteral("1"));

    Messages::queueAnswer(zv::Button::Yes);
    // With "Yes" queued, the second trigger closes the port and hides the window.
    window->findChild<QAction *>(QStringLiteral("N6"))->trigger();
    EXPECT_FALSE(window->session()->isOpen());
    EXPECT_FALSE(window->isVisible());
}

// An assistive technology's "toggle" or "press" on a link box acts as the
// operator's click; the states the program sets run no operation.
TEST_F(LinkTest, PollingSwitchedOnByAnAssistiveTechnology)
{
    // Each pass opens and then closes the port, so both actions start from a closed port.
    for (const QString &action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        auto *on = zvtest::child<QCheckBox>(page, "ChBOnInd");
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(on);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->actionInterface(), nullptr);
        box->actionInterface()->doAction(action);
        // The open is polled for up to 2000 ms instead of checked at once. A deferred handling of
        // the accessible action therefore still passes.
        ASSERT_TRUE(zvtest::waitFor([&] { return window->session()->isOpen(); }, 2000))
            << Messages::shownTexts().join('\n').toStdString();
        EXPECT_FALSE(on->isEnabled());
        EXPECT_TRUE(zvtest::child<QCheckBox>(page, "ChBOffInd")->isEnabled());
        send("0012340\r\n");
        EXPECT_EQ(zvtest::child<QLineEdit>(page, "EditWeight")->text(), QStringLiteral("12340"));

        auto *off = zvtest::child<QCheckBox>(page, "ChBOffInd");
        QAccessible::queryAccessibleInterface(off)->actionInterface()->doAction(action);
        ASSERT_TRUE(zvtest::waitFor([&] { return !window->session()->isOpen(); }, 2000));
        EXPECT_TRUE(on->isEnabled());
        EXPECT_FALSE(on->isChecked());
    }
}

TEST_F(LinkTest, AutomaticWeighingSwitchedByAnAssistiveTechnology)
{
    window->action(QStringLiteral("ConfigSystem"))->trigger();
    auto *automatic = zvtest::child<QCheckBox>(window->settingsPage(), "ChBAutomatic");
    // Qt's button accessibility does nothing on a disabled widget, so the box is enabled first.
    automatic->setEnabled(true);
    // Two toggles check both directions: AutoMode, the armed automatic start and LbAuto all follow
    // the box. The box ends as it began.
    for (int i = 0; i < 2; ++i) {
        const bool on = !automatic->isChecked();
        QAccessible::queryAccessibleInterface(automatic)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
        ASSERT_EQ(automatic->isChecked(), on);
        EXPECT_EQ(zv::settings().AutoMode, on);
        EXPECT_EQ(window->session()->autoStartArmed(), on);
        EXPECT_EQ(find<QLabel>("LbAuto")->isVisibleTo(window.get()), on);
    }
}

// With keyboard entry the silence watch stops: nothing writes "0" over the
// weight the operator types.
TEST_F(LinkTest, KeyboardEntryIsNotOverwrittenBySilence)
{
    switchPollingOn();
    send("0012340\r\n");
    window->session()->setExternalTick(true); // the test gives the ticks itself
    checks.onJournalPassword = [](QWidget *) { return true; };
    Messages::queueAnswer(zv::Button::Yes);
    zvtest::child<QCheckBox>(page, "ChBKeyB")->click();
    // The "Yes" answer closes polling and unlocks the box before the operator types.
    ASSERT_FALSE(window->session()->isOpen());
    auto *weight = zvtest::child<QLineEdit>(page, "EditWeight");
    ASSERT_FALSE(weight->isReadOnly());
    weight->setText(QStringLiteral("15000"));
    // Twenty ticks are far more than the nine that blank the weight in the silence test. Yet the
    // typed "15000" stays and LbInd stays hidden.
    for (int tick = 0; tick < 20; ++tick)
        window->session()->tick();
    EXPECT_EQ(weight->text(), QStringLiteral("15000"));
    EXPECT_FALSE(find<QLabel>("LbInd")->isVisibleTo(window.get()));
}

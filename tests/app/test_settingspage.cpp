// The settings page: its handlers, messages and the switches it sets on the
// weighing page and the top strip.
#include "support/gui.h"
#include "support/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/ui/settingspage.h"
#include "journal/ui/weighingpage.h"
#include "widgets/radiogroup.h"

using zv::app::TSettingsPage;
using zv::journal::TWeighingPage;

using zv::Messages;
using zv::settings;

namespace {
// The message expected for whole numbers outside 10 to 1380.
const QString kLongInterval = QStringLiteral("Неверное значение интервала актуальности веса пустого ТС, оно должно "
                                             "быть целым числом в интервале от 10 до 1380");
// The message expected for text that cannot be read as a whole number.
const QString kBadInterval = QStringLiteral("Ошибка при в вводе временного интервала");
} // namespace

// The window comes from MainFormTest. On its first call, page() starts the window and triggers
// ConfigSystem; later calls return the same page.
class SettingsPageTest : public MainFormTest {
protected:
    TSettingsPage *page()
    {
        if (!window) {
            start();
            window->action(QStringLiteral("ConfigSystem"))->trigger();
        }
        return window->settingsPage();
    }
};

TEST_F(SettingsPageTest, SevenTabsDownTheLeftSide)
{
    QTabWidget *tabs = zvtest::child<QTabWidget>(page(), "cxPageControl1");
    // West places the tabs down the left side.
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::West);
    QStringList names, captions;
    for (int i = 0; i < tabs->count(); ++i) {
        names << tabs->widget(i)->objectName();
        captions << tabs->tabText(i);
    }
    EXPECT_EQ(names, (QStringList{"TabSComPort", "cxTabSRFInd", "cxTabSheet2", "cxTabSheet3", "cxTabSheet4",
                                  "cxTabSheet5", "cxTabSheet6"}));
    EXPECT_EQ(captions, (QStringList{"Com - порт", "IDRF", "Режим взвешивания", "Весовой индикатор", "Связь с 1С",
                                     "Актуальность тары", "Нагрузка на ось"}));
}

TEST_F(SettingsPageTest, ControlsThatOnlyTheFileChangesStayDisabled)
{
    page();
    for (const char *name :
         {"CBRFComPort", "CBRFBaudRate", "CBRFDataBit", "CBRFParity", "CBRFStopBit", "CBRFControlStream",
          "BtRFSetDefault", "cxButton1", "cxButton5", "RGDecimalPoint", "cxButton16", "cxButton3", "cxButton15",
          "EditDev", "EditPath1C", "BtBrowse", "cxButton11"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    // Checking the RFID box must not switch on the RFID port controls; they stay off.
    zvtest::child<QCheckBox>(page(), "ChBRFID")->click();
    EXPECT_FALSE(find<QWidget>("CBRFComPort")->isEnabled());
    EXPECT_TRUE(zvtest::child<QCheckBox>(page(), "ChBRFID")->isEnabled());
    // isVisibleTo is measured against the page, because the window itself is not shown.
    EXPECT_FALSE(find<QWidget>("GrBoxDayView")->isVisibleTo(page()));
}

TEST_F(SettingsPageTest, TareIntervalCheck)
{
    // Each case holds: the typed text, the expected message (empty means accepted), the box text
    // afterwards and the applied interval.
    const struct {
        const char *typed;
        QString message; // empty: accepted
        const char *boxAfter;
        int applied;
    } cases[] = {
        {"9", kLongInterval, "", 0},
        {"1381", kLongInterval, "", 0},
        {"10", {}, "10", 10},
        {"1380", {}, "1380", 1380},
        {"6o", kBadInterval, "6o", 60},
        {"", kBadInterval, "", 60},
        {"-10", kBadInterval, "-10", 60},
        {"99999999999", kBadInterval, "99999999999", 60},
    };
    TSettingsPage *s = page();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Reset to 60 before each case, so a value that is left unchanged shows up as 60.
        settings().IntervalActualTare = 60;
        Messages::clear();
        zvtest::child<QLineEdit>(s, "EditActualTare")->setText(QString::fromUtf8(c.typed));
        zvtest::child<QPushButton>(s, "BtApplayInerval")->click();
        EXPECT_EQ(Messages::shownTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditActualTare")->text(), QString::fromUtf8(c.boxAfter));
        EXPECT_EQ(settings().IntervalActualTare, c.applied);
    }
    // The default button restores both the box and the interval to 60.
    zvtest::child<QPushButton>(s, "BtSetDefaultInterval")->click();
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditActualTare")->text(), QStringLiteral("60"));
    EXPECT_EQ(settings().IntervalActualTare, 60);
}

TEST_F(SettingsPageTest, DaysToView)
{
    TSettingsPage *s = page();
    zvtest::child<QLineEdit>(s, "EditDayView")->setText(QStringLiteral("3"));
    emit zvtest::child<QPushButton>(s, "cxButton12")->clicked();
    EXPECT_EQ(settings().NumberDayView, 3);
    // The trailing space makes "3 " rejected, so the applied value stays at 3.
    zvtest::child<QLineEdit>(s, "EditDayView")->setText(QStringLiteral("3 "));
    emit zvtest::child<QPushButton>(s, "cxButton12")->clicked();
    EXPECT_EQ(Messages::shownTexts(), QStringList{QStringLiteral("Ошибка при в вводе количество дней")});
    EXPECT_EQ(settings().NumberDayView, 3);
    // cxButton9 resets both the box and the value to 0.
    emit zvtest::child<QPushButton>(s, "cxButton9")->clicked();
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditDayView")->text(), QStringLiteral("0"));
    EXPECT_EQ(settings().NumberDayView, 0);
}

TEST_F(SettingsPageTest, CoefficientTrackbar)
{
    TSettingsPage *s = page();
    zvtest::child<QCheckBox>(s, "ChBKoff")->click();
    ASSERT_TRUE(zvtest::child<QCheckBox>(s, "ChBKoff")->isChecked());
    EXPECT_TRUE(zvtest::child<QSlider>(s, "TrBarKoff")->isEnabled());
    EXPECT_TRUE(zvtest::child<QLineEdit>(s, "EditKoff")->isEnabled());
    // Position 6 shows "1.01" and sets Coefficient straight away. KoffFactor is checked only after
    // "Применить" (cxButton7).
    zvtest::child<QSlider>(s, "TrBarKoff")->setValue(6);
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditKoff")->text(), QStringLiteral("1.01"));
    EXPECT_EQ(settings().Coefficient, 6);
    zvtest::child<QPushButton>(s, "cxButton7")->click();
    EXPECT_DOUBLE_EQ(settings().KoffFactor, 1.01);
    // Unchecking returns the slider to the neutral 5 and the text to "1.00", and switches both
    // controls off.
    zvtest::child<QCheckBox>(s, "ChBKoff")->click();
    EXPECT_EQ(zvtest::child<QSlider>(s, "TrBarKoff")->value(), 5);
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditKoff")->text(), QStringLiteral("1.00"));
    EXPECT_FALSE(zvtest::child<QSlider>(s, "TrBarKoff")->isEnabled());
    EXPECT_FALSE(zvtest::child<QLineEdit>(s, "EditKoff")->isEnabled());
}

TEST_F(SettingsPageTest, ChoosingTheModeSwitchesAutomaticWeighingAndTheWeighingPage)
{
    TSettingsPage *s = page();
    TWeighingPage *w = window->weighingPage();
    // Makes sure the automatic box starts unchecked, whatever state the page opened with.
    if (zvtest::child<QCheckBox>(s, "ChBAutomatic")->isChecked())
        zvtest::child<QCheckBox>(s, "ChBAutomatic")->click();
    ASSERT_FALSE(settings().AutoMode);
    zvtest::child<QComboBox>(s, "CBMode")->setFocus();
    // The Down key moves CBMode to item 1.
    QTest::keyClick(zvtest::child<QComboBox>(s, "CBMode"), Qt::Key_Down);
    ASSERT_EQ(zvtest::child<QComboBox>(s, "CBMode")->currentIndex(), 1);
    EXPECT_TRUE(settings().AutoMode); // even with the box unchecked
    EXPECT_EQ(settings().modeIndex, 1);
    // In mode 1, the save button's caption changes and the axis label is hidden.
    EXPECT_EQ(zvtest::child<QPushButton>(w, "BtSaveW")->text(), QStringLiteral("Начать измерение"));
    EXPECT_FALSE(zvtest::child<QLabel>(w, "LbAx1")->isVisibleTo(w));
    EXPECT_TRUE(zvtest::child<QCheckBox>(s, "ChBIntegral")->isEnabled());

    zvtest::child<QPushButton>(s, "cxButton7")->click(); // "Применить" takes the box
    EXPECT_FALSE(settings().AutoMode);
    EXPECT_FALSE(find<QLabel>("LbAuto")->isVisibleTo(window.get()));
    EXPECT_TRUE(zvtest::child<zv::RadioGroup>(w, "RGAxis")
                    ->isEnabledTo(w)); // the page itself is disabled while settings are open

    // autoStartArmed follows the checkbox. A measurement that arrives in the meantime disarms it,
    // and "Применить" arms it again.
    EXPECT_FALSE(window->session()->autoStartArmed());
    zvtest::child<QCheckBox>(s, "ChBAutomatic")->click();
    EXPECT_TRUE(settings().AutoMode);
    EXPECT_TRUE(window->session()->autoStartArmed());
    zvtest::child<QCheckBox>(s, "ChBAutomatic")->click();
    EXPECT_FALSE(window->session()->autoStartArmed());
    zvtest::child<QCheckBox>(s, "ChBAutomatic")->click();
    window->session()->receive("0012340\r\n"); // a measurement started meanwhile
    EXPECT_FALSE(window->session()->autoStartArmed());
    zvtest::child<QPushButton>(s, "cxButton7")->click();
    EXPECT_TRUE(window->session()->autoStartArmed());
    // With automatic weighing on, the axis group is switched off and the LbAuto label is shown.
    EXPECT_FALSE(zvtest::child<zv::RadioGroup>(w, "RGAxis")->isEnabledTo(w));
    EXPECT_TRUE(find<QLabel>("LbAuto")->isVisibleTo(window.get()));

    // Back to mode 0: automatic weighing goes off, the caption and the axis label come back, and
    // every control listed below is switched off.
    QTest::keyClick(zvtest::child<QComboBox>(s, "CBMode"), Qt::Key_Up);
    ASSERT_EQ(zvtest::child<QComboBox>(s, "CBMode")->currentIndex(), 0);
    EXPECT_FALSE(settings().AutoMode);
    EXPECT_EQ(zvtest::child<QPushButton>(w, "BtSaveW")->text(), QStringLiteral("Записать измерение"));
    EXPECT_TRUE(zvtest::child<QLabel>(w, "LbAx1")->isVisibleTo(w));
    for (QWidget *c : std::initializer_list<QWidget *>{
             zvtest::child<QLabel>(s, "lbLimit"), zvtest::child<QLineEdit>(s, "EditLimit"),
             zvtest::child<QLabel>(s, "LbDim"), zvtest::child<QGroupBox>(s, "GrBoxMax"),
             zvtest::child<QCheckBox>(s, "ChBIntegral"), zvtest::child<zv::RadioGroup>(s, "RGPointIntegral"),
             zvtest::child<QGroupBox>(s, "GrBoxKoff"), zvtest::child<QCheckBox>(s, "ChBKoff"),
             zvtest::child<QLineEdit>(s, "EditKoff"), zvtest::child<QLineEdit>(s, "Edit095"),
             zvtest::child<QLineEdit>(s, "Edit100"), zvtest::child<QLineEdit>(s, "Edit105"),
             zvtest::child<QLabel>(s, "LbPlatformWidth"), zvtest::child<QLineEdit>(s, "EditPlatformWidth"),
             zvtest::child<QCheckBox>(s, "ChBAutomatic")})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(SettingsPageTest, TypedNonIntegerIsRejectedByApply)
{
    TSettingsPage *s = page();
    settings().LimitWeight = 100;
    settings().PlatformScalesWidth = 600;
    // "12a" stops "Применить" with one error. Both LimitWeight and PlatformScalesWidth stay
    // unchanged, which shows that reading stops at the bad value.
    zvtest::child<QLineEdit>(s, "EditLimit")->setText(QStringLiteral("12a"));
    zvtest::child<QLineEdit>(s, "EditPlatformWidth")->setText(QStringLiteral("700"));
    zvtest::child<QPushButton>(s, "cxButton7")->click();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_EQ(settings().LimitWeight, 100);
    EXPECT_EQ(settings().PlatformScalesWidth, 600); // stopped at the bad value
    Messages::clear();
    zvtest::child<QLineEdit>(s, "EditLimitLoad")->setText(QStringLiteral("x"));
    // cxButton17 applies LimitLoad on its own: first it rejects "x", then it accepts "18000".
    zvtest::child<QPushButton>(s, "cxButton17")->click();
    EXPECT_EQ(Messages::shown().size(), 1);
    zvtest::child<QLineEdit>(s, "EditLimitLoad")->setText(QStringLiteral("18000"));
    zvtest::child<QPushButton>(s, "cxButton17")->click();
    EXPECT_EQ(settings().LimitLoad, 18000);
}

TEST_F(SettingsPageTest, IntegrationPoints)
{
    TSettingsPage *s = page();
    EXPECT_FALSE(zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->isEnabled());
    zvtest::child<QCheckBox>(s, "ChBIntegral")->click();
    EXPECT_TRUE(zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->isEnabled());
    // Items 0, 1 and 2 give 5, 7 and 9 points.
    const int points[] = {5, 7, 9};
    for (int item = 0; item < 3; ++item) {
        zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->item(item)->click();
        EXPECT_EQ(settings().NumberPointIntegral, points[item]);
    }
    zvtest::child<QCheckBox>(s, "ChBIntegral")->click();
    EXPECT_FALSE(zvtest::child<zv::RadioGroup>(s, "RGPointIntegral")->isEnabled());
}

TEST_F(SettingsPageTest, DecimalPointFromTheFile)
{
    const struct {
        const char *value;
        int item;
    } cases[] = {{"2", 1}, {"0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The file is written and the settings reset to defaults before start(), so the window
        // reads this case's value and nothing is left over from the previous case. "2" shows as
        // item 1 and "0" as item 0.
        writeIni(QStringLiteral("[Set DecimalPoint]\r\nDecimalPoint=%1\r\n").arg(QLatin1String(c.value)));
        zv::settings() = zv::defaultSettings();
        start();
        EXPECT_EQ(zvtest::child<zv::RadioGroup>(window->settingsPage(), "RGDecimalPoint")->itemIndex(), c.item);
        // Destroyed without saving, so the next case starts a fresh window from its own file.
        window->SkipSettingsSave = true;
        window.reset();
    }
}

TEST_F(SettingsPageTest, PortDefaultsAndApply)
{
    TSettingsPage *s = page();
    // Two port names, so that the default first port and index 1 both exist.
    s->setPortNames({"/dev/ttyS0", "/dev/ttyS1"});
    zvtest::child<QComboBox>(s, "CBBaudRate")->setCurrentIndex(0);
    zvtest::child<QComboBox>(s, "CBParity")->setCurrentIndex(2);
    // BtSetDefault resets the six lists to the first port, 19200, 8, Нет, 1 and Нет.
    zvtest::child<QPushButton>(s, "BtSetDefault")->click();
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBComPort")->currentText(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBBaudRate")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBDataBit")->currentText(), QStringLiteral("8"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBParity")->currentText(), QStringLiteral("Нет"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBStopBit")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBControlStream")->currentText(), QStringLiteral("Нет"));
    zvtest::child<QComboBox>(s, "CBComPort")->setCurrentIndex(1);
    zvtest::child<QComboBox>(s, "CBBaudRate")->setCurrentIndex(17);
    // Apply stores the port name and the list indices. The expected dataBitIndex 3 and
    // controlStreamIndex 2 are where the default "8" and "Нет" sit in their lists.
    zvtest::child<QPushButton>(s, "BtApply")->click();
    EXPECT_EQ(settings().indicatorPort.port, QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(settings().indicatorPort.comPortIndex, 1);
    EXPECT_EQ(settings().indicatorPort.baudRateIndex, 17);
    EXPECT_EQ(settings().indicatorPort.dataBitIndex, 3);
    EXPECT_EQ(settings().indicatorPort.controlStreamIndex, 2);
}

TEST_F(SettingsPageTest, RfidSwitchShowsTheRfidFieldOnTheWeighingPage)
{
    TSettingsPage *s = page();
    TWeighingPage *w = window->weighingPage();
    // The page's RFID box is mirrored on the weighing page: ChBRFID1 gets checked, the RFID box,
    // label and search button are shown, and LbRFIDdef is hidden. Unchecking reverses all of it.
    zvtest::child<QCheckBox>(s, "ChBRFID")->click();
    EXPECT_TRUE(zvtest::child<QGroupBox>(s, "GrBRFID")->isEnabled());
    EXPECT_TRUE(zvtest::child<QCheckBox>(w, "ChBRFID1")->isChecked());
    for (QWidget *c :
         std::initializer_list<QWidget *>{zvtest::child<QComboBox>(w, "CBRFID"), zvtest::child<QLabel>(w, "lbRFID"),
                                          zvtest::child<QToolButton>(w, "BtFindRFID")})
        EXPECT_TRUE(c->isVisibleTo(w)) << c->objectName().toStdString();
    EXPECT_FALSE(zvtest::child<QLabel>(w, "LbRFIDdef")->isVisibleTo(w));
    zvtest::child<QCheckBox>(s, "ChBRFID")->click();
    EXPECT_FALSE(zvtest::child<QGroupBox>(s, "GrBRFID")->isEnabled());
    EXPECT_FALSE(zvtest::child<QCheckBox>(w, "ChBRFID1")->isChecked());
    for (QWidget *c :
         std::initializer_list<QWidget *>{zvtest::child<QComboBox>(w, "CBRFID"), zvtest::child<QLabel>(w, "lbRFID"),
                                          zvtest::child<QToolButton>(w, "BtFindRFID")})
        EXPECT_FALSE(c->isVisibleTo(w)) << c->objectName().toStdString();
}

TEST_F(SettingsPageTest, PortListsHoldTheMachinesPorts)
{
    page();
    // Both port lists must hold exactly the machine's ports, with no fixed entry such as "Com1".
    const QStringList expected = zv::scale::IndicatorLink::availablePorts();
    for (QComboBox *c :
         {zvtest::child<QComboBox>(page(), "CBComPort"), zvtest::child<QComboBox>(page(), "CBRFComPort")}) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        EXPECT_EQ(items, expected);
        EXPECT_FALSE(items.contains(QStringLiteral("Com1")));
    }
}

// Every edit box, list and date box of the window is named for screen
// readers by its caption.
TEST_F(SettingsPageTest, InputControlsCarryTheirCaptions)
{
    start();
    QStringList unnamed;
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Only edit boxes, lists, date boxes and sliders are checked.
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w) && !qobject_cast<QDateEdit *>(w)
            && !qobject_cast<QSlider *>(w))
            continue;
        // The edit field inside a list or a date box belongs to it.
        if (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        // A name made only of spaces counts as missing.
        if (w->accessibleName().trimmed().isEmpty())
            unnamed << w->objectName();
    }
    // A failure lists the object names of the unnamed controls.
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    TSettingsPage *s = window->settingsPage();
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBBaudRate")->accessibleName(), QStringLiteral("Скорость (бит/сек)"));
    EXPECT_EQ(zvtest::child<QComboBox>(window->weighingPage(), "CBStateNum")->accessibleName(),
              QStringLiteral("Гос. номер ТС"));
    EXPECT_EQ(zvtest::child<QLineEdit>(window->weighingPage(), "EditWeight")->accessibleName(),
              QStringLiteral("Текущий вес"));
}

TEST_F(SettingsPageTest, TabOrderFollowsTheReadingOrder)
{
    TSettingsPage *s = page();
    QList<QWidget *> chain;
    QWidget *w = zvtest::child<QComboBox>(s, "CBComPort");
    // Walks nine Tab stops from CBComPort: the six port lists, then BtSetDefault, BtApply and
    // cxButton2.
    for (int i = 0; i < 9; ++i) {
        chain << w;
        w = w->nextInFocusChain();
        // Skip what the Tab key skips (labels) and the edit fields inside the lists.
        while (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QComboBox *>(w->parentWidget()))
            w = w->nextInFocusChain();
    }
    const QList<QWidget *> expected = {
        zvtest::child<QComboBox>(s, "CBComPort"),      zvtest::child<QComboBox>(s, "CBBaudRate"),
        zvtest::child<QComboBox>(s, "CBDataBit"),      zvtest::child<QComboBox>(s, "CBParity"),
        zvtest::child<QComboBox>(s, "CBStopBit"),      zvtest::child<QComboBox>(s, "CBControlStream"),
        zvtest::child<QPushButton>(s, "BtSetDefault"), zvtest::child<QPushButton>(s, "BtApply"),
        zvtest::child<QPushButton>(s, "cxButton2")};
    EXPECT_EQ(chain, expected);
}

TEST_F(SettingsPageTest, ApplyTakesTheItemsShownFromTheFile)
{
    // The file gives both the text and the index for the baud rate and the parity, and the text
    // for the port.
    writeIni(QStringLiteral("[Set ComPort W]\r\nPort=/dev/ttyUSB0\r\nComPortIndex=0\r\nBaudRate=9600\r\n"
                            "BaudRateIndex=6\r\nParity=Чет\r\nParityIndex=2\r\n"));
    TSettingsPage *s = page();
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBBaudRate")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBComPort")->currentText(), QStringLiteral("/dev/ttyUSB0"));
    // Apply must take the items the page shows from the file: baud rate index 6, parity index 2
    // and the port text.
    zvtest::child<QPushButton>(s, "BtApply")->click();
    EXPECT_EQ(settings().indicatorPort.baudRateIndex, 6);
    EXPECT_EQ(settings().indicatorPort.parityIndex, 2);
    EXPECT_EQ(settings().indicatorPort.port, QStringLiteral("/dev/ttyUSB0"));
}

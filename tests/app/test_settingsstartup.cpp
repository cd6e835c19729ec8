// The settings file through the program's start and close: values outside
// their lists, a file saved by a UTF-8 editor, a file far too large.
#include "support/gui.h"
#include "support/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/settingspage.h"
#include "base/inifile.h"
#include "base/settingsfile.h"
#include "journal/ui/weighingpage.h"

using zv::app::TSettingsPage;

using zv::Messages;

namespace {
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

TEST_F(MainFormTest, OutOfRangeValuesAreReportedAtStartAndTheDefaultsWrittenBack)
{
    writeIni(QStringLiteral("[Set ComPort W]\r\nBaudRate=19200\r\nBaudRateIndex=99\r\nParityIndex=-1\r\n"
                            "[Set Mode]\r\nMode=Динамический режим\r\nModeIndex=2147483647\r\n"
                            "[Set Interval Actual]\r\nIntervalActualTare=90\r\n"));
    start();
    ASSERT_EQ(Messages::shown().size(), 1) << Messages::shownTexts().join('\n').toStdString();
    const zv::ShownMessage m = Messages::shown().first();
    EXPECT_EQ(m.kind, zv::ShownMessage::Error);
    for (const char *key : {"BaudRateIndex", "ParityIndex", "ModeIndex"})
        EXPECT_TRUE(m.text.contains(QLatin1String(key))) << key;

    // The defaults are used and the preparation went on past them.
    EXPECT_EQ(zv::settings().indicatorPort.baudRateIndex, 8);
    EXPECT_EQ(zv::settings().indicatorPort.parityIndex, 0);
    EXPECT_EQ(zv::settings().modeIndex, 0);
    EXPECT_EQ(zv::settings().IntervalActualTare, 90);
    TSettingsPage *s = window->settingsPage();
    EXPECT_EQ(zvtest::child<QLineEdit>(s, "EditActualTare")->text(), QStringLiteral("90"));
    EXPECT_EQ(zvtest::child<QComboBox>(s, "CBMode")->currentIndex(), 0);
    closeWindow();

    zv::IniFile ini(iniPath());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")), QStringLiteral("Статический режим"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("BaudRateIndex")), QStringLiteral("8"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("ParityIndex")), QStringLiteral("0"));

    // The file is sound again.
    Messages::clear();
    start();
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
}

TEST_F(MainFormTest, Utf8SettingsFileStaysUtf8WithItsForeignLines)
{
    const QByteArray foreign = QStringLiteral("[Весовая]\nName=Müller 中文\n\n").toUtf8();
    writeBytes(iniPath(), foreign + QStringLiteral("[Set Mode]\nMode=Динамический режим\nModeIndex=1\n").toUtf8());
    start();
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zv::settings().modeIndex, 1);
    closeWindow();

    const QByteArray after = iniBytes();
    const QByteArray own = QStringLiteral("[Set Mode]\nMode=Динамический режим\nModeIndex=1\n").toUtf8();
    EXPECT_TRUE(after.startsWith(foreign + own)) << after.constData();
    EXPECT_TRUE(after.contains(QStringLiteral("[Set Limit]\nLimit=Пороговый вес\n").toUtf8())) << after.constData();
    EXPECT_FALSE(after.contains('\r'));
    EXPECT_EQ(QString::fromUtf8(after).toUtf8(), after); // still valid UTF-8
}

TEST_F(MainFormTest, OversizedSettingsFileIsRefusedAndLeftUntouched)
{
    QByteArray bytes = "[Set Mode]\r\nModeIndex=1\r\n";
    bytes += QByteArray(zv::IniFile::MaxFileSize, ';');
    writeBytes(iniPath(), bytes);
    zv::settings() = zv::SettingsValues{}; // as the process starts
    zv::settings().IntervalActualTare = 5;
    start();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_TRUE(Messages::shown().first().text.contains(QStringLiteral("belvor.ini")))
        << Messages::shown().first().text.toStdString();
    // Nothing of the file is used: the values of a first start, and the
    // preparation goes on to the page's fields.
    const zv::SettingsValues first = zv::defaultSettings();
    EXPECT_EQ(zv::settings().modeIndex, first.modeIndex);
    EXPECT_EQ(zv::settings().LimitLoad, first.LimitLoad);
    EXPECT_EQ(zv::settings().IntervalActualTare, first.IntervalActualTare);
    EXPECT_EQ(zv::settings().rfidPort.baudRateIndex, first.rfidPort.baudRateIndex);
    EXPECT_EQ(zvtest::child<QLineEdit>(window->settingsPage(), "EditLimitLoad")->text(),
              QString::number(first.LimitLoad));
    EXPECT_EQ(zvtest::child<QLineEdit>(window->settingsPage(), "EditActualTare")->text(),
              QString::number(first.IntervalActualTare));
    closeWindow();
    EXPECT_EQ(iniBytes(), bytes);
}

// A typed value that is refused is quoted shortened, and a NUL pasted into
// a number makes it a non-number.
TEST_F(MainFormTest, RefusedTypedValuesAreQuotedShortened)
{
    start();
    TSettingsPage *s = window->settingsPage();
    zv::settings().LimitLoad = 10000;
    Messages::clear();
    zvtest::child<QLineEdit>(s, "EditLimitLoad")->setText(QString(30000, QLatin1Char('9')) + QLatin1Char('x'));
    zvtest::child<QPushButton>(s, "cxButton17")->click();
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_LT(Messages::shown().first().text.size(), 200) << Messages::shown().first().text.left(300).toStdString();
    EXPECT_EQ(zv::settings().LimitLoad, 10000);

    Messages::clear();
    zvtest::child<QLineEdit>(s, "EditLimitLoad")->setText(QStringLiteral("18") + QChar(0) + QStringLiteral("000"));
    zvtest::child<QPushButton>(s, "cxButton17")->click();
    EXPECT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(zv::settings().LimitLoad, 10000);
}

// Automatic weighing stored in the file: after the start the axle count is
// the live one, as after the switch: the choice of axles is not asked for
// (choosing it would empty the live axle rows), and the top strip says so.
TEST_F(MainFormTest, AutomaticModeFromTheFileNeedsNoAxleChoice)
{
    writeIni(QStringLiteral("[Set Mode]\r\nMode=Динамический режим\r\nModeIndex=1\r\n"
                            "[Set Automatic]\r\nCheckAutomatic=1\r\n"));
    start();
    EXPECT_TRUE(Messages::shown().isEmpty()) << Messages::shownTexts().join('\n').toStdString();
    ASSERT_TRUE(zv::settings().AutoMode);
    window->action(QStringLiteral("Weighter"))->trigger();
    EXPECT_FALSE(zvtest::child<QWidget>(window->weighingPage(), "RGAxis")->isEnabled());
    EXPECT_TRUE(zvtest::child<QWidget>(window.get(), "LbAuto")->isVisibleTo(window.get()));
}

// zvtool demo-ini: the demo's settings file on the simulator's port.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "base/cp1251.h"
#include "base/inifile.h"

namespace {
// Runs the zvtool binary, whose path ZVTOOL_PATH gives at build time, with demo-ini followed by
// the arguments. Returns -1 if it has not finished within 30 seconds, and its exit code otherwise.
// When err is given, standard error is copied into it.
int runDemoIni(const QStringList &args, QByteArray *err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("demo-ini")} + args);
    if (!p.waitForFinished(30000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}
} // namespace

// The file is written in Windows-1251 with a leading comment, a dynamic mode and an unrelated
// interval key. The tool sets the weight port to the given device, switches the mode to static
// with index 0, and writes 0 for DecimalPoint and CheckAutomatic. The comment and
// IntervalActualTare stay as they were.
TEST(DemoIni, PointsTheIndicatorAtThePortAndKeepsOtherLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zv::toCp1251(QStringLiteral("; участок 3\r\n[Set Mode]\r\nMode=Динамический режим\r\nModeIndex=1\r\n"
                                            "[Set Interval Actual]\r\nIntervalActualTare=120\r\n")));
    }
    ASSERT_EQ(runDemoIni({path, QStringLiteral("/dev/pts/42")}), 0);
    zv::IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_TRUE(ini.text().startsWith(QStringLiteral("; участок 3\r\n")));
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("Port")), QStringLiteral("/dev/pts/42"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")), QStringLiteral("Статический режим"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set DecimalPoint"), QStringLiteral("DecimalPoint")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Automatic"), QStringLiteral("CheckAutomatic")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Interval Actual"), QStringLiteral("IntervalActualTare")),
              QStringLiteral("120"));
}

// LimitWeight holds "abc", which is not a number. The tool still exits with 0, names the bad value
// on standard error, and writes 100 in its place.
TEST(DemoIni, BrokenValueIsReplacedAndReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Set Limit]\r\nLimitWeight=abc\r\n");
    }
    QByteArray err;
    ASSERT_EQ(runDemoIni({path, QStringLiteral("/dev/pts/1")}, &err), 0);
    EXPECT_TRUE(err.contains("abc")) << err.constData();
    zv::IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("Set Limit"), QStringLiteral("LimitWeight")), QStringLiteral("100"));
}

// With a single argument instead of the file and the port, the tool exits with 2 and names the
// missing port argument.
TEST(DemoIni, WrongArgumentsGiveUsage)
{
    QByteArray err;
    EXPECT_EQ(runDemoIni({QStringLiteral("only-one")}, &err), 2);
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("не указан аргумент ПОРТ"))) << err.constData();
}

// Reading and writing belvor.ini through the applied values and the page texts.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <optional>

#include "base/inifile.h"
#include "base/messages.h"
#include "base/settingsfile.h"

using namespace zv;

namespace {

// Result of one read. applied starts from defaultSettings(), so every key the file lacks keeps its
// default value; page starts default-constructed.
struct Read {
    SettingsValues applied = defaultSettings();
    SettingsPageState page;
};

// Parses the text into an IniFile and reads it into a fresh Read, so an empty text plays a first
// start with no file. A SettingsError from readSettings passes straight through to the calling
// test.
Read readText(const QString &text)
{
    IniFile ini;
    ini.setText(text);
    Read r;
    readSettings(ini, r.applied, r.page);
    return r;
}

// Lists the file's entries in written order. A section line such as "[Set Mode]" is kept whole,
// and any other line is cut at its first '=', so "Limit=Пороговый вес" gives "Limit". Lines are
// split on CRLF with empty parts dropped, so a blank line adds nothing.
QStringList keysInOrder(const QString &text)
{
    QStringList keys;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        keys << (line.startsWith(QLatin1Char('[')) ? line : line.section(QLatin1Char('='), 0, 0));
    return keys;
}

} // namespace

TEST(SettingsFile, FirstStartWithoutFileUsesDefaults)
{
    const Read r = readText(QString());
    EXPECT_EQ(r.applied.modeIndex, 0);
    EXPECT_EQ(r.applied.LimitWeight, 100);
    EXPECT_EQ(r.applied.IntervalActualTare, 60);
    EXPECT_EQ(r.applied.PlatformScalesWidth, 600);
    EXPECT_EQ(r.applied.DecimalPoint, 0);
    EXPECT_EQ(r.applied.NumberPointIntegral, -1);
    EXPECT_TRUE(r.applied.AutoMode);
    // The baud rate is kept twice, as an index in the applied values and as a text on the page, so
    // both are checked.
    EXPECT_EQ(r.applied.indicatorPort.baudRateIndex, 8);
    EXPECT_EQ(r.page.indicator.baudRate, QStringLiteral("19200"));
    EXPECT_EQ(r.page.trackbarPosition, 5); // coefficient off
    // A factor of 1.0 matches trackbar position 5, the "1.00" entry of CoefficientTable.
    EXPECT_DOUBLE_EQ(r.applied.KoffFactor, 1.0);
    EXPECT_FALSE(r.page.checkRfid);
}

TEST(SettingsFile, FreshFileHasEveryKeyInTheTablesOrder)
{
    IniFile ini;
    SettingsPageState page;
    // RFID is switched on so that its port block is written; RfidPortKeysStayWhenRfidIsOff shows
    // that those keys are not added while it is off.
    page.checkRfid = true;
    writeSettings(ini, defaultSettings(), page);
    // The same twelve port keys follow the indicator section and the RFID section's CheckRFID
    // line.
    const QStringList port = {
        QStringLiteral("Port"),          QStringLiteral("ComPortIndex"),  QStringLiteral("BaudRate"),
        QStringLiteral("BaudRateIndex"), QStringLiteral("DataBit"),       QStringLiteral("DataBitIndex"),
        QStringLiteral("Parity"),        QStringLiteral("ParityIndex"),   QStringLiteral("StopBit"),
        QStringLiteral("StopBitIndex"),  QStringLiteral("ControlStream"), QStringLiteral("ControlStreamIndex")};
    QStringList expected;
    expected << QStringLiteral("[Set ComPort W]") << port << QStringLiteral("[Set Mode]") << QStringLiteral("Mode")
             << QStringLiteral("ModeIndex") << QStringLiteral("[Set Limit]") << QStringLiteral("Limit")
             << QStringLiteral("LimitWeight") << QStringLiteral("[Set LimitLoad]") << QStringLiteral("LimitLoad")
             << QStringLiteral("[Set DecimalPoint]") << QStringLiteral("DecimalPoint") << QStringLiteral("[Set 1C]")
             << QStringLiteral("Path1C") << QStringLiteral("[Set Interval Actual]")
             << QStringLiteral("IntervalActualTare") << QStringLiteral("[Set DayView]")
             << QStringLiteral("NumberDayView") << QStringLiteral("[Set PlatformScalesWidth]")
             << QStringLiteral("PlatformScalesWidth") << QStringLiteral("[Set Integral]")
             << QStringLiteral("CheckIntegral") << QStringLiteral("NumberPointIntegral")
             << QStringLiteral("[Set Automatic]") << QStringLiteral("CheckAutomatic")
             << QStringLiteral("[Set Coefficient]") << QStringLiteral("CheckCoefficient")
             << QStringLiteral("Coefficient") << QStringLiteral("[Set ComPort RFID]") << QStringLiteral("CheckRFID")
             << port << QStringLiteral("[Set Instrument]") << QStringLiteral("Max") << QStringLiteral("Min")
             << QStringLiteral("e") << QStringLiteral("StableBy") << QStringLiteral("StableMs")
             << QStringLiteral("StableWaitMs") << QStringLiteral("AutoEndEmptyMs");
    // The whole order is compared, not just the presence of keys, so moving or dropping a key in
    // the writer fails here.
    EXPECT_EQ(keysInOrder(ini.text()), expected);
    // Each entry ends in CRLF, and Limit holds a text rather than a number.
    EXPECT_TRUE(ini.text().contains(QStringLiteral("Limit=Пороговый вес\r\n")));
}

TEST(SettingsFile, WrittenFileReadsBackToTheSamePageState)
{
    // Every field here differs from its default, so each one must survive the write and the read
    // to pass.
    SettingsValues a = defaultSettings();
    a.modeIndex = 1;
    a.NumberPointIntegral = 7;
    a.Coefficient = 8;
    a.DecimalPoint = 2;
    a.IntervalActualTare = 120;
    // A backslash path with Cyrillic letters must come back unaltered.
    a.Path1C = QStringLiteral("C:\\Обмен\\1С");
    a.indicatorPort.comPortIndex = 3;
    a.indicatorPort.baudRateIndex = 17;
    a.rfidPort.parityIndex = 2;
    SettingsPageState page;
    page.indicator.port = QStringLiteral("/dev/ttyUSB0");
    page.indicator.baudRate = QStringLiteral("921600");
    page.rfid.port = QStringLiteral("/dev/ttyS1");
    page.rfid.parity = QStringLiteral("Чет");
    page.mode = QStringLiteral("Динамический режим");
    page.modeItem = 1;
    page.limitWeight = QStringLiteral("250");
    page.limitLoad = QStringLiteral("18000");
    page.platformWidth = QStringLiteral("750");
    page.checkIntegral = true;
    page.pointIntegralItem = 1;
    page.checkAutomatic = false;
    page.checkCoefficient = true;
    page.trackbarPosition = 8;
    page.checkRfid = true;

    IniFile ini;
    writeSettings(ini, a, page);
    // Reading through readText also proves that the written text reads without a SettingsError.
    const Read r = readText(ini.text());

    EXPECT_EQ(r.page.mode, page.mode);
    EXPECT_EQ(r.page.modeItem, 1);
    EXPECT_EQ(r.page.checkIntegral, true);
    EXPECT_EQ(r.page.pointIntegralItem, 1);
    EXPECT_EQ(r.page.checkAutomatic, false);
    EXPECT_EQ(r.page.checkCoefficient, true);
    EXPECT_EQ(r.page.trackbarPosition, 8);
    EXPECT_EQ(r.page.checkRfid, true);
    EXPECT_EQ(r.page.limitWeight, QStringLiteral("250"));
    EXPECT_EQ(r.page.limitLoad, QStringLiteral("18000"));
    EXPECT_EQ(r.page.platformWidth, QStringLiteral("750"));
    EXPECT_EQ(r.page.indicator.port, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(r.page.indicator.baudRate, QStringLiteral("921600"));
    EXPECT_EQ(r.page.rfid.port, QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(r.page.rfid.parity, QStringLiteral("Чет"));

    EXPECT_EQ(r.applied.modeIndex, 1);
    EXPECT_EQ(r.applied.NumberPointIntegral, 7);
    EXPECT_EQ(r.applied.Coefficient, 8);
    // Trackbar position 8 with the coefficient checked gives the "1.03" entry of the table.
    EXPECT_DOUBLE_EQ(r.applied.KoffFactor, 1.03);
    EXPECT_FALSE(r.applied.AutoMode);
    EXPECT_EQ(r.applied.DecimalPoint, 2);
    EXPECT_EQ(r.applied.IntervalActualTare, 120);
    EXPECT_EQ(r.applied.Path1C, a.Path1C);
    // 250, 18000 and 750 come from the page texts, not from a, which kept its defaults; the limits
    // and the width are written from what the page shows.
    EXPECT_EQ(r.applied.LimitWeight, 250);
    EXPECT_EQ(r.applied.LimitLoad, 18000);
    EXPECT_EQ(r.applied.PlatformScalesWidth, 750);
    EXPECT_EQ(r.applied.indicatorPort.port, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(r.applied.indicatorPort.comPortIndex, 3);
    // Baud index 17 and page text "921600" are written and read apart; neither is derived from the
    // other.
    EXPECT_EQ(r.applied.indicatorPort.baudRateIndex, 17);
    EXPECT_EQ(r.applied.rfidPort.parityIndex, 2);
}

// Switched-off features must not carry stale applied values into the file.
TEST(SettingsFile, SwitchedOffFeaturesWriteTheirNeutralValues)
{
    SettingsValues a = defaultSettings();
    a.NumberPointIntegral = 9; // applied earlier, integration now off
    a.Coefficient = 9;         // applied earlier, coefficient now off
    SettingsPageState page;
    page.checkIntegral = false;
    page.checkCoefficient = false;
    IniFile ini;
    writeSettings(ini, a, page);
    // -1 is written because integration is off, although a still holds 9.
    EXPECT_EQ(ini.readString(QStringLiteral("Set Integral"), QStringLiteral("NumberPointIntegral")),
              QStringLiteral("-1"));
    // 5 is the trackbar position whose factor is 1.00.
    EXPECT_EQ(ini.readString(QStringLiteral("Set Coefficient"), QStringLiteral("Coefficient")), QStringLiteral("5"));
}

TEST(SettingsFile, RfidPortKeysStayWhenRfidIsOff)
{
    IniFile ini;
    // The file has RFID on with port COM7, while the page has RFID off with COM1.
    ini.setText(QStringLiteral("[Set ComPort RFID]\r\nCheckRFID=1\r\nPort=COM7\r\nBaudRateIndex=6\r\n"));
    SettingsPageState page;
    page.checkRfid = false;
    page.rfid.port = QStringLiteral("COM1");
    writeSettings(ini, defaultSettings(), page);
    // Only the switch is rewritten. The port keys stay as the file had them, and keys it lacked,
    // such as StopBit, are not added.
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort RFID"), QStringLiteral("CheckRFID")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort RFID"), QStringLiteral("Port")), QStringLiteral("COM7"));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Set ComPort RFID"), QStringLiteral("StopBit")));
}

TEST(SettingsFile, RfidPortKeysAreNotReadWhenRfidIsOff)
{
    // BaudRateIndex=x is not an integer and would throw SettingsError if read. The read returns
    // normally because the RFID port keys are skipped while CheckRFID is 0.
    const Read r = readText(QStringLiteral("[Set ComPort RFID]\r\nCheckRFID=0\r\nPort=COM7\r\nBaudRateIndex=x\r\n"));
    EXPECT_FALSE(r.page.checkRfid);
    EXPECT_NE(r.page.rfid.port, QStringLiteral("COM7"));
}

TEST(SettingsFile, SwitchesAndSpecialKeys)
{
    struct Case {
        const char *file;
        bool autoMode;
        int trackbar;
        double koff;
        int pointItem;
    } cases[] = {
        // CheckAutomatic missing: automatic weighing on.
        {"[Set Mode]\r\nModeIndex=1\r\n", true, 5, 1.0, -1},
        {"[Set Automatic]\r\nCheckAutomatic=0\r\n", false, 5, 1.0, -1},
        // Any value other than 0 is true.
        {"[Set Automatic]\r\nCheckAutomatic=7\r\n", true, 5, 1.0, -1},
        {"[Set Coefficient]\r\nCheckCoefficient=1\r\nCoefficient=6\r\n", true, 6, 1.01, -1},
        // Out-of-range coefficient moves nothing.
        {"[Set Coefficient]\r\nCheckCoefficient=1\r\nCoefficient=11\r\n", true, 2, 1.0, -1},
        {"[Set Coefficient]\r\nCheckCoefficient=0\r\nCoefficient=9\r\n", true, 5, 1.0, -1},
        {"[Set Integral]\r\nCheckIntegral=1\r\nNumberPointIntegral=9\r\n", true, 5, 1.0, 2},
        // -1 with integration on leaves the selection unchanged.
        {"[Set Integral]\r\nCheckIntegral=1\r\nNumberPointIntegral=-1\r\n", true, 5, 1.0, -1},
    };
    // SCOPED_TRACE prints the file text with any failure, so the failing one of the eight cases
    // can be found. The applied AutoMode and the page checkbox must agree in every case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Read r = readText(QString::fromUtf8(c.file));
        EXPECT_EQ(r.applied.AutoMode, c.autoMode);
        EXPECT_EQ(r.page.checkAutomatic, c.autoMode);
        EXPECT_EQ(r.page.trackbarPosition, c.trackbar);
        EXPECT_DOUBLE_EQ(r.applied.KoffFactor, c.koff);
        EXPECT_EQ(r.page.pointIntegralItem, c.pointItem);
    }
}

// A box left unchecked takes its processing out of the measurement, as
// "Применить" does, whatever value the file keeps beside it: the workstation
// and zvtool replay apply the file alike.
TEST(SettingsFile, UncheckedProcessingIsOffWhateverValueTheFileKeeps)
{
    // Both values would be in range, yet with their boxes unchecked the applied results come out
    // neutral.
    const Read r = readText(QStringLiteral("[Set Integral]\r\nCheckIntegral=0\r\nNumberPointIntegral=7\r\n"
                                           "[Set Coefficient]\r\nCheckCoefficient=0\r\nCoefficient=9\r\n"));
    EXPECT_EQ(r.applied.NumberPointIntegral, -1);
    EXPECT_DOUBLE_EQ(r.applied.KoffFactor, 1.0);
    // The counter case: with the box checked, the same 7 is applied, so the -1 above comes from
    // the box and not from the value.
    const Read on = readText(QStringLiteral("[Set Integral]\r\nCheckIntegral=1\r\nNumberPointIntegral=7\r\n"));
    EXPECT_EQ(on.applied.NumberPointIntegral, 7);
}

TEST(SettingsFile, NonIntegerValueStopsReadingAtThatValue)
{
    IniFile ini;
    // "1O0" holds a letter O, so it is not an integer. ModeIndex comes before it and DecimalPoint
    // after it.
    ini.setText(QStringLiteral("[Set Mode]\r\nModeIndex=1\r\n[Set Limit]\r\nLimitWeight=1O0\r\n"
                               "[Set DecimalPoint]\r\nDecimalPoint=2\r\n"));
    SettingsValues a = defaultSettings();
    SettingsPageState page;
    // try/catch is used rather than EXPECT_THROW so that the message can be inspected; FAIL marks
    // a read that returned normally.
    try {
        readSettings(ini, a, page);
        FAIL() << "no error";
    } catch (const SettingsError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("1O0"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("LimitWeight"))) << e.what();
    }
    // Keys are read in file order, and the throw leaves the result partly filled: keys before the
    // bad one are applied, later ones keep their defaults.
    EXPECT_EQ(a.modeIndex, 1);    // read before the bad value
    EXPECT_EQ(a.DecimalPoint, 0); // after it: not read
}

TEST(SettingsFile, TypedNonNumberIsNotWrittenOverTheAppliedValue)
{
    SettingsValues a = defaultSettings();
    a.LimitWeight = 300;
    SettingsPageState page;
    // The typed "3OO" is not a number and the load text is empty, so writeSettings falls back to
    // the applied 300 and the applied LimitLoad instead of writing the typed texts.
    page.limitWeight = QStringLiteral("3OO");
    page.limitLoad = QStringLiteral("");
    IniFile ini;
    writeSettings(ini, a, page);
    EXPECT_EQ(ini.readString(QStringLiteral("Set Limit"), QStringLiteral("LimitWeight")), QStringLiteral("300"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set LimitLoad"), QStringLiteral("LimitLoad")),
              QString::number(a.LimitLoad));
}

TEST(SettingsFile, CoefficientTable)
{
    const char *texts[] = {"0.95", "0.96", "0.97", "0.98", "0.99", "1.00", "1.01", "1.02", "1.03", "1.04", "1.05"};
    // Positions 0 to 10 step by 0.01 from 0.95, with 5 giving 1.00. The factor must equal the
    // parsed text, for example position 8 gives "1.03" and 1.03.
    for (int p = 0; p <= 10; ++p) {
        EXPECT_EQ(koffText(p), QLatin1String(texts[p])) << p;
        EXPECT_DOUBLE_EQ(koffFactorFor(p), QString::fromLatin1(texts[p]).toDouble()) << p;
    }
}

TEST(SettingsFile, ControlLimChecksTheThresholdText)
{
    // A bad threshold makes ControlLim return false and say exactly one message. An empty text
    // gets its own message, while a leading space, a minus sign or a decimal point get the
    // digits-only one. "0" passes.
    struct Case {
        const char *text;
        const char *message; // nullptr: passes
    } cases[] = {
        {"100", nullptr},
        {"0", nullptr},
        {"", "Введите минимальный вес"},
        {" 100", "Минимальный вес должен состоять только из цифр"},
        {"-5", "Минимальный вес должен состоять только из цифр"},
        {"1.5", "Минимальный вес должен состоять только из цифр"},
    };
    for (const auto &c : cases) {
        // The record builds up across calls, so it is cleared per case; otherwise shownTexts()
        // would also hold the earlier cases' messages.
        Messages::clear();
        const bool ok = ControlLim(QString::fromUtf8(c.text));
        EXPECT_EQ(ok, c.message == nullptr) << c.text;
        if (c.message)
            EXPECT_EQ(Messages::shownTexts(), QStringList{QString::fromUtf8(c.message)}) << c.text;
        else
            EXPECT_TRUE(Messages::shownTexts().isEmpty()) << c.text;
    }
}

// An integer is the whole value: a NUL or any other character inside it
// makes it a non-integer, reported with the key like any other.
TEST(SettingsFile, IntegerIsTheWholeValue)
{
    // Spaces around the number and a leading '+' are accepted. 2147483647 is the largest int, and
    // 2147483648, one past it, is refused rather than wrapped. The literal "1\0" "00" is split so
    // the NUL escape is not read together with the zeros as one octal escape, and length 4 keeps
    // the NUL.
    const struct {
        QString text;
        std::optional<int> value;
    } cases[] = {
        {QStringLiteral("100"), 100},
        {QStringLiteral("  -1 "), -1},
        {QStringLiteral("+7"), 7},
        {QStringLiteral("2147483647"), 2147483647},
        {QString::fromUtf8("1\0"
                           "00",
                           4),
         std::nullopt},
        {QString::fromUtf8("100\0", 4), std::nullopt},
        {QStringLiteral("1 00"), std::nullopt},
        {QStringLiteral("2147483648"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("１２"), std::nullopt}, // full-width digits
    };
    for (const auto &c : cases) {
        // The trace shows the UTF-8 bytes in hex because a case may hold a NUL or characters that
        // print poorly.
        SCOPED_TRACE(c.text.toUtf8().toHex().constData());
        EXPECT_EQ(toInteger(c.text), c.value);
    }

    IniFile ini;
    // The same inner NUL, this time in a file value, must throw and name the key.
    ini.setText(QStringLiteral("[Set Limit]\r\nLimitWeight=1") + QChar(0) + QStringLiteral("00\r\n"));
    SettingsValues a = defaultSettings();
    SettingsPageState page;
    try {
        readSettings(ini, a, page);
        FAIL() << "no error";
    } catch (const SettingsError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("LimitWeight"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("1\u240000"))) << e.what(); // the NUL shown visibly
    }
    // The bad value is not applied, so LimitWeight keeps its default of 100.
    EXPECT_EQ(a.LimitWeight, 100);
}

// A value outside its key's range is reported at start-up naming the key,
// the default is used for it, the rest is read, and the value written back
// is the default, never an empty text.
TEST(SettingsFile, OutOfRangeValuesAreReportedAndGiveTheDefault)
{
    // def supplies the expected value for every key after a refused value.
    const SettingsValues def = defaultSettings();
    const struct {
        const char *section;
        const char *key;
        // Picks the applied field that the key feeds, so that one loop can compare any key against
        // def.
        std::function<int(const SettingsValues &)> applied;
    } keys[] = {
        {"Set ComPort W", "ComPortIndex", [](const SettingsValues &v) { return v.indicatorPort.comPortIndex; }},
        {"Set ComPort W", "BaudRateIndex", [](const SettingsValues &v) { return v.indicatorPort.baudRateIndex; }},
        {"Set ComPort W", "DataBitIndex", [](const SettingsValues &v) { return v.indicatorPort.dataBitIndex; }},
        {"Set ComPort W", "ParityIndex", [](const SettingsValues &v) { return v.indicatorPort.parityIndex; }},
        {"Set ComPort W", "StopBitIndex", [](const SettingsValues &v) { return v.indicatorPort.stopBitIndex; }},
        {"Set ComPort W", "ControlStreamIndex",
         [](const SettingsValues &v) { return v.indicatorPort.controlStreamIndex; }},
        {"Set ComPort RFID", "BaudRateIndex", [](const SettingsValues &v) { return v.rfidPort.baudRateIndex; }},
        {"Set ComPort RFID", "ComPortIndex", [](const SettingsValues &v) { return v.rfidPort.comPortIndex; }},
        {"Set Mode", "ModeIndex", [](const SettingsValues &v) { return v.modeIndex; }},
        {"Set DecimalPoint", "DecimalPoint", [](const SettingsValues &v) { return v.DecimalPoint; }},
        {"Set Integral", "NumberPointIntegral", [](const SettingsValues &v) { return v.NumberPointIntegral; }},
        {"Set Coefficient", "Coefficient", [](const SettingsValues &v) { return v.Coefficient; }},
        {"Set Instrument", "e", [](const SettingsValues &v) { return v.instrument.intervalKg; }},
        {"Set Instrument", "StableBy", [](const SettingsValues &v) { return v.instrument.stableBy; }},
    };
    for (const auto &k : keys) {
        // Each key gets -1, 99, both int limits and 1. For example, ModeIndex=99 must give one
        // Error naming "ModeIndex", [Set Mode] and "99", leave modeIndex at def's value, and write
        // 0 back.
        for (const char *bad : {"-1", "99", "2147483647", "-2147483648", "1"}) {
            const QString section = QString::fromLatin1(k.section), key = QString::fromLatin1(k.key);
            // 1 is out of range only for the two keys whose values are not a list's items
            const bool outOfRange = QByteArray(bad) != "1" || key == QLatin1String("DecimalPoint")
                                    || key == QLatin1String("NumberPointIntegral");
            // -1 is "integration off".
            if (key == QLatin1String("NumberPointIntegral") && QByteArray(bad) == "-1")
                continue;
            SCOPED_TRACE(QStringLiteral("%1/%2=%3").arg(section, key, QLatin1String(bad)).toStdString());
            Messages::clear();
            IniFile ini;
            // The RFID port is read only when switched on, the coefficient used only when checked.
            QString text = QStringLiteral("[%1]\r\n%2=%3\r\n").arg(section, key, QLatin1String(bad));
            if (section == QLatin1String("Set ComPort RFID"))
                text += QStringLiteral("CheckRFID=1\r\n");
            if (section == QLatin1String("Set Coefficient"))
                text += QStringLiteral("CheckCoefficient=1\r\n");
            // IntervalActualTare=90 comes after the bad value, so reading 90 proves the read went
            // on past it.
            ini.setText(text + QStringLiteral("[Set Interval Actual]\r\nIntervalActualTare=90\r\n"));
            Read r;
            // With four ports, index 1 is an item of the list, while -1, 99 and the int limits are
            // not.
            r.page.portCount = 4;                 // the machine's serial ports
            readSettings(ini, r.applied, r.page); // no exception: the rest is read
            EXPECT_EQ(r.applied.IntervalActualTare, 90);
            if (!outOfRange) {
                EXPECT_TRUE(Messages::shown().isEmpty());
                continue;
            }
            // ASSERT ends this case before first() could be called on an empty record.
            ASSERT_EQ(Messages::shown().size(), 1);
            const ShownMessage m = Messages::shown().first();
            EXPECT_EQ(m.kind, ShownMessage::Error);
            EXPECT_TRUE(m.text.contains(QStringLiteral("\"%1\"").arg(key))) << m.text.toStdString();
            EXPECT_TRUE(m.text.contains(QStringLiteral("[%1]").arg(section))) << m.text.toStdString();
            EXPECT_TRUE(m.text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(bad)))) << m.text.toStdString();
            EXPECT_EQ(k.applied(r.applied), k.applied(def));

            // Written back: the default, and the mode's text is never empty.
            writeSettings(ini, r.applied, r.page);
            // The same ini is rewritten, so this reads what replaced the bad value: the default as
            // a number, never an empty text.
            EXPECT_EQ(ini.readString(section, key), QString::number(k.applied(def)));
            EXPECT_FALSE(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")).isEmpty());
        }
    }
}

// The declared instrument: read as written, kept when the file is written
// back, and a range the scale cannot have gives the defaults with a message.
TEST(SettingsFile, TheDeclaredInstrument)
{
    Messages::clear();
    // StableWaitMs=0 must be read as 0, not taken as missing, and must survive the write.
    Read r = readText(QStringLiteral("[Set Instrument]\r\nMax=60000\r\nMin=400\r\ne=20\r\nStableBy=2\r\n"
                                     "StableMs=1500\r\nStableWaitMs=0\r\nAutoEndEmptyMs=4000\r\n"));
    EXPECT_TRUE(Messages::shown().isEmpty());
    const InstrumentValues &in = r.applied.instrument;
    EXPECT_EQ(in.maxKg, 60000);
    EXPECT_EQ(in.minKg, 400);
    EXPECT_EQ(in.intervalKg, 20);
    EXPECT_EQ(in.stableBy, 2);
    EXPECT_EQ(in.stableMs, 1500);
    EXPECT_EQ(in.stableWaitMs, 0);
    EXPECT_EQ(in.autoEndEmptyMs, 4000);
    // The write goes into a fresh IniFile, so the read back sees only what writeSettings produced.
    IniFile written;
    writeSettings(written, r.applied, r.page);
    Read back;
    readSettings(written, back.applied, back.page);
    EXPECT_EQ(back.applied.instrument.maxKg, 60000);
    EXPECT_EQ(back.applied.instrument.intervalKg, 20);
    EXPECT_EQ(back.applied.instrument.stableWaitMs, 0);

    // Without the section: the defaults.
    EXPECT_EQ(readText(QString()).applied.instrument.maxKg, InstrumentValues{}.maxKg);

    // Max equal to Min and Max below Min each give back both default bounds and one message naming
    // [Set Instrument].
    for (const char *range : {"Max=200\r\nMin=200", "Max=100\r\nMin=5000"}) {
        SCOPED_TRACE(range);
        Messages::clear();
        const Read bad = readText(QStringLiteral("[Set Instrument]\r\n") + QLatin1String(range));
        EXPECT_EQ(bad.applied.instrument.maxKg, InstrumentValues{}.maxKg);
        EXPECT_EQ(bad.applied.instrument.minKg, InstrumentValues{}.minKg);
        ASSERT_EQ(Messages::shown().size(), 1);
        EXPECT_TRUE(Messages::shown().first().text.contains(QStringLiteral("[Set Instrument]")));
    }
}

TEST(SettingsFile, SeveralOutOfRangeValuesGiveOneMessage)
{
    Messages::clear();
    IniFile ini;
    // BaudRateIndex=18 lies one past the 17 accepted in the round trip; ParityIndex=5 and
    // ModeIndex=2 are out of range too, and LimitWeight=x is not an integer.
    ini.setText(QStringLiteral("[Set ComPort W]\r\nBaudRateIndex=18\r\nParityIndex=5\r\n"
                               "[Set Mode]\r\nModeIndex=2\r\n[Set Limit]\r\nLimitWeight=x\r\n"));
    SettingsValues a = defaultSettings();
    SettingsPageState page;
    // The non-integer after them still stops the reading; the values out of
    // range found before it are reported first.
    EXPECT_THROW(readSettings(ini, a, page), SettingsError);
    ASSERT_EQ(Messages::shown().size(), 1);
    const QString text = Messages::shown().first().text;
    for (const char *key : {"BaudRateIndex", "ParityIndex", "ModeIndex"})
        EXPECT_TRUE(text.contains(QLatin1String(key))) << key;
    // Two line breaks inside one message: the three keys share a single box rather than getting
    // three.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
    // The refused fields keep their defaults (baud index 8, parity 0, mode 0), and the page's mode
    // item follows as 0.
    EXPECT_EQ(a.indicatorPort.baudRateIndex, 8);
    EXPECT_EQ(a.indicatorPort.parityIndex, 0);
    EXPECT_EQ(a.modeIndex, 0);
    EXPECT_EQ(page.modeItem, 0);
}

// The port index is an item of the machine's port list; while that list is
// not known, any index up to 255 passes. The default item always passes.
TEST(SettingsFile, PortIndexRangeFollowsTheMachinesPorts)
{
    const struct {
        int portCount;
        const char *file;
        bool reported;
    } cases[] = {
        {4, "[Set ComPort W]\r\nComPortIndex=3\r\n", false},
        {4, "[Set ComPort W]\r\nComPortIndex=4\r\n", true},
        {0, "[Set ComPort W]\r\nComPortIndex=0\r\n", false},
        {0, "[Set ComPort W]\r\nComPortIndex=1\r\n", true},
        {1, "[Set ComPort RFID]\r\nCheckRFID=1\r\nComPortIndex=1\r\n", false},
        {-1, "[Set ComPort W]\r\nComPortIndex=255\r\n", false},
        {-1, "[Set ComPort W]\r\nComPortIndex=256\r\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.portCount << " " << c.file);
        Messages::clear();
        IniFile ini;
        ini.setText(QString::fromUtf8(c.file));
        Read r;
        // Set before reading, because the index check uses it.
        r.page.portCount = c.portCount;
        readSettings(ini, r.applied, r.page);
        EXPECT_EQ(Messages::shown().size(), c.reported ? 1 : 0);
    }
}

// An index applied from an empty list (-1) or a mode without a text is not
// written as such: the next start would refuse it.
TEST(SettingsFile, IndexesOutsideTheListsAreNotWritten)
{
    SettingsValues a = defaultSettings();
    // An index of -1 as from an empty list, a stop bit index of 3 past its list, mode -1 and an
    // empty mode text all reach the writer.
    a.indicatorPort.comPortIndex = -1;
    a.indicatorPort.stopBitIndex = 3;
    a.modeIndex = -1;
    SettingsPageState page;
    page.mode.clear();
    IniFile ini;
    writeSettings(ini, a, page);
    // Each bad index is written as 0, the first item, so the next start reads it without a
    // message.
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("ComPortIndex")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set ComPort W"), QStringLiteral("StopBitIndex")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")), QStringLiteral("0"));
    // The empty mode text is replaced by the text of the written mode 0.
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")), QStringLiteral("Статический режим"));

    // With mode 1 and again no text, the written text follows the index, not the page.
    page.mode.clear();
    a.modeIndex = 1;
    writeSettings(ini, a, page);
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")), QStringLiteral("Динамический режим"));
}

// A value read from the file is quoted shortened in the message.
TEST(SettingsFile, LongValueIsQuotedShortened)
{
    IniFile ini;
    // The value is 100000 sevens plus an 'x', 100001 characters in all, and not an integer.
    ini.setText(QStringLiteral("[Set Limit]\r\nLimitWeight=") + QString(100000, QLatin1Char('7'))
                + QStringLiteral("x\r\n"));
    SettingsValues a = defaultSettings();
    SettingsPageState page;
    try {
        readSettings(ini, a, page);
        FAIL() << "no error";
    } catch (const SettingsError &e) {
        // The message stays under 300 characters, far shorter than the value. It holds 100001, the
        // value's length, which a run of sevens could not contain, so the length is stated instead
        // of the full text.
        EXPECT_LT(e.message().size(), 300);
        EXPECT_TRUE(e.message().contains(QStringLiteral("LimitWeight")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("100001")));
    }
}

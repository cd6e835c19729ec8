/*
 * Reads belvor.ini into the applied settings and the settings page's texts, and writes both back.
 * readSettings drives readSettingsChecked, which walks the sections in page order through readInt,
 * readText and readPort. A value that is not an integer throws SettingsError at once. Values
 * outside a Range are collected into one list and reported in a single message, even when a later
 * SettingsError stops the reading. writeSettings replaces any index outside its Range, or any box
 * text that is not a number, with a default or applied value so that the next start can read the
 * file again.
 */
#include "base/settingsfile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "base/inifile.h"
#include "base/messages.h"

namespace zv {
namespace {

const QString SecPortW = QStringLiteral("Set ComPort W");
const QString SecMode = QStringLiteral("Set Mode");
const QString SecLimit = QStringLiteral("Set Limit");
const QString SecLimitLoad = QStringLiteral("Set LimitLoad");
const QString SecDecimal = QStringLiteral("Set DecimalPoint");
const QString Sec1C = QStringLiteral("Set 1C");
const QString SecInterval = QStringLiteral("Set Interval Actual");
const QString SecDayView = QStringLiteral("Set DayView");
const QString SecPlatform = QStringLiteral("Set PlatformScalesWidth");
const QString SecIntegral = QStringLiteral("Set Integral");
const QString SecAutomatic = QStringLiteral("Set Automatic");
const QString SecCoefficient = QStringLiteral("Set Coefficient");
const QString SecPortRfid = QStringLiteral("Set ComPort RFID");
const QString SecBackup = QStringLiteral("Set Backup");
const QString SecInstrument = QStringLiteral("Set Instrument");

// The multi-argument arg fills %1 to %4 in order: the value's excerpt, the key, the section, then
// the file name.
QString whereText(const QString &text, const QString &section, const QString &key)
{
    return QStringLiteral("Значение \"%1\" ключа \"%2\" раздела [%3] файла %4")
        .arg(quotedExcerpt(text), key, section, SettingsFileName);
}

// A missing key gives def. A present value must pass toInteger, so a text such as "12abc" throws
// instead of falling back to the default.
int readInt(const IniFile &ini, const QString &section, const QString &key, int def)
{
    const auto text = ini.value(section, key);
    if (!text)
        return def;
    if (auto v = toInteger(*text))
        return *v;
    throw SettingsError(whereText(*text, section, key) + QStringLiteral(" не является целым числом"));
}

// Allowed values of a key that picks an item of a list on the settings page.
struct Range {
    // With `only` empty the allowed values are the closed interval min..max. Otherwise min and max
    // are ignored: DecimalPointRange accepts 0 and 2 but refuses 1.
    int min = 0;
    int max = 0;
    QList<int> only = {}; // when given: exactly these values

    bool contains(int v) const { return only.isEmpty() ? v >= min && v <= max : only.contains(v); }
    // The form shown in messages: "от 0 до 255" for an interval, "-1, 5, 7, 9" for a list.
    QString text() const
    {
        if (only.isEmpty())
            return QStringLiteral("от %1 до %2").arg(min).arg(max);
        QStringList values;
        for (int v : only)
            values << QString::number(v);
        return values.join(QStringLiteral(", "));
    }
};

// Serial port lists: port (a machine has at most 256), baud rate, data bits,
// parity, stop bits, flow control.
const Range ComPortRange{0, 255};
// These bounds are item indexes of the page's lists, not baud rates or bit counts; the defaults'
// index 8 stands for 19200 and index 6 for 9600.
const Range BaudRateRange{0, 17};
const Range DataBitRange{0, 3};
const Range ParityRange{0, 4};
const Range StopBitRange{0, 2};
const Range ControlStreamRange{0, 2};
const Range ModeRange{0, 1};
const QString ModeTexts[] = {QStringLiteral("Статический режим"), QStringLiteral("Динамический режим")};
const Range DecimalPointRange{0, 0, {0, 2}};
// -1 means integration is off; 5, 7 and 9 are the numbers of points.
const Range PointIntegralRange{0, 0, {-1, 5, 7, 9}};
// Trackbar positions, giving factors from 0.95 to 1.05 through koffFactorFor.
const Range CoefficientRange{0, 10};

// Values outside their key's range found while reading; reported together.
using RangeProblems = QStringList;

// An integer that must lie in its range. A value outside it is noted for
// the report and gives the default (*outOfRange tells the caller).
int readInt(const IniFile &ini, const QString &section, const QString &key, int def, const Range &range,
            RangeProblems &problems, bool *outOfRange = nullptr)
{
    // Reset first, so that a missing key or a valid value leaves false behind.
    if (outOfRange)
        *outOfRange = false;
    // A missing key returns def without checking it against the range.
    if (!ini.hasKey(section, key))
        return def;
    // A value that is not an integer throws here, before the range is checked.
    const int v = readInt(ini, section, key, def);
    if (range.contains(v))
        return v;
    // The message quotes the raw text of the file, not v. For example, ComPortIndex=300 gives "...
    // вне допустимых значений (от 0 до 255); используется значение по умолчанию 0".
    problems << whereText(ini.readString(section, key), section, key)
                    + QStringLiteral(" вне допустимых значений (%1); используется значение по умолчанию %2")
                          .arg(range.text())
                          .arg(def);
    if (outOfRange)
        *outOfRange = true;
    return def;
}

// All problems go to Messages::error as one newline-joined text; nothing is shown when the list is
// empty.
void reportRangeProblems(const RangeProblems &problems)
{
    if (!problems.isEmpty())
        Messages::error(problems.join(QLatin1Char('\n')));
}

// Any nonzero integer counts as true ("2" or "-1" too); a text that is not an integer throws, as
// in readInt.
bool readBool(const IniFile &ini, const QString &section, const QString &key, bool def)
{
    return readInt(ini, section, key, def ? 1 : 0) != 0;
}

// A missing key leaves `into` untouched, so the caller's default text stays.
void readText(const IniFile &ini, const QString &section, const QString &key, QString &into)
{
    if (auto v = ini.value(section, key))
        into = *v;
}

// Each list's text is read before its index. Every index default is the value already held in
// `values`, so the caller's PortValues supply the defaults.
void readPort(const IniFile &ini, const QString &section, PortTexts &texts, PortValues &values, int portCount,
              RangeProblems &problems)
{
    auto index = [&](const char *key, int def, const Range &range) {
        return readInt(ini, section, QLatin1String(key), def, range, problems);
    };
    // The port's default item passes even where the machine has fewer ports.
    const Range comPortRange = portCount < 0 ? ComPortRange : Range{0, std::max(portCount - 1, values.comPortIndex)};
    readText(ini, section, QStringLiteral("Port"), texts.port);
    // The applied port name always follows the page text, including the page's own default when
    // Port= is missing.
    values.port = texts.port;
    values.comPortIndex = index("ComPortIndex", values.comPortIndex, comPortRange);
    readText(ini, section, QStringLiteral("BaudRate"), texts.baudRate);
    values.baudRateIndex = index("BaudRateIndex", values.baudRateIndex, BaudRateRange);
    readText(ini, section, QStringLiteral("DataBit"), texts.dataBit);
    values.dataBitIndex = index("DataBitIndex", values.dataBitIndex, DataBitRange);
    readText(ini, section, QStringLiteral("Parity"), texts.parity);
    values.parityIndex = index("ParityIndex", values.parityIndex, ParityRange);
    readText(ini, section, QStringLiteral("StopBit"), texts.stopBit);
    values.stopBitIndex = index("StopBitIndex", values.stopBitIndex, StopBitRange);
    readText(ini, section, QStringLiteral("ControlStream"), texts.controlStream);
    values.controlStreamIndex = index("ControlStreamIndex", values.controlStreamIndex, ControlStreamRange);
}

// An applied index outside its list (a list that was empty when applied)
// would be refused at the next start: the default index is written instead.
QString indexText(int value, const Range &range, int def)
{
    // For example, comPortIndex -1 (from an empty list) writes the default index 0 instead.
    return QString::number(range.contains(value) ? value : def);
}

// The keys are written in the same order readPort reads them. The port index is checked against
// the fixed range 0..255, not against the machine's port count.
void writePort(IniFile &ini, const QString &section, const PortTexts &texts, const PortValues &values,
               const PortValues &def)
{
    ini.writeString(section, QStringLiteral("Port"), texts.port);
    ini.writeString(section, QStringLiteral("ComPortIndex"),
                    indexText(values.comPortIndex, ComPortRange, def.comPortIndex));
    ini.writeString(section, QStringLiteral("BaudRate"), texts.baudRate);
    ini.writeString(section, QStringLiteral("BaudRateIndex"),
                    indexText(values.baudRateIndex, BaudRateRange, def.baudRateIndex));
    ini.writeString(section, QStringLiteral("DataBit"), texts.dataBit);
    ini.writeString(section, QStringLiteral("DataBitIndex"),
                    indexText(values.dataBitIndex, DataBitRange, def.dataBitIndex));
    ini.writeString(section, QStringLiteral("Parity"), texts.parity);
    ini.writeString(section, QStringLiteral("ParityIndex"),
                    indexText(values.parityIndex, ParityRange, def.parityIndex));
    ini.writeString(section, QStringLiteral("StopBit"), texts.stopBit);
    ini.writeString(section, QStringLiteral("StopBitIndex"),
                    indexText(values.stopBitIndex, StopBitRange, def.stopBitIndex));
    ini.writeString(section, QStringLiteral("ControlStream"), texts.controlStream);
    ini.writeString(section, QStringLiteral("ControlStreamIndex"),
                    indexText(values.controlStreamIndex, ControlStreamRange, def.controlStreamIndex));
}

// A box's text is written as it stands; a text that is not a number would
// make the next start fail, so the applied value is written instead.
QString integerTextOr(const QString &text, int applied)
{
    // toInteger trims, so " 150 " is written as "150". "15a" with applied 100 is written as "100".
    return toInteger(text) ? text.trimmed() : QString::number(applied);
}

// Maps a number of points to the radio item: 5, 7, 9 give 0, 1, 2. Anything else, including -1,
// gives -1.
int pointItemFor(int points)
{
    switch (points) {
    case 5:
        return 0;
    case 7:
        return 1;
    case 9:
        return 2;
    default:
        return -1;
    }
}

} // namespace

SettingsValues defaultSettings()
{
    // The values set here override the struct's defaults. LimitLoad becomes 10000 instead of 0,
    // and the RFID port takes index 1 at baud item 6 instead of 0 and 8.
    SettingsValues v;
    v.indicatorPort = PortValues{};
    v.rfidPort = PortValues{};
    v.rfidPort.comPortIndex = 1;
    v.rfidPort.baudRateIndex = 6; // 9600
    v.modeIndex = 0;
    v.modeText = ModeTexts[0];
    v.LimitWeight = 100;
    v.LimitLoad = 10000;
    v.DecimalPoint = 0;
    v.Path1C.clear();
    v.IntervalActualTare = 60;
    v.NumberDayView = 0;
    v.PlatformScalesWidth = 600;
    v.NumberPointIntegral = -1;
    v.Coefficient = 5;
    v.KoffFactor = 1.0;
    v.AutoMode = true;
    return v;
}

BackupSettings readBackupSettings(const IniFile &ini)
{
    BackupSettings s;
    // Path= is taken as it stands.
    s.path = ini.readString(SecBackup, QStringLiteral("Path"));
    // An empty Keep= is a key without value: the default.
    if (const auto keep = ini.value(SecBackup, QStringLiteral("Keep")); keep && !keep->isEmpty()) {
        // keepText keeps the raw text for a message. "7" gives keep 7; "0" or "x" gives keepValid
        // false, and keep stays 14.
        s.keepText = *keep;
        const auto v = toInteger(*keep);
        s.keepValid = v && *v >= 1;
        if (s.keepValid)
            s.keep = *v;
    }
    return s;
}

// Only missing keys are added: an empty Path= and Keep=14. Existing values, even invalid ones, are
// left alone.
void completeBackupSettings(IniFile &ini)
{
    if (!ini.hasKey(SecBackup, QStringLiteral("Path")))
        ini.writeString(SecBackup, QStringLiteral("Path"), QString());
    if (!ini.hasKey(SecBackup, QStringLiteral("Keep")))
        ini.writeString(SecBackup, QStringLiteral("Keep"), QString::number(BackupSettings::DefaultKeep));
}

// Position 0 gives 0.95, 5 gives 1.00 and 10 gives 1.05.
double koffFactorFor(int position) { return (95 + position) / 100.0; }

// Two decimals: position 3 gives "0.98".
QString koffText(int position) { return QString::number(koffFactorFor(position), 'f', 2); }

std::optional<int> toInteger(const QString &text)
{
    // Every character is checked here: the library's conversion stops at a
    // NUL inside the text and would read "1<NUL>00" as 1.
    const QString t = text.trimmed();
    qsizetype i = 0;
    // One leading sign is allowed, so "+7" gives 7 and " -12 " gives -12.
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    // An empty text or a bare sign such as "+" is not a number.
    if (i == t.size())
        return std::nullopt;
    // A blank inside the digits, as in "1 2", is refused because only the ends were trimmed.
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt; // beyond the range of an integer
    return v;
}

std::optional<QString> limitTextProblem(const QString &text)
{
    // Stricter than toInteger: there is no trimming and no sign, so " 100" or "-5" gets the
    // digits-only message.
    if (text.isEmpty())
        return QStringLiteral("Введите минимальный вес");
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("Минимальный вес должен состоять только из цифр");
    return std::nullopt;
}

bool ControlLim(const QString &text)
{
    if (auto problem = limitTextProblem(text)) {
        Messages::warning(*problem);
        return false;
    }
    return true;
}

namespace {

// The declared instrument. A value outside its range takes its default; Max
// not above Min takes both defaults (a range the scale cannot have).
void readInstrument(const IniFile &ini, InstrumentValues &v, RangeProblems &problems)
{
    // Defaults come from a fresh InstrumentValues, not from the values already held in v.
    const InstrumentValues def;
    v.intervalKg = readInt(ini, SecInstrument, QStringLiteral("e"), def.intervalKg,
                           Range{0, 0, {1, 2, 5, 10, 20, 50, 100, 200, 500}}, problems);
    v.maxKg = readInt(ini, SecInstrument, QStringLiteral("Max"), def.maxKg, Range{1, 1000000}, problems);
    v.minKg = readInt(ini, SecInstrument, QStringLiteral("Min"), def.minKg, Range{1, 1000000}, problems);
    // Runs after each bound has been checked alone. Max=100 with Min=200 resets both to 30000 and
    // 200 with one message; an out-of-range Max has already become 30000 before this comparison.
    if (v.maxKg <= v.minKg) {
        problems << QStringLiteral("Наибольший предел взвешивания (Max = %1) не больше наименьшего (Min = %2) в "
                                   "разделе [%3] файла %4; используются значения по умолчанию Max = %5, Min = %6")
                        .arg(v.maxKg)
                        .arg(v.minKg)
                        .arg(SecInstrument, SettingsFileName)
                        .arg(def.maxKg)
                        .arg(def.minKg);
        v.maxKg = def.maxKg;
        v.minKg = def.minKg;
    }
    v.stableBy = readInt(ini, SecInstrument, QStringLiteral("StableBy"), def.stableBy, Range{0, 2}, problems);
    v.stableMs = readInt(ini, SecInstrument, QStringLiteral("StableMs"), def.stableMs, Range{200, 10000}, problems);
    v.stableWaitMs =
        readInt(ini, SecInstrument, QStringLiteral("StableWaitMs"), def.stableWaitMs, Range{0, 60000}, problems);
    v.autoEndEmptyMs =
        readInt(ini, SecInstrument, QStringLiteral("AutoEndEmptyMs"), def.autoEndEmptyMs, Range{500, 60000}, problems);
}

// Writes the values without range checks; readInstrument checks them again at the next start.
void writeInstrument(IniFile &ini, const InstrumentValues &v)
{
    auto num = [](int x) { return QString::number(x); };
    ini.writeString(SecInstrument, QStringLiteral("Max"), num(v.maxKg));
    ini.writeString(SecInstrument, QStringLiteral("Min"), num(v.minKg));
    ini.writeString(SecInstrument, QStringLiteral("e"), num(v.intervalKg));
    ini.writeString(SecInstrument, QStringLiteral("StableBy"), num(v.stableBy));
    ini.writeString(SecInstrument, QStringLiteral("StableMs"), num(v.stableMs));
    ini.writeString(SecInstrument, QStringLiteral("StableWaitMs"), num(v.stableWaitMs));
    ini.writeString(SecInstrument, QStringLiteral("AutoEndEmptyMs"), num(v.autoEndEmptyMs));
}

// Every default is the incoming value of `a`, so `a` must already hold defaultSettings or earlier
// values. A SettingsError leaves the fields read before it set.
void readSettingsChecked(const IniFile &ini, SettingsValues &a, SettingsPageState &page, RangeProblems &problems)
{
    readPort(ini, SecPortW, page.indicator, a.indicatorPort, page.portCount, problems);

    readText(ini, SecMode, QStringLiteral("Mode"), page.mode);
    a.modeIndex = readInt(ini, SecMode, QStringLiteral("ModeIndex"), a.modeIndex, ModeRange, problems);
    // When Mode= is missing, the page's default text becomes the applied text too.
    a.modeText = page.mode;
    page.modeItem = a.modeIndex;

    // No range check here. The page text is rebuilt from the number, so " 150" shows as "150".
    a.LimitWeight = readInt(ini, SecLimit, QStringLiteral("LimitWeight"), a.LimitWeight);
    page.limitWeight = QString::number(a.LimitWeight);

    // The raw file text is kept for the page (for example "0500"). It is rebuilt from the number
    // only when the key is missing. A non-integer throws after page.limitLoad is already set.
    readText(ini, SecLimitLoad, QStringLiteral("LimitLoad"), page.limitLoad);
    a.LimitLoad = readInt(ini, SecLimitLoad, QStringLiteral("LimitLoad"), a.LimitLoad);
    if (!ini.hasKey(SecLimitLoad, QStringLiteral("LimitLoad")))
        page.limitLoad = QString::number(a.LimitLoad);

    a.DecimalPoint =
        readInt(ini, SecDecimal, QStringLiteral("DecimalPoint"), a.DecimalPoint, DecimalPointRange, problems);
    readText(ini, Sec1C, QStringLiteral("Path1C"), a.Path1C);
    a.IntervalActualTare = readInt(ini, SecInterval, QStringLiteral("IntervalActualTare"), a.IntervalActualTare);
    a.NumberDayView = readInt(ini, SecDayView, QStringLiteral("NumberDayView"), a.NumberDayView);

    // Read before NumberPointIntegral but applied only after it, so an unchecked box can override
    // the stored number.
    const bool checkIntegral = readBool(ini, SecIntegral, QStringLiteral("CheckIntegral"), false);
    a.AutoMode = readBool(ini, SecAutomatic, QStringLiteral("CheckAutomatic"), true);
    page.checkAutomatic = a.AutoMode;
    a.NumberPointIntegral = readInt(ini, SecIntegral, QStringLiteral("NumberPointIntegral"), a.NumberPointIntegral,
                                    PointIntegralRange, problems);
    a.PlatformScalesWidth = readInt(ini, SecPlatform, QStringLiteral("PlatformScalesWidth"), a.PlatformScalesWidth);
    page.platformWidth = QString::number(a.PlatformScalesWidth);

    page.checkIntegral = checkIntegral;
    if (checkIntegral) {
        // CheckIntegral=1 with NumberPointIntegral=7 selects item 1. A checked box with -1 keeps
        // the page's previous item.
        if (const int item = pointItemFor(a.NumberPointIntegral); item >= 0)
            page.pointIntegralItem = item;
    } else {
        // An unchecked box takes the integration out of the processing,
        // whatever number of points the file keeps beside it.
        page.pointIntegralItem = -1;
        a.NumberPointIntegral = -1;
    }

    page.checkCoefficient = readBool(ini, SecCoefficient, QStringLiteral("CheckCoefficient"), false);
    // A position outside the trackbar is reported and moves nothing.
    bool coefficientOutOfRange = false;
    // Read even when the box is unchecked, so that a bad value is still reported.
    const int coefficient = readInt(ini, SecCoefficient, QStringLiteral("Coefficient"), a.Coefficient, CoefficientRange,
                                    problems, &coefficientOutOfRange);
    if (page.checkCoefficient) {
        // An out-of-range position leaves the trackbar, Coefficient and KoffFactor at their
        // previous values. Position 8 gives a factor of 1.03.
        if (!coefficientOutOfRange) {
            page.trackbarPosition = coefficient;
            a.Coefficient = coefficient;
            a.KoffFactor = koffFactorFor(coefficient);
        }
    } else {
        page.trackbarPosition = 5;
        a.Coefficient = 5;
        a.KoffFactor = 1.0;
    }

    page.checkRfid = readBool(ini, SecPortRfid, QStringLiteral("CheckRFID"), false);
    // With RFID off, its port keys are neither read nor checked, and the defaults stay.
    if (page.checkRfid)
        readPort(ini, SecPortRfid, page.rfid, a.rfidPort, page.portCount, problems);

    // Read last, so a SettingsError here leaves every other section already read.
    readInstrument(ini, a.instrument, problems);
}

} // namespace

void readSettings(const IniFile &ini, SettingsValues &a, SettingsPageState &page)
{
    RangeProblems problems;
    // Range problems found before a SettingsError are shown before it is rethrown, so they are not
    // lost; the caller handles the thrown error.
    try {
        readSettingsChecked(ini, a, page, problems);
    } catch (const SettingsError &) {
        reportRangeProblems(problems);
        throw;
    }
    reportRangeProblems(problems);
}

void writeSettings(IniFile &ini, const SettingsValues &a, const SettingsPageState &page)
{
    auto num = [](int v) { return QString::number(v); };
    // Supplies the fallback indexes for values outside their lists.
    const SettingsValues def = defaultSettings();
    writePort(ini, SecPortW, page.indicator, a.indicatorPort, def.indicatorPort);
    // The mode is never written as an empty text: a list showing no item
    // stores the text of the mode written beside it.
    const int modeIndex = ModeRange.contains(a.modeIndex) ? a.modeIndex : def.modeIndex;
    const QString modeText = page.mode.trimmed().isEmpty() ? ModeTexts[modeIndex] : page.mode;
    ini.writeString(SecMode, QStringLiteral("Mode"), modeText);
    ini.writeString(SecMode, QStringLiteral("ModeIndex"), num(modeIndex));
    // The label is always written as this fixed text; it is never read back.
    ini.writeString(SecLimit, QStringLiteral("Limit"), QStringLiteral("Пороговый вес"));
    ini.writeString(SecLimit, QStringLiteral("LimitWeight"), integerTextOr(page.limitWeight, a.LimitWeight));
    ini.writeString(SecLimitLoad, QStringLiteral("LimitLoad"), integerTextOr(page.limitLoad, a.LimitLoad));
    ini.writeString(SecDecimal, QStringLiteral("DecimalPoint"), num(a.DecimalPoint));
    ini.writeString(Sec1C, QStringLiteral("Path1C"), a.Path1C);
    ini.writeString(SecInterval, QStringLiteral("IntervalActualTare"), num(a.IntervalActualTare));
    ini.writeString(SecDayView, QStringLiteral("NumberDayView"), num(a.NumberDayView));
    ini.writeString(SecPlatform, QStringLiteral("PlatformScalesWidth"),
                    integerTextOr(page.platformWidth, a.PlatformScalesWidth));
    // The bool converts to int, so the file holds "1" or "0", which readBool reads back.
    ini.writeString(SecIntegral, QStringLiteral("CheckIntegral"), num(page.checkIntegral));
    ini.writeString(SecIntegral, QStringLiteral("NumberPointIntegral"),
                    page.checkIntegral ? num(a.NumberPointIntegral) : QStringLiteral("-1"));
    ini.writeString(SecAutomatic, QStringLiteral("CheckAutomatic"), num(page.checkAutomatic));
    ini.writeString(SecCoefficient, QStringLiteral("CheckCoefficient"), num(page.checkCoefficient));
    ini.writeString(SecCoefficient, QStringLiteral("Coefficient"),
                    page.checkCoefficient ? num(a.Coefficient) : QStringLiteral("5"));
    ini.writeString(SecPortRfid, QStringLiteral("CheckRFID"), num(page.checkRfid));
    // With RFID off, the old RFID port lines stay in the file as they were.
    if (page.checkRfid)
        writePort(ini, SecPortRfid, page.rfid, a.rfidPort, def.rfidPort);
    writeInstrument(ini, a.instrument);
}

} // namespace zv

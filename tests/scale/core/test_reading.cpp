// The indicator's telegrams read whole (sign, unit, status), the
// workstation's judgement of stability for indicators that say nothing of
// it, and what a press of the measurement button makes of a reading on the
// declared instrument.
#include "scale/core/instrument.h"
#include "scale/core/reading.h"
#include "scale/core/weighttelegram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using zv::scale::decideFix;
using zv::scale::decideTyped;
using zv::scale::FixDecision;
using zv::scale::Instrument;
using zv::scale::parseTelegram;
using zv::scale::Reading;
using zv::scale::StabilityJudge;
using zv::scale::WeightState;
using zv::scale::WeightUnit;

namespace {

// Expected result of parsing one raw block: decimal selects the tonnes form. hasStatus defaults to
// false, so plain-number rows leave it out.
struct TelegramCase {
    const char *name;
    QByteArray block;
    bool decimal;
    bool valid;
    double value;
    const char *text;
    WeightState state;
    bool hasStatus = false;
};

// Makes gtest print a case by its name rather than as a dump of its bytes.
void PrintTo(const TelegramCase &c, std::ostream *os) { *os << c.name; }

// Overload and underload rows keep a valid value but an empty text, so the weight box shows
// nothing for them. The nul case gives an explicit length of 5, because otherwise the embedded nul
// would cut the array short. In the decimal form, a block with neither a point nor a unit is no
// weight.
const TelegramCase kTelegrams[] = {
    // Plain numbers: no status, the workstation judges.
    {"plain digits", "0012340", false, true, 12340, "12340", WeightState::Unknown},
    {"plain digits with line end", "0012340\r\n", false, true, 12340, "12340", WeightState::Unknown},
    {"plain negative keeps its sign", "-0000150", false, true, -150, "-150", WeightState::Unknown},
    {"plain plus", "+0000150", false, true, 150, "150", WeightState::Unknown},
    {"zero", "0000000", false, true, 0, "0", WeightState::Unknown},
    {"minus zero is zero", "-0000000", false, true, 0, "0", WeightState::Unknown},
    {"point in the whole-number form", "12.34", false, true, 12.34, "12.34", WeightState::Unknown},
    // Decorated telegrams: status, gross/net, sign, unit.
    {"stable gross", "ST,GS,+0012340kg", false, true, 12340, "12340", WeightState::Stable, true},
    {"moving gross", "US,GS,+0012340kg", false, true, 12340, "12340", WeightState::Moving, true},
    {"stable negative", "ST,GS,-0000150kg", false, true, -150, "-150", WeightState::Stable, true},
    {"blanks between sign and digits", "ST,GS,-   150kg", false, true, -150, "-150", WeightState::Stable, true},
    {"overload with its number", "OL,GS,+9999999kg", false, true, 9999999, "", WeightState::Overload, true},
    {"overload alone", "OL\r\n", false, false, 0, "", WeightState::Overload, true},
    {"underload", "UL,GS,-9999999kg", false, true, -9999999, "", WeightState::Underload, true},
    {"tonnes into kilograms", "ST,GS,+12.34 t", false, true, 12340, "12340", WeightState::Stable, true},
    {"lower-case status", "st,gs,+0005020kg", false, true, 5020, "5020", WeightState::Stable, true},
    // The decimal form keeps tonnes with a point.
    {"decimal plain", "12.34", true, true, 12.34, "12.34", WeightState::Unknown},
    {"decimal: kilograms into tonnes", "ST,GS,+0012340kg", true, true, 12.34, "12.34", WeightState::Stable, true},
    {"decimal: negative tonnes", "US,GS,-0.15 t", true, true, -0.15, "-0.15", WeightState::Moving, true},
    {"decimal: no point, no unit", "0012340", true, false, 0, "", WeightState::NoData},
    // Noise: no weight, never a number made of pieces.
    {"empty", "", false, false, 0, "", WeightState::NoData},
    {"line end only", "\r\n", false, false, 0, "", WeightState::NoData},
    {"letters only", "abc", false, false, 0, "", WeightState::NoData},
    {"lone point", ".", false, false, 0, "", WeightState::NoData},
    {"two numbers", "0012340 0012350", false, false, 0, "", WeightState::NoData},
    {"pieces around a nul", QByteArray("00\0" "12", 5), false, false, 0, "", WeightState::NoData},
    {"several points", "1.2.3", false, false, 0, "", WeightState::NoData},
    {"more digits than an indicator has", "1234567890123", false, false, 0, "", WeightState::NoData},
    {"31 digits", "9999999999999999999999999999999", false, false, 0, "", WeightState::NoData},
    {"bytes outside ASCII around a weight", QByteArray("\xff\xfe") + QByteArray("12.5 \xd1\x82"), false, true, 12.5,
     "12.5", WeightState::Unknown},
};

// Parameterized fixture: each row of kTelegrams becomes its own test.
class TelegramReading : public ::testing::TestWithParam<TelegramCase> {};

TEST_P(TelegramReading, AreReadWhole)
{
    const TelegramCase &c = GetParam();
    const Reading r = parseTelegram(c.block, c.decimal);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.state, c.state) << zv::scale::stateWord(r.state).toStdString();
    EXPECT_EQ(r.hasStatus, c.hasStatus);
    EXPECT_EQ(r.text, QString::fromLatin1(c.text));
    // Value and sign are checked only for valid readings; an invalid one carries no weight to
    // compare.
    if (c.valid) {
        EXPECT_NEAR(r.value, c.value, 1e-9);
        // Minus zero compares equal to zero, so EXPECT_NEAR cannot see it; signbit tells the two
        // apart.
        EXPECT_FALSE(std::signbit(r.value) && r.value == 0) << "no minus zero";
    }
    // The weight box shows the same text.
    EXPECT_EQ(zv::scale::extractWeight(c.block, c.decimal), QString::fromLatin1(c.text));
}

// Test names may hold only letters, digits and underscores, so spaces, commas and colons in the
// case names become '_'.
INSTANTIATE_TEST_SUITE_P(Blocks, TelegramReading, ::testing::ValuesIn(kTelegrams), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(TelegramReading, NetAndUnitAreKept)
{
    // The NT field marks a net weight, GS a gross one; a plain number carries no unit at all.
    const Reading net = parseTelegram("ST,NT,+0001200kg", false);
    EXPECT_TRUE(net.net);
    EXPECT_EQ(net.unit, WeightUnit::Kilogram);
    EXPECT_FALSE(parseTelegram("ST,GS,+0001200kg", false).net);
    EXPECT_EQ(parseTelegram("ST,GS,+1.20 t", true).unit, WeightUnit::Tonne);
    EXPECT_EQ(parseTelegram("0001200", false).unit, WeightUnit::None);
}

// Any bytes at all: a reading is either no weight or a number of at most
// the indicator's digits, never a value pieced together from fragments.
TEST(TelegramReading, RandomBytesNeverGiveAnImplausibleNumber)
{
    // A fixed-seed linear congruential generator, so every run parses the same 20000 blocks; the
    // shift drops the low bits, which repeat with short periods.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 20000; ++i) {
        QByteArray block;
        // Lengths run from 0 to 23, so empty blocks are among those tried.
        const int n = int(next() % 24);
        for (int k = 0; k < n; ++k)
            block.append(char(next() & 0xff));
        for (bool decimal : {false, true}) {
            const Reading r = parseTelegram(block, decimal);
            if (!r.valid)
                continue;
            ASSERT_TRUE(std::isfinite(r.value)) << block.toHex().constData();
            // 999999999, the largest nine-digit number, passes this bound; a value built by
            // joining fragments would go far beyond it.
            ASSERT_LT(std::fabs(r.value), 1e9 + 1) << block.toHex().constData();
        }
    }
}

// ---------------------------------------------------------------- stability judged by the workstation

struct JudgeStep {
    // One sample fed to the judge and the verdict expected right after it.
    double value;
    qint64 at;
    bool stable;
};

TEST(StabilityJudge, StableOnceTheWindowIsCoveredWithinOneInterval)
{
    StabilityJudge judge;
    // The window is 1000 ms and the allowed spread is 10. Worked through: from 300 to 1300 the
    // readings stay within 7300..7310, a spread of exactly 10, so 1300 is stable; 7320 at 1500
    // widens the spread to 20, and stability returns only at 2500, once 7320 has held from 1500.
    judge.setWindow(1000, 10);
    // A drive-on ramp, then the axle standing with a little noise, then a
    // jolt of two intervals, then standing again.
    const JudgeStep steps[] = {
        {0, 0, false},       {1990, 100, false},  {6640, 200, false},  {7300, 300, false},
        {7310, 400, false},  {7305, 800, false},  {7310, 1300, true},  {7300, 1400, true},
        {7320, 1500, false}, {7320, 1900, false}, {7320, 2400, false}, {7320, 2500, true},
    };
    for (const JudgeStep &s : steps)
        EXPECT_EQ(judge.add(s.value, s.at), s.stable) << s.value << " at " << s.at;
}

TEST(StabilityJudge, SparseReadingsCountWhenTheyCoverTheWindow)
{
    StabilityJudge judge;
    judge.setWindow(1000, 10);
    EXPECT_FALSE(judge.add(5020, 0));
    // Only the two readings at 0 and 1500 exist, yet together they span the whole window, which
    // counts as covered.
    EXPECT_TRUE(judge.add(5020, 1500)); // one reading at the window's start is enough
    judge.reset();
    EXPECT_FALSE(judge.add(5020, 3000)); // after a reset the window is covered again from scratch
}

// ---------------------------------------------------------------- the declared instrument

Instrument kg30t()
{
    // A 30 t instrument declared in kilograms: Max 30000, Min 200, e = 10, no decimals.
    Instrument in;
    in.max = 30000;
    in.min = 200;
    in.interval = 10;
    in.decimalPoint = 0;
    return in;
}

Instrument tonnes()
{
    // The same instrument declared in tonnes with two decimals, so e is 0.01.
    Instrument in;
    in.max = 30;
    in.min = 0.2;
    in.interval = 0.01;
    in.decimalPoint = 2;
    return in;
}

// A valid, stable reading; its text is given beside the value, the way the indicator would show
// it.
Reading stable(double value, const char *text)
{
    Reading r;
    r.valid = true;
    r.value = value;
    r.text = QString::fromLatin1(text);
    r.state = WeightState::Stable;
    return r;
}

// Only NoData makes the reading invalid; every other state keeps a valid value, 5020 unless one is
// given.
Reading withState(WeightState state, double value = 5020)
{
    Reading r = stable(value, "5020");
    r.state = state;
    r.valid = state != WeightState::NoData;
    return r;
}

// An empty message means the decision must carry none.
struct FixCase {
    const char *name;
    Reading reading;
    Instrument instrument;
    FixDecision::Kind kind;
    const char *text;    // what is taken
    const char *message; // the start of the refusal
};

void PrintTo(const FixCase &c, std::ostream *os) { *os << c.name; }

class PressOnAReading : public ::testing::TestWithParam<FixCase> {};

TEST_P(PressOnAReading, TakesOnlyAStableWeightInRange)
{
    const FixCase &c = GetParam();
    const FixDecision d = decideFix(c.reading, c.instrument);
    // Kind is compared as an int, so a failure prints a readable number rather than the bytes of
    // the enum.
    EXPECT_EQ(int(d.kind), int(c.kind)) << d.message.toStdString();
    EXPECT_EQ(d.text, QString::fromUtf8(c.text));
    if (*c.message)
        EXPECT_TRUE(d.message.startsWith(QString::fromUtf8(c.message))) << d.message.toStdString();
    else
        EXPECT_TRUE(d.message.isEmpty()) << d.message.toStdString();
}

using K = FixDecision::Kind;
// Max + 9e is 30000 + 90 = 30090, so 30090 is taken and 30100 refused. Stable weights are rounded
// to e: 5023 becomes 5020, and 12.346 becomes 12.35 in tonnes. A reading without status waits,
// while underload is refused as a negative weight.
INSTANTIATE_TEST_SUITE_P(
    Readings, PressOnAReading,
    ::testing::Values(
        FixCase{"stable", stable(5020, "5020"), kg30t(), K::Take, "5020", ""},
        FixCase{"finer than e goes to the interval", stable(5023, "5023"), kg30t(), K::Take, "5020", ""},
        FixCase{"Max plus 9e is still a weight", stable(30090, "30090"), kg30t(), K::Take, "30090", ""},
        FixCase{"above Max plus 9e", stable(30100, "30100"), kg30t(), K::Refuse, "", "Вес 30100 кг больше"},
        FixCase{"below Min", stable(150, "150"), kg30t(), K::Refuse, "", "Вес 150 кг меньше наименьшего"},
        FixCase{"negative", stable(-150, "-150"), kg30t(), K::Refuse, "", "Вес отрицательный (-150)"},
        FixCase{"moving waits", withState(WeightState::Moving), kg30t(), K::Wait, "", ""},
        FixCase{"no status waits for the judgement", withState(WeightState::Unknown), kg30t(), K::Wait, "", ""},
        FixCase{"overload", withState(WeightState::Overload, 9999999), kg30t(), K::Refuse, "",
                "Весовой индикатор сообщает о перегрузке"},
        FixCase{"underload", withState(WeightState::Underload, -9999999), kg30t(), K::Refuse, "",
                "Вес отрицательный"},
        FixCase{"no data", Reading{}, kg30t(), K::Refuse, "", "Нет данных с весового индикатора"},
        FixCase{"tonnes", stable(12.34, "12.34"), tonnes(), K::Take, "12.34", ""},
        FixCase{"tonnes to the interval", stable(12.346, "12.346"), tonnes(), K::Take, "12.35", ""},
        FixCase{"tonnes below Min", stable(0.15, "0.15"), tonnes(), K::Refuse, "", "Вес 0.15 т меньше"}),
    [](const auto &info) {
        // Same clean-up of names as for the telegram cases.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// One string typed by hand and what a press makes of it.
struct TypedCase {
    const char *typed;
    const char *text;    // taken; empty when refused
    const char *message; // start of the refusal
};

TEST(PressOnATypedWeight, OnlyANumberOnTheIntervalInRange)
{
    // Unlike an indicator reading, a typed weight is not rounded: 5025 is refused, not taken as
    // 5020. Surrounding blanks are trimmed, while an empty string, a letter among the digits or
    // nan are refused as not a number.
    const TypedCase cases[] = {
        {"5020", "5020", ""},
        {" 5020 ", "5020", ""},
        {"5025", "", "Вес 5025 не кратен цене деления весов (e = 10 кг)"},
        {"12а5", "", "Значение \"Текущий вес\" (12а5) не является числом"},
        {"", "", "Значение \"Текущий вес\" () не является числом"},
        {"-10", "", "Вес отрицательный (-10)"},
        {"100", "", "Вес 100 кг меньше наименьшего"},
        {"40000", "", "Вес 40000 кг больше"},
        {"nan", "", "Значение \"Текущий вес\" (nan)"},
    };
    for (const TypedCase &c : cases) {
        const FixDecision d = decideTyped(QString::fromUtf8(c.typed), kg30t());
        EXPECT_EQ(d.text, QString::fromUtf8(c.text)) << c.typed;
        if (*c.message)
            EXPECT_TRUE(d.message.startsWith(QString::fromUtf8(c.message)))
                << c.typed << ": " << d.message.toStdString();
        else
            EXPECT_TRUE(d.message.isEmpty()) << c.typed << ": " << d.message.toStdString();
    }
}

TEST(Instrument, TotalsOfSeveralAxles)
{
    const Instrument in = kg30t();
    // Three axles of 45000 in total pass, but one axle of 45000 exceeds Max + 9e = 30090, so the
    // limit depends on the number of axles. A nullopt means there is no refusal.
    EXPECT_FALSE(in.totalRefusal(45000, 3).has_value());
    EXPECT_TRUE(in.totalRefusal(45000, 1).has_value()) << "one axle cannot weigh more than Max + 9e";
    EXPECT_TRUE(in.totalRefusal(-10, 2).has_value());
    EXPECT_TRUE(in.totalRefusal(100, 2).has_value());
    EXPECT_TRUE(in.totalRefusal(2.4e9, 11).has_value());
    EXPECT_TRUE(in.totalRefusal(std::numeric_limits<double>::quiet_NaN(), 2).has_value());
    EXPECT_EQ(in.declaration(), QStringLiteral("Max 30000 кг, Min 200 кг, e = 10 кг"));
    // The declaration prints as many decimals as decimalPoint says, so 30 t shows as 30.00.
    EXPECT_EQ(tonnes().declaration(), QStringLiteral("Max 30.00 т, Min 0.20 т, e = 0.01 т"));
}

TEST(Instrument, OfTheSettingsInTheJournalsUnit)
{
    // The settings are always in kilograms; DecimalPoint 2 turns them into tonnes, so 60000
    // becomes 60, 400 becomes 0.4 and 20 becomes 0.02.
    zv::SettingsValues s;
    s.instrument.maxKg = 60000;
    s.instrument.minKg = 400;
    s.instrument.intervalKg = 20;
    s.DecimalPoint = 0;
    Instrument in = zv::scale::instrumentOf(s);
    EXPECT_DOUBLE_EQ(in.max, 60000);
    EXPECT_DOUBLE_EQ(in.interval, 20);
    EXPECT_EQ(in.unitText(), QStringLiteral("кг"));
    s.DecimalPoint = 2;
    in = zv::scale::instrumentOf(s);
    EXPECT_DOUBLE_EQ(in.max, 60);
    EXPECT_DOUBLE_EQ(in.min, 0.4);
    EXPECT_DOUBLE_EQ(in.interval, 0.02);
    EXPECT_EQ(in.unitText(), QStringLiteral("т"));
    // 12.375 / 0.02 = 618.75, which rounds up to 619 intervals, giving 12.38; 12.36 is exactly 618
    // intervals and stays as it is.
    EXPECT_DOUBLE_EQ(in.toInterval(12.375), 12.38);
    EXPECT_DOUBLE_EQ(in.toInterval(12.36), 12.36);
}

} // namespace

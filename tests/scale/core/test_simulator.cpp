/*
 * Checks the indicator simulator: makeTelegram writes one reading in the form an indicator would
 * send, and extractWeight must read it back. stepScenario, staticScenario and vehicleScenario
 * build timed series of readings, and validateCrossing refuses bad vehicle parameters. Instead of
 * listing every reading, the helpers stableRuns and humps reduce a scenario to runs of stable
 * weight or to loaded humps. The tests then check the shapes the processing relies on, such as
 * hump count, peak, length and edge slopes.
 */
#include "scale/core/simulator.h"
#include "scale/core/weighttelegram.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

using namespace zv::scale;

namespace {

struct TelegramCase {
    double kg;
    bool stable;
    TelegramForm form;
    const char *telegram;
    const char *shown; // what the link extracts in the telegram's own form
};

void PrintTo(const TelegramCase &c, std::ostream *os) { *os << c.telegram; }

// Sets only the three flags; drift and overload keep their default values.
TelegramForm form(bool decimal, bool lineEnd, bool decorated)
{
    TelegramForm f;
    f.decimal = decimal;
    f.lineEnd = lineEnd;
    f.decorated = decorated;
    return f;
}

// Always a plain, line-ended, non-decimal form; only the drift, the overload limit and decoration
// vary.
TelegramForm drifted(double driftKg, double overloadKg, bool decorated)
{
    TelegramForm f = form(false, true, decorated);
    f.driftKg = driftKg;
    f.overloadKg = overloadKg;
    return f;
}

// Traces: 12339.6 kg is rounded to 0012340. The decimal form is the weight in tonnes with two
// places (12340 → 12.34). Nine digits are written unpadded. A drift of −150 turns 0 into −150 and
// 5020 into 4870. Above the 30000 overload the telegram carries OL and extractWeight returns "".
// Exactly 30000 is still written as a weight. Stable readings carry ST and moving ones US.
const TelegramCase kTelegrams[] = {
    {12340, true, form(false, true, false), "0012340\r\n", "12340"},
    {12340, true, form(false, false, false), "0012340", "12340"},
    {12340, true, form(true, true, false), "12.34\r\n", "12.34"},
    {12340, true, form(false, true, true), "ST,GS,+0012340kg\r\n", "12340"},
    {12340, false, form(true, false, true), "US,GS,+12.34 t", "12.34"},
    {0, true, form(false, true, false), "0000000\r\n", "0"},
    {0, true, form(true, true, false), "0.00\r\n", "0.00"},
    {12339.6, false, form(false, true, false), "0012340\r\n", "12340"},
    {-20, true, form(false, true, true), "ST,GS,-0000020kg\r\n", "-20"},
    {-20, true, form(false, false, false), "-0000020", "-20"},
    {123456789, true, form(false, false, false), "123456789", "123456789"},
    // The empty platform's drift and the indicator's overload sign.
    {0, true, drifted(-150, 0, true), "ST,GS,-0000150kg\r\n", "-150"},
    {5020, false, drifted(-150, 0, false), "0004870\r\n", "4870"},
    {40000, true, drifted(0, 30000, true), "OL,GS,+9999999kg\r\n", ""},
    {40000, true, drifted(0, 30000, false), "OL\r\n", ""},
    {30000, true, drifted(0, 30000, true), "ST,GS,+0030000kg\r\n", "30000"},
};

class Telegrams : public ::testing::TestWithParam<TelegramCase> {};

TEST_P(Telegrams, AreWrittenAsTheIndicatorDoesAndReadBack)
{
    const TelegramCase &c = GetParam();
    const QByteArray t = makeTelegram(c.kg, c.stable, c.form);
    EXPECT_EQ(t, QByteArray(c.telegram));
    // The reading must survive the round trip in its own form, so the writer and the reader cannot
    // drift apart.
    EXPECT_EQ(extractWeight(t, c.form.decimal), QString::fromLatin1(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Forms, Telegrams, ::testing::ValuesIn(kTelegrams));

TEST(StepScenario, HoldsEachWeightInTurn)
{
    // One second per weight at 100 ms per reading gives 10 readings for each of the three weights,
    // 30 in all, every one stable.
    const SimScenario s = stepScenario({5020, 7310, 7290}, 1.0, 100);
    EXPECT_EQ(s.intervalMs, 100);
    ASSERT_EQ(s.readings.size(), 30u);
    for (size_t i = 0; i < s.readings.size(); ++i) {
        const double expected = i < 10 ? 5020 : i < 20 ? 7310 : 7290;
        EXPECT_EQ(s.readings[i].kg, expected) << "reading " << i;
        EXPECT_TRUE(s.readings[i].stable);
    }
}

// Runs of one weight in a scenario: (weight, length, stable).
struct WeightRun {
    double kg;
    int length;
    bool stable;
};

// Unstable readings are skipped without ending a run. Two stable stretches of the same weight
// separated only by moving readings would therefore merge into one run.
std::vector<WeightRun> stableRuns(const SimScenario &s)
{
    std::vector<WeightRun> runs;
    for (const SimReading &r : s.readings) {
        if (!r.stable)
            continue;
        if (!runs.empty() && runs.back().kg == r.kg)
            ++runs.back().length;
        else
            runs.push_back({r.kg, 1, true});
    }
    return runs;
}

TEST(StaticScenario, EachAxleStandsStillAtItsLoadWithAnEmptyPlatformBetween)
{
    StaticWeighing w;
    w.axlesKg = {5020, 7310, 7290};
    w.leadSeconds = 1;
    w.rampSeconds = 0.5;
    w.holdSeconds = 2;
    w.gapSeconds = 1;
    w.tailSeconds = 1.5;
    w.noiseKg = 30;
    const SimScenario s = staticScenario(w, 100);

    // What an operator pressing the button during each stand-still records.
    const std::vector<WeightRun> runs = stableRuns(s);
    // At 100 ms: lead 1 s → 10, hold 2 s → 20, gap 1 s → 10, tail 1.5 s → 15. Ramps are moving and
    // do not appear. The weights are exact although noiseKg is 30, so stable readings carry no
    // noise.
    const std::vector<std::pair<double, int>> expected = {{0, 10}, {5020, 20}, {0, 10}, {7310, 20},
                                                          {0, 10}, {7290, 20}, {0, 15}};
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].kg, expected[i].first) << "run " << i;
        EXPECT_EQ(runs[i].length, expected[i].second) << "run " << i;
    }
    // Moving weights stay between empty and the axle's load (plus noise) and never go negative.
    for (const SimReading &r : s.readings) {
        EXPECT_GE(r.kg, 0);
        EXPECT_LE(r.kg, 7310 + 30);
    }
}

struct Hump {
    size_t begin = 0, end = 0; // readings above zero: [begin, end)
    double peak = 0;
    int longestRise = 0, longestFall = 0;
};

// A hump is a maximal stretch of readings above 0. A zero or negative reading ends it, so one dip
// to 0 would split an axle into two humps. rise and fall count consecutive strictly increasing or
// decreasing steps; any other step resets them to 1.
std::vector<Hump> humps(const SimScenario &s)
{
    std::vector<Hump> out;
    const auto &r = s.readings;
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].kg <= 0)
            continue;
        Hump h;
        h.begin = i;
        int rise = 1, fall = 1;
        while (i < r.size() && r[i].kg > 0) {
            h.peak = std::max(h.peak, r[i].kg);
            if (i > h.begin) {
                rise = r[i].kg > r[i - 1].kg ? rise + 1 : 1;
                fall = r[i].kg < r[i - 1].kg ? fall + 1 : 1;
            }
            h.longestRise = std::max(h.longestRise, rise);
            h.longestFall = std::max(h.longestFall, fall);
            ++i;
        }
        h.end = i;
        out.push_back(h);
    }
    return out;
}

struct CrossingCase {
    const char *name;
    double speedKmh;
    int rate;
    double noiseKg;
};

void PrintTo(const CrossingCase &c, std::ostream *os) { *os << c.name; }

// The names are used as test-name suffixes as they stand, so they must contain only letters,
// digits and underscores.
const CrossingCase kCrossings[] = {
    {"walking_pace", 3, 50, 20}, {"usual", 5, 50, 20}, {"quiet_line", 5, 50, 0},
    {"heavy_noise", 5, 50, 150}, {"fast", 10, 50, 20}, {"fast_indicator", 5, 100, 20},
};

class Crossing : public ::testing::TestWithParam<CrossingCase> {};

// The dynamic processing relies on one hump per axle that rises and falls for
// at least six readings in a row, with its top at the axle's load, and a
// hump length that gives the axle's speed.
TEST_P(Crossing, MakesOneHumpPerAxleAsTheProcessingExpects)
{
    const CrossingCase &c = GetParam();
    VehicleCrossing v;
    v.axlesKg = {6000, 8000, 8000};
    v.spacingMm = {3200, 1300};
    v.speedKmh = c.speedKmh;
    v.platformMm = 600;
    v.contactMm = 250;
    v.readingsPerSecond = c.rate;
    v.noiseKg = c.noiseKg;
    ASSERT_TRUE(validateCrossing(v).isEmpty());
    const SimScenario s = vehicleScenario(v);
    EXPECT_EQ(s.intervalMs, 1000 / c.rate);

    ASSERT_FALSE(s.readings.empty());
    EXPECT_EQ(s.readings.front().kg, 0);
    EXPECT_EQ(s.readings.back().kg, 0);

    const auto hs = humps(s);
    ASSERT_EQ(hs.size(), v.axlesKg.size());
    // Millimetres travelled per reading. For "usual", 5 km/h is 1388.9 mm/s, which at 50 readings
    // per second is 27.8 mm. A hump then lasts (600 + 250) / 27.8 ≈ 30.6 readings.
    const double mmPerReading = c.speedKmh / 3.6 * 1000 / c.rate;
    const double expectedLength = (v.platformMm + v.contactMm) / mmPerReading;
    for (size_t k = 0; k < hs.size(); ++k) {
        SCOPED_TRACE("axle " + std::to_string(k + 1));
        EXPECT_NEAR(hs[k].peak, v.axlesKg[k], c.noiseKg + 1);
        EXPECT_NEAR(double(hs[k].end - hs[k].begin), expectedLength, 2.0);
        // The edges of the patch: rising and falling for the patch length.
        const int edge = int(v.contactMm / mmPerReading);
        EXPECT_GE(hs[k].longestRise, std::min(edge, 6));
        EXPECT_GE(hs[k].longestFall, std::min(edge, 6));
    }
    // Gaps between the humps follow the axle spacing.
    for (size_t k = 1; k < hs.size(); ++k)
        EXPECT_NEAR(double(hs[k].begin - hs[k - 1].begin), v.spacingMm[k - 1] / mmPerReading, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Crossing, ::testing::ValuesIn(kCrossings),
                         [](const auto &info) { return std::string(info.param.name); });

// The 3000 mm platform is longer than the 1300 mm spacing, so both axles stand on it together and
// form a single hump of 14000 kg. All other fields keep their defaults.
TEST(VehicleScenario, AxlesCloserThanThePlatformAddUp)
{
    VehicleCrossing v;
    v.axlesKg = {7000, 7000};
    v.spacingMm = {1300};
    v.platformMm = 3000;
    v.noiseKg = 0;
    const auto hs = humps(vehicleScenario(v));
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_NEAR(hs[0].peak, 14000, 1);
}

TEST(VehicleScenario, SameSeedSameRunOtherSeedOtherNoise)
{
    VehicleCrossing v;
    // Two runs with the default seed must match reading for reading. Seed 2 only has to differ at
    // some reading and must keep the same length.
    const SimScenario a = vehicleScenario(v);
    const SimScenario b = vehicleScenario(v);
    v.seed = 2;
    const SimScenario c = vehicleScenario(v);
    ASSERT_EQ(a.readings.size(), b.readings.size());
    ASSERT_EQ(a.readings.size(), c.readings.size());
    bool differs = false;
    for (size_t i = 0; i < a.readings.size(); ++i) {
        EXPECT_EQ(a.readings[i].kg, b.readings[i].kg);
        differs = differs || a.readings[i].kg != c.readings[i].kg;
    }
    EXPECT_TRUE(differs);
}

struct BadCrossing {
    const char *name;
    // spoil breaks one field of an otherwise default crossing; mentions is a substring the refusal
    // reason must contain.
    void (*spoil)(VehicleCrossing &);
    const char *mentions;
};

void PrintTo(const BadCrossing &c, std::ostream *os) { *os << c.name; }

const BadCrossing kBad[] = {
    {"no_axles",
     [](VehicleCrossing &v) {
         v.axlesKg.clear();
         v.spacingMm.clear();
     },
     "axle"},
    {"spacing_count", [](VehicleCrossing &v) { v.spacingMm = {3200}; }, "spacing"},
    {"zero_spacing",
     [](VehicleCrossing &v) {
         v.spacingMm = {3200, 0};
     },
     "spacing"},
    {"negative_load", [](VehicleCrossing &v) { v.axlesKg[1] = -5; }, "--axles"},
    {"standing_still", [](VehicleCrossing &v) { v.speedKmh = 0; }, "speed"},
    {"no_platform", [](VehicleCrossing &v) { v.platformMm = 0; }, "platform"},
    {"no_rate", [](VehicleCrossing &v) { v.readingsPerSecond = 0; }, "rate"},
    {"nan_speed", [](VehicleCrossing &v) { v.speedKmh = std::nan(""); }, "speed"},
};

class BadCrossings : public ::testing::TestWithParam<BadCrossing> {};

TEST_P(BadCrossings, AreRefusedWithAReasonAndGiveNoReadings)
{
    VehicleCrossing v;
    GetParam().spoil(v);
    const QString why = validateCrossing(v);
    EXPECT_TRUE(why.contains(QLatin1String(GetParam().mentions))) << why.toStdString();
    // vehicleScenario refuses the same input too and gives no readings at all.
    EXPECT_TRUE(vehicleScenario(v).readings.empty());
}

INSTANTIATE_TEST_SUITE_P(Values, BadCrossings, ::testing::ValuesIn(kBad),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Automatic weighing: the start by the first reading at the threshold and
// the live count of the axles, one reading at a time.
#include "scale/core/autoweighing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace zv::scale;

namespace {

// Every test starts here: the threshold and the decimal setting are given first, then automatic
// mode is switched on, which leaves the object armed with no capture running.
AutoWeighing armedAt(int limitWeight, int decimalPoint = 0)
{
    AutoWeighing w;
    w.setSettings(limitWeight, decimalPoint);
    w.switchAutomatic(true);
    return w;
}

// Writes kilograms as seven zero-padded digits, the whole-number telegram form; 150 becomes
// "0000150".
QString whole(int kg) { return QString::asprintf("%07d", kg); }

// Feeds whole-kilogram readings; returns the numbers of the readings (from 0)
// at which an axle was counted.
std::vector<int> feed(AutoWeighing &w, const std::vector<int> &kg)
{
    // Holds the zero-based positions of the readings whose step reported a counted axle, so a case
    // can be compared as a plain list.
    std::vector<int> at;
    for (size_t i = 0; i < kg.size(); ++i)
        if (w.onReading(whole(kg[i])).axleCounted)
            at.push_back(int(i));
    return at;
}

// Trace: 150 to 6300 rises strictly, and 6300, 6200, 5100, 3800, 2500, 1200 (positions 6 to 11)
// fall strictly. The top belongs to both runs, so the sixth falling reading is 1200 at position
// 11, and the row takes that reading's weight.
TEST(AutoWeighing, TheExampleVehicleCountsOneAxleAtTheSixthFallingReading)
{
    AutoWeighing w = armedAt(100);
    EXPECT_EQ(feed(w, {150, 900, 2100, 3900, 5200, 6100, 6300, 6200, 5100, 3800, 2500, 1200}), (std::vector<int>{11}));
    EXPECT_EQ(w.AutoAxleCount(), 1);
    EXPECT_EQ(w.rows(), (std::vector<AxleRow>{{QStringLiteral("1"), QStringLiteral("1200")}}));

    // The next accepted reading starts a new search.
    const LiveStep next = w.onReading(whole(400));
    // The count reset the search, so 400 is the first sample of a new one. It is accepted but does
    // not start anything, because the capture is already on.
    EXPECT_TRUE(next.accepted);
    EXPECT_FALSE(next.started);
    EXPECT_EQ(w.samplesSinceReset(), 1);
}

// 0, 20 and 99 lie below the threshold of 100, so they are neither accepted nor start a capture,
// and the object stays armed.
TEST(AutoWeighing, ReadingsBelowTheThresholdStartNothingAndTheFirstAtItStarts)
{
    AutoWeighing w = armedAt(100);
    for (int kg : {0, 20, 99}) {
        const LiveStep s = w.onReading(whole(kg));
        EXPECT_FALSE(s.accepted);
        EXPECT_FALSE(s.started);
    }
    EXPECT_TRUE(w.armed());
    EXPECT_FALSE(w.captureOn());

    const LiveStep start = w.onReading(whole(100)); // equal to the threshold
    EXPECT_TRUE(start.accepted);
    EXPECT_TRUE(start.started);
    EXPECT_TRUE(w.captureOn());
    EXPECT_FALSE(w.armed());
    EXPECT_EQ(w.AutoAxleCount(), 0);
    // The captions are static, so they can be checked without any particular state.
    EXPECT_EQ(AutoWeighing::stopCaption(), QStringLiteral("Закончить измерения"));
    EXPECT_EQ(AutoWeighing::measuringText(), QStringLiteral(" - началось измерение веса ТС"));
    EXPECT_EQ(AutoWeighing::autoModeText(), QStringLiteral("Программа работает в атоматическом режиме"));

    // Only the first accepted reading starts.
    EXPECT_FALSE(w.onReading(whole(500)).started);
}

// One line of indicator text, the decimal setting it is read under, and whether it should be
// accepted at the threshold of 100.
struct TextCase {
    int decimalPoint;
    const char *text;
    bool accepted;
};

// Lets gtest print a case as its text and setting when a parameter fails.
void PrintTo(const TextCase &c, std::ostream *os) { *os << '"' << c.text << "\" dp " << c.decimalPoint; }

class ReadingTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadingTexts, AreTakenWhenTheyAreNumbersOfTheSettingAtTheThreshold)
{
    const TextCase &c = GetParam();
    AutoWeighing w = armedAt(100, c.decimalPoint);
    const LiveStep s = w.onReading(QString::fromLatin1(c.text));
    EXPECT_EQ(s.accepted, c.accepted);
    EXPECT_EQ(s.started, c.accepted);
    EXPECT_EQ(w.captureOn(), c.accepted);
}

// In setting 0 only digits are taken, so "12.34" and "00001a0" are refused. In setting 2 the
// threshold of 100 kg compares as 0.10, so "0.10" passes and "0.09" does not. A leading point, as
// in ".5", still reads as a number.
INSTANTIATE_TEST_SUITE_P(Texts, ReadingTexts,
                         ::testing::Values(TextCase{0, "0000100", true}, TextCase{0, "0000099", false},
                                           TextCase{0, "0012340", true},
                                           TextCase{0, "12.34", false}, // a point in the whole-number setting
                                           TextCase{0, "", false}, TextCase{0, "00001a0", false},
                                           TextCase{0, "99999999999999999999999999", false}, TextCase{2, "0.10", true},
                                           TextCase{2, "0.09", false}, TextCase{2, "12.34", true},
                                           TextCase{2, "1.2.3", false}, TextCase{2, ".", false},
                                           TextCase{2, ".5", true}));

// countedAt lists the zero-based positions at which feed should report a counted axle.
struct RunCase {
    const char *name;
    std::vector<int> kg;
    std::vector<int> countedAt;
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, NeedSixStrictlyRisingThenSixStrictlyFallingReadings)
{
    const RunCase &c = GetParam();
    AutoWeighing w = armedAt(100);
    EXPECT_EQ(feed(w, c.kg), c.countedAt);
}

// Equal neighbours break a run. In the fall, 6300, 6200, 5100 stop at the repeated 5100, and the
// run begins again there: 5100, 3800, 2500, 1200, 400 is only five, so the added 300 is needed for
// a count at position 14. The top of a hump is shared by its rise and its fall, as in 6100 at
// position 11 of the fall-first case.
INSTANTIATE_TEST_SUITE_P(
    Humps, Runs,
    ::testing::Values(RunCase{"plateau in the fall",
                              {150, 900, 2100, 3900, 5200, 6100, 6300, 6200, 5100, 5100, 3800, 2500, 1200, 400},
                              {}},
                      RunCase{"plateau in the fall, then one more",
                              {150, 900, 2100, 3900, 5200, 6100, 6300, 6200, 5100, 5100, 3800, 2500, 1200, 400, 300},
                              {14}},
                      RunCase{"plateau in the rise",
                              {150, 900, 2100, 2100, 3900, 5200, 6100, 6000, 5000, 4000, 3000, 2000, 1000},
                              {}},
                      RunCase{"a fall before any rise",
                              {6300, 6200, 5100, 3800, 2500, 1200, 150, 900, 2100, 3900, 5200, 6100, 5000, 4000, 3000,
                               2000, 1000, 500},
                              {16}},
                      RunCase{"two axles end to end",
                              {150, 900,  2100, 3900, 5200, 6100, 5100, 3800, 2500, 1200, 400,  300,
                               900, 2100, 3900, 5200, 6100, 7000, 6000, 5000, 4000, 3000, 2000, 1000},
                              {10, 22}},
                      // The reading that ended the fall does not begin the next rise: five
                      // rising readings after it are not a run.
                      RunCase{"a count starts the search afresh",
                              {150, 900,  2100, 3900, 5200, 6100, 5100, 3800, 2500, 1200, 400,
                               900, 2100, 3900, 5200, 6100, 5000, 4000, 3000, 2000, 1000, 500},
                              {10}}));

// Trace: 0.15 to 6.30 rises and 6.30 to 1.20 falls, giving one count at the last reading, but the
// decimal setting never produces a row.
TEST(AutoWeighing, WholeNumbersWriteARowPerAxleDecimalsOnlyCount)
{
    AutoWeighing decimal = armedAt(100, 2);
    const char *tonnes[] = {"0.15", "0.90", "2.10", "3.90", "5.20", "6.10",
                            "6.30", "6.20", "5.10", "3.80", "2.50", "1.20"};
    int counted = 0;
    for (const char *t : tonnes) {
        const LiveStep s = decimal.onReading(QString::fromLatin1(t));
        counted += s.axleCounted;
        EXPECT_FALSE(s.row);
    }
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(decimal.AutoAxleCount(), 1);
    EXPECT_TRUE(decimal.rows().empty());
}

TEST(AutoWeighing, AVehicleStandingLongerThanAThousandReadingsIsStillCounted)
{
    AutoWeighing w = armedAt(100);
    feed(w, {150, 900, 2100, 3900, 5200, 6100});
    // Alternating 6100 and 6110 never makes six falling readings, so nothing is counted while the
    // vehicle stands. The last value is 6110, and it opens the fall: 6110, 6000, 5000, 4000, 3000,
    // 2000 is six, so the count comes at position 4 of the next feed.
    for (int i = 0; i < 5000; ++i)
        w.onReading(whole(6100 + (i % 2) * 10)); // standing, with a little noise
    EXPECT_GT(w.samplesSinceReset(), 1000);
    EXPECT_EQ(feed(w, {6000, 5000, 4000, 3000, 2000}), (std::vector<int>{4}));
    EXPECT_EQ(w.rows().back(), (AxleRow{QStringLiteral("1"), QStringLiteral("2000")}));
}

// One hump is fed, ending with 400. endMeasurement returns its single axle and re-arms the object.
TEST(AutoWeighing, EndingAMeasurementHandsOverTheCountAndArmsTheNext)
{
    AutoWeighing w = armedAt(100);
    feed(w, {150, 900, 2100, 3900, 5200, 6100, 5100, 3800, 2500, 1200, 400});
    EXPECT_EQ(w.endMeasurement(), 1);
    EXPECT_TRUE(w.armed());
    EXPECT_FALSE(w.captureOn());

    // The next vehicle starts afresh: no rows, no axles, no old readings.
    const LiveStep s = w.onReading(whole(4000));
    EXPECT_TRUE(s.started);
    EXPECT_EQ(w.AutoAxleCount(), 0);
    EXPECT_TRUE(w.rows().empty());
    EXPECT_EQ(w.samplesSinceReset(), 1);
}

// Switching off during a rise disarms the object but keeps the capture running. The falling
// readings after it count nothing and are not accepted.
TEST(AutoWeighing, SwitchedOffItCountsNothingButTheCaptureGoesOn)
{
    AutoWeighing w = armedAt(100);
    feed(w, {150, 900, 2100, 3900, 5200, 6100});
    w.switchAutomatic(false);
    EXPECT_FALSE(w.armed());
    EXPECT_TRUE(w.captureOn());
    EXPECT_EQ(feed(w, {5100, 3800, 2500, 1200, 400, 300}), (std::vector<int>{}));
    EXPECT_FALSE(w.onReading(whole(5000)).accepted);

    // Switched on by the settings rather than by the box: the readings are kept.
    w.setAutoMode(true);
    EXPECT_FALSE(w.armed());
    EXPECT_FALSE(w.onReading(whole(5000)).started);
}

} // namespace

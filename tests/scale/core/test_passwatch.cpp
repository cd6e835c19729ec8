// The crossings of the platform seen in the readings: a rise to the
// threshold begins a pass, a fall that lasts SettleMs ends it; the axles of
// one vehicle (the platform empty for a moment between them) make one pass.
#include <gtest/gtest.h>

#include <QDateTime>

#include <vector>

#include "scale/core/passwatch.h"

using zv::scale::Pass;
using zv::scale::PassWatch;

namespace {

// One sample as the indicator sends it: milliseconds after T0 and the weight in kilograms.
struct Reading {
    qint64 ms;
    double kg;
};

// What the watch reported during one run, in the order the steps came; ended, peaks and endings
// grow together, one entry for each pass that ended.
struct Seen {
    std::vector<qint64> began;                    // ms of each rise
    std::vector<std::pair<qint64, qint64>> ended; // rise and fall of each pass ended
    std::vector<double> peaks;
    std::vector<QString> endings;
};

// Fixed reference instant: every time in the cases is an offset in milliseconds from it, so
// expectations compare small integers rather than timestamps.
const QDateTime T0(QDate(2026, 3, 2), QTime(10, 0, 0));

// Feeds the readings in order to a fresh PassWatch and records its steps; a negative closeAt means
// the link never closes, otherwise linkClosed is called at that offset after the last reading.
Seen run(const std::vector<Reading> &readings, qint64 closeAt = -1)
{
    PassWatch w;
    Seen s;
    // Checks the two flags independently, so a step that carries both a beginning and an end is
    // recorded in both lists.
    const auto note = [&s](const PassWatch::Step &step) {
        if (step.began)
            s.began.push_back(T0.msecsTo(step.pass.begin));
        if (step.ended) {
            s.ended.emplace_back(T0.msecsTo(step.pass.begin), T0.msecsTo(step.pass.end));
            s.peaks.push_back(step.pass.peak);
            s.endings.push_back(step.pass.ending);
        }
    };
    for (const Reading &r : readings)
        note(w.reading(r.kg, QString::number(r.kg), r.kg >= 100, T0.addMSecs(r.ms)));
    if (closeAt >= 0)
        note(w.linkClosed(T0.addMSecs(closeAt)));
    return s;
}

} // namespace

// A gap of 2000 ms between a fall and the next rise merges both into one pass, while a gap of 3000
// ms ends the first pass, so these cases hold only while SettleMs is above 2000 and at most 3000.
// A pass's end is the time of the fall, not of the reading that confirmed it.
TEST(PassWatch, EachCrossingIsOnePassWithItsTimesPeakAndEnding)
{
    struct Case {
        const char *name;
        std::vector<Reading> readings;
        qint64 closeAt;
        std::vector<qint64> began;
        std::vector<std::pair<qint64, qint64>> ended;
        std::vector<double> peaks;
        std::vector<QString> endings;
    };
    const std::vector<Case> cases = {
        {"below the threshold: nothing", {{0, 0}, {500, 99}, {4000, 50}}, -1, {}, {}, {}, {}},
        {"one hump, the platform empty long enough",
         {{0, 0}, {1000, 100}, {1500, 5200}, {2000, 300}, {2500, 20}, {5400, 10}, {5500, 0}},
         -1,
         {1000},
         {{1000, 2500}},
         {5200},
         {"fall"}},
        {"axles apart by less than the settle time: one pass, the peak of all",
         {{0, 150}, {500, 6000}, {1000, 0}, {3000, 8000}, {3500, 0}, {6400, 0}, {6600, 0}},
         -1,
         {0},
         {{0, 3500}},
         {8000},
         {"fall"}},
        {"two vehicles apart by more: two passes",
         {{0, 500}, {1000, 0}, {4000, 0}, {9000, 700}, {9500, 0}, {13000, 0}},
         -1,
         {0, 9000},
         {{0, 1000}, {9000, 9500}},
         {500, 700},
         {"fall", "fall"}},
        {"the line closes while loaded: ended there, as a break of the link",
         {{0, 800}, {1000, 900}},
         2000,
         {0},
         {{0, 2000}},
         {900},
         {"link"}},
        {"the line closes after the fall, before the settle time: ended at the fall",
         {{0, 800}, {1000, 0}},
         2000,
         {0},
         {{0, 1000}},
         {800},
         {"fall"}},
        {"the platform still loaded at the end: begun, not ended", {{0, 800}, {10000, 900}}, -1, {0}, {}, {}, {}},
    };
    // SCOPED_TRACE tags every failure with the case name, because all cases share one test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Seen s = run(c.readings, c.closeAt);
        EXPECT_EQ(s.began, c.began);
        EXPECT_EQ(s.ended, c.ended);
        EXPECT_EQ(s.peaks, c.peaks);
        EXPECT_EQ(s.endings, c.endings);
    }
}

// Rise at T0, fall at 2500, then a quiet reading exactly SettleMs after the fall: reaching
// SettleMs is enough to end the pass, and the duration runs from 0 to 2500.
TEST(PassWatch, DurationIsFromTheRiseToTheLastFall)
{
    PassWatch w;
    w.reading(500, "500", true, T0);
    w.reading(0, "0", false, T0.addMSecs(2500));
    const PassWatch::Step step = w.reading(0, "0", false, T0.addMSecs(2500 + PassWatch::SettleMs));
    ASSERT_TRUE(step.ended);
    EXPECT_EQ(step.pass.durationMs(), 2500);
    EXPECT_EQ(step.pass.peakText, "500");
    EXPECT_FALSE(w.onPlatform());
}

// A reading the instrument cannot show (noise, an overload sent as a number)
// keeps the platform loaded but is never the pass's peak.
TEST(PassWatch, AnImplausibleReadingIsNoPeak)
{
    // The trailing false marks a reading as implausible: it still begins a pass and keeps the
    // platform loaded, but peakText stays empty, and 9999999 later loses the peak to the smaller
    // but plausible 5200.
    PassWatch w;
    const QDateTime t0(QDate(2026, 3, 17), QTime(10, 0, 0));
    EXPECT_TRUE(w.reading(999999999, QStringLiteral("999999999"), true, t0, false).began);
    EXPECT_EQ(w.current().peakText, QString());
    w.reading(5200, QStringLiteral("5200"), true, t0.addMSecs(100));
    w.reading(9999999, QStringLiteral("9999999"), true, t0.addMSecs(200), false);
    w.reading(0, QStringLiteral("0"), false, t0.addMSecs(300));
    const PassWatch::Step end = w.reading(0, QStringLiteral("0"), false, t0.addMSecs(3400));
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.pass.peakText, QStringLiteral("5200"));
    EXPECT_DOUBLE_EQ(end.pass.peak, 5200);
}


// Random captures and settings through the dynamic processing and the live
// axle detection, built with the address and undefined-behaviour sanitizers:
// whatever the input, nothing is read outside the series, and a weighing
// that is to be recorded has a finite weight and a text for every axle.
//
// ZV_FUZZ_ITERATIONS=N runs N cases instead of the short default.
#include "scale/core/autoweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/weighttelegram.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

using namespace zv::scale;

namespace {

class Random {
public:
    explicit Random(std::uint32_t seed) : m_gen(seed) {}
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_gen); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template<typename T>
    T pick(std::initializer_list<T> items)
    {
        return *(items.begin() + between(0, int(items.size()) - 1));
    }

private:
    std::mt19937 m_gen;
};

// One line of a capture: mostly telegrams, sometimes anything at all.
QString randomLine(Random &rnd, double level)
{
    switch (rnd.between(0, 9)) {
    case 0: { // arbitrary characters, also beyond Latin-1
        QString s;
        const int n = rnd.between(0, 20);
        for (int i = 0; i < n; ++i)
            s.append(QChar(char16_t(rnd.pick<int>({rnd.between(0, 127), rnd.between(0, 0xFFFF)}))));
        return s;
    }
    case 1: { // digits and points in any order
        QString s;
        const int n = rnd.between(0, rnd.chance(5) ? 400 : 12);
        for (int i = 0; i < n; ++i)
            s.append(QLatin1Char("0123456789.."[rnd.between(0, 11)]));
        return s;
    }
    case 2:
        return QString();
    case 3:
        return QString::number(rnd.real(0, 100), 'f', 2);
    default: // a telegram near the current level
        return QString::asprintf("ST,GS,+%07lld%s", static_cast<long long>(std::max(0.0, level)),
                                 rnd.chance(50) ? "kg" : "");
    }
}

QStringList randomCapture(Random &rnd)
{
    const int size = rnd.chance(3) ? rnd.between(MaxCaptureLines - 5, MaxCaptureLines + 200) : rnd.between(0, 600);
    QStringList lines;
    lines.reserve(size);
    double level = 0;
    double step = 0;
    for (int i = 0; i < size; ++i) {
        // Humps of random height and steepness, with noise.
        if (rnd.chance(8))
            step = rnd.real(-2000, 2000);
        level = std::clamp(level + step + rnd.real(-50, 50), -1000.0, 40000.0);
        lines.append(randomLine(rnd, level));
    }
    return lines;
}

ProcessingSettings randomSettings(Random &rnd)
{
    ProcessingSettings s;
    if (rnd.chance(50)) {
        // Settings of a working scale, so that many captures reach the weights.
        s.AxleCountToFind = rnd.between(1, 4);
        s.NumberPointIntegral = rnd.pick<int>({-1, 5, 7, 9});
        s.KoffFactor = coefficientFactor(rnd.between(0, 10));
        s.LimitLoad = rnd.pick<int>({10000, 18000});
        return s;
    }
    s.LimitWeight = rnd.pick<int>({100, 0, -1, 1, 5000, INT_MAX, INT_MIN, rnd.between(-1000, 100000)});
    s.LimitLoad = rnd.pick<int>({10000, 18000, 0, -5, 1000, 15000, 15001, 20000, INT_MAX, rnd.between(-10, 30000)});
    s.DecimalPoint = rnd.pick<int>({0, 2, 0, 1, -3, 17});
    s.PlatformScalesWidth = rnd.pick<int>({600, 0, -600, 1, INT_MAX, rnd.between(-100, 5000)});
    s.NumberPointIntegral = rnd.pick<int>({-1, 5, 7, 9, 3, 0, INT_MIN, 11});
    s.KoffFactor =
        rnd.pick<double>({1.0, coefficientFactor(rnd.between(0, 10)), 0.0, -1.0,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300});
    s.AxleCountToFind = rnd.pick<int>({rnd.between(0, 8), rnd.between(-3, 60), INT_MAX, 100000});
    s.AutoMode = rnd.chance(50);
    return s;
}

int iterations()
{
    if (const char *v = std::getenv("ZV_FUZZ_ITERATIONS"))
        return std::max(1, std::atoi(v));
    return 400;
}

TEST(FuzzDynamic, RandomCapturesNeverReadOutsideTheSeriesNorRecordAnInvalidWeight)
{
    Random rnd(20261212);
    const int n = iterations();
    int weighedCases = 0;
    for (int iter = 0; iter < n; ++iter) {
        const QStringList lines = randomCapture(rnd);
        const ProcessingSettings s = randomSettings(rnd);
        const ProcessingResult r = DataProcessing(lines, s);
        SCOPED_TRACE(iter);

        ASSERT_LE(r.lines, MaxCaptureLines);
        ASSERT_EQ(r.captureCut, lines.size() > MaxCaptureLines);
        ASSERT_EQ(r.readings.size(), size_t(r.lines));
        ASSERT_LE(r.accepted.size(), r.readings.size());
        for (double v : r.readings)
            ASSERT_TRUE(std::isfinite(v));
        const bool weighed = r.outcome == ProcessingOutcome::Recorded || r.outcome == ProcessingOutcome::SpeedQuestion;
        if (!weighed) {
            ASSERT_TRUE(r.axles.empty());
            ASSERT_FALSE(r.stopText().isEmpty());
            continue;
        }
        ++weighedCases;
        ASSERT_EQ(r.axles.size(), size_t(s.AxleCountToFind));
        ASSERT_TRUE(std::isfinite(r.total)) << r.total;
        ASSERT_FALSE(r.totalText.isEmpty());
        const int count = r.readingCount();
        for (const AxleResult &a : r.axles) {
            ASSERT_TRUE(std::isfinite(a.weight)) << "axle " << a.number;
            ASSERT_FALSE(a.weightText.isEmpty());
            ASSERT_GE(a.peak, 0);
            ASSERT_LT(a.peak, count);
            ASSERT_GE(a.end, 0);
            ASSERT_LT(a.end, count);
            if (a.speedKmh) {
                ASSERT_FALSE(std::isnan(*a.speedKmh));
            }
        }
        ASSERT_EQ(r.outcome == ProcessingOutcome::SpeedQuestion, !r.speedQuestionText(QStringLiteral("X")).isEmpty());
    }
    std::printf("%d of %d random captures gave axle weights\n", weighedCases, n);
}

TEST(FuzzDynamic, RandomReadingsKeepTheLiveCountConsistent)
{
    Random rnd(7);
    const int n = iterations() * 100;
    AutoWeighing w;
    w.setSettings(100, 0);
    w.switchAutomatic(true);
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        if (rnd.chance(1)) {
            w.setSettings(rnd.pick<int>({100, 0, INT_MAX, INT_MIN}), rnd.pick<int>({0, 2}));
            if (rnd.chance(50)) {
                ASSERT_EQ(w.endMeasurement(), counted);
            }
        }
        const QString line = randomLine(rnd, rnd.real(-100, 20000));
        const LiveStep step = w.onReading(extractWeight(line.toLatin1(), rnd.chance(30)));
        if (step.started)
            counted = 0;
        counted += step.axleCounted;
        ASSERT_EQ(w.AutoAxleCount(), counted);
        if (step.row) {
            ASSERT_FALSE(step.row->weight.isEmpty());
        }
    }
}

} // namespace

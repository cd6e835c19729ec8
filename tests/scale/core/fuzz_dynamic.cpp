// Random captures and settings through the dynamic processing and the live
// axle detection, built with the address and undefined-behaviour sanitizers:
// whatever the input, nothing is read outside the series, and a weighing
// that is to be recorded has a finite weight and a text for every axle,
// within the instrument's range (never negative, never above Max + 9e, a
// multiple of e), whatever bytes, signs and numbers the line carried and
// whatever arrival times the readings had.
//
// ZV_FUZZ_ITERATIONS=N runs N cases instead of the short default.
#include "scale/core/autoweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/vehiclegaps.h"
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
QString randomLine(Random &rnd, double level, bool clean = false)
{
    // A clean line carries telegrams and now and then nothing.
    switch (clean ? rnd.pick<int>({4, 4, 4, 4, 4, 4, 4, 4, 4, 0}) : rnd.between(0, 9)) {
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
        return rnd.chance(50) ? QString()
                              : QString::asprintf("%+0*lld", rnd.between(1, 12),
                                                  static_cast<long long>(rnd.real(-3e9, 3e9) * rnd.real(0, 1)));
    case 3:
        return rnd.chance(50) ? QString::number(rnd.real(0, 100), 'f', 2)
                              : QString::asprintf("%s,GS,%c%07lld%s", rnd.pick<const char *>({"ST", "US", "OL", "UL"}),
                                                  rnd.chance(20) ? '-' : '+',
                                                  static_cast<long long>(std::fabs(level) * rnd.real(0, 2)),
                                                  rnd.pick<const char *>({"kg", " t", ""}));
    default: // a telegram near the current level
        return QString::asprintf("ST,GS,%c%07lld%s", level < 0 ? '-' : '+', static_cast<long long>(std::fabs(level)),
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
    // Most captures are telegrams of a working line; the others carry noise
    // of every kind, numbers out of any range and overloads among them.
    const bool clean = rnd.chance(60);
    for (int i = 0; i < size; ++i) {
        // Humps of random height and steepness, with noise.
        if (rnd.chance(8))
            step = rnd.real(-2000, 2000);
        level = std::clamp(level + step + rnd.real(-50, 50), clean ? -300.0 : -1000.0, clean ? 25000.0 : 40000.0);
        lines.append(randomLine(rnd, level, clean));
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
    s.MaxKg = rnd.pick<double>({30000, 60000, 1000, rnd.real(1, 100000)});
    s.MinKg = rnd.pick<double>({200, 0, 20, rnd.real(0, s.MaxKg)});
    s.IntervalKg = rnd.pick<double>({10, 1, 20, 50, 5});
    return s;
}

// Arrival times of the lines: none, steady at some rate, in bursts, or going
// anywhere (a damaged archive row).
QList<qint64> randomTimes(Random &rnd, qsizetype lines)
{
    QList<qint64> times;
    switch (rnd.between(0, 3)) {
    case 0:
        return times;
    case 1: {
        const double step = 1000.0 / rnd.pick<int>({10, 25, 50, 80, 1000});
        for (qsizetype i = 0; i < lines; ++i)
            times.append(qint64(double(i) * step));
        return times;
    }
    case 2: {
        const int block = rnd.between(1, 40);
        for (qsizetype i = 0; i < lines; ++i)
            times.append(qint64(i / block) * 20 * block);
        return times;
    }
    default:
        for (qsizetype i = 0; i < lines; ++i)
            times.append(rnd.chance(90) ? qint64(i * 20) : rnd.pick<qint64>({0, -5, 1LL << 40, rnd.between(0, 100000)}));
        return times;
    }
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
        const QList<qint64> times = randomTimes(rnd, lines.size());
        const ProcessingResult r = DataProcessing(lines, s, times);
        SCOPED_TRACE(iter);
        // The several-vehicles rules read the same readings and times.
        for (const VehicleGap &g : vehicleGaps(r.readings, s.PlatformScalesWidth, times))
            ASSERT_TRUE(std::isfinite(g.seconds) && std::isfinite(g.metres));
        for (int start : vehicleStarts(r.readings, times, VehicleEmptyMs))
            ASSERT_TRUE(start > 0 && start < r.lines);

        ASSERT_LE(r.lines, MaxCaptureLines);
        ASSERT_EQ(r.captureCut, lines.size() > MaxCaptureLines);
        // A refused capture stops before its readings are taken.
        const bool refused = r.outcome == ProcessingOutcome::OutOfRange || r.outcome == ProcessingOutcome::NotZeroed;
        ASSERT_EQ(r.readings.size(), refused && r.readings.empty() ? 0 : size_t(r.lines));
        if (!r.timed) {
            ASSERT_LE(r.accepted.size(), r.readings.size());
        }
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
        // Within the declared instrument, in the journal's unit, a multiple of e.
        const double unit = s.DecimalPoint == 0 ? 1.0 : 0.001;
        const double upper = (s.MaxKg + 9 * s.IntervalKg) * unit;
        const double e = s.IntervalKg * unit;
        auto onInterval = [&](double w) {
            const double steps = w / e;
            return std::fabs(steps - std::round(steps)) < 1e-6;
        };
        ASSERT_GE(r.total, s.MinKg * unit);
        ASSERT_LE(r.total, upper * double(r.axles.size()));
        ASSERT_TRUE(onInterval(r.total)) << r.total;
        ASSERT_LE(std::fabs(r.emptyLevel), ZeroRangeShare * s.MaxKg * unit + 1e-9);
        const int count = r.readingCount();
        for (const AxleResult &a : r.axles) {
            ASSERT_TRUE(std::isfinite(a.weight)) << "axle " << a.number;
            ASSERT_FALSE(a.weightText.isEmpty());
            ASSERT_GE(a.weight, s.MinKg * unit) << "axle " << a.number;
            ASSERT_LE(a.weight, upper) << "axle " << a.number;
            ASSERT_TRUE(onInterval(a.weight)) << a.weight;
            ASSERT_FALSE(a.weightText.startsWith(QLatin1Char('-')));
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
    w.setUpperLimit(30090);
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
            // A row of the axle table: a weight the instrument can show.
            ASSERT_FALSE(step.row->weight.isEmpty());
            bool ok = false;
            const double weight = step.row->weight.toDouble(&ok);
            ASSERT_TRUE(ok) << step.row->weight.toStdString();
            ASSERT_GE(weight, 0);
            ASSERT_LE(weight, 30090);
        }
    }
}

} // namespace

// Several vehicles in one measurement: the empty stretches of the platform
// between axles, measured at the crossing speed.
#include <gtest/gtest.h>

#include "scale/core/dynamicprocessing.h"
#include "scale/core/vehiclegaps.h"

#include <cmath>

using namespace zv::scale;

namespace {

constexpr int Width = 600; // mm

// Readings of axles at the given distances from the first (m) crossing a
// platform of Width at a steady speed (m/s), one reading every
// ReadingInterval; `pauseAfter`/`pauseSeconds` hold the platform empty longer
// after one axle (a vehicle that stopped).
std::vector<double> crossing(const std::vector<double> &axles, double speed, int pauseAfter = -1,
                             double pauseSeconds = 0)
{
    std::vector<std::pair<double, double>> loaded; // seconds on, off
    double shift = 0;
    for (size_t i = 0; i < axles.size(); ++i) {
        const double on = axles[i] / speed + shift;
        loaded.push_back({on, on + Width / 1000.0 / speed});
        if (int(i) == pauseAfter)
            shift += pauseSeconds;
    }
    const int lines = int(std::ceil((loaded.back().second + 1) / ReadingInterval));
    std::vector<double> r(size_t(lines), 0.0);
    for (int k = 0; k < lines; ++k)
        for (const auto &[on, off] : loaded)
            if (k * ReadingInterval >= on && k * ReadingInterval < off)
                r[size_t(k)] = 5000;
    return r;
}

} // namespace

TEST(VehicleGaps, OneVehicleIsNeverSplitAndSeveralAre)
{
    struct Case {
        const char *what;
        std::vector<double> axles;
        double speed;
        std::vector<int> gapsAfter;
        int pauseAfter = -1;
        double pauseSeconds = 0;
    };
    const Case cases[] = {
        {"three-axle lorry", {0, 3.5, 4.8}, 1.5, {}},
        {"tractor and semi-trailer, 7.5 m to the trailer", {0, 3.6, 11.1, 12.4, 13.7}, 2.0, {}},
        {"the same creeping at 0.3 m/s", {0, 3.6, 11.1, 12.4, 13.7}, 0.3, {}},
        {"two lorries 20 m apart", {0, 4, 24, 28}, 1.5, {2}},
        {"three passes", {0, 4, 30, 34, 35.3, 60, 64}, 2.0, {2, 5}},
        {"a lorry that stood still between its axles for 90 s", {0, 4}, 1.5, {1}, 0, 90},
        // A stand between the axles cannot be told from a distance by the
        // readings: it asks too, which costs one answer.
        {"a lorry that stood still for 20 s", {0, 4}, 1.5, {1}, 0, 20},
    };
    for (const Case &c : cases) {
        const auto gaps = vehicleGaps(crossing(c.axles, c.speed, c.pauseAfter, c.pauseSeconds), Width);
        std::vector<int> after;
        for (const VehicleGap &g : gaps)
            after.push_back(g.afterLoad);
        EXPECT_EQ(after, c.gapsAfter) << c.what;
    }
}

TEST(VehicleGaps, ShortDipsBelongToTheAxleAndNothingIsNoGap)
{
    // A reading lost under the axle (two lines below the threshold) does not
    // make a second load, so no distance is measured from it.
    std::vector<double> r = crossing({0, 30}, 2.0);
    EXPECT_EQ(vehicleGaps(r, Width).size(), 1u);
    int firstLoad = 0;
    while (r[size_t(firstLoad)] == 0)
        ++firstLoad;
    r[size_t(firstLoad + 5)] = 0;
    r[size_t(firstLoad + 6)] = 0;
    const auto gaps = vehicleGaps(r, Width);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].afterLoad, 1);
    EXPECT_NEAR(gaps[0].metres, 30, 3);

    EXPECT_TRUE(vehicleGaps({}, Width).empty());
    EXPECT_TRUE(vehicleGaps(std::vector<double>(500, 0.0), Width).empty());
    // Without the platform's width only a long stand counts.
    EXPECT_TRUE(vehicleGaps(crossing({0, 30}, 2.0), 0).empty());
}

TEST(VehicleGaps, QuestionNamesWhereThePlatformWasEmpty)
{
    const auto gaps = vehicleGaps(crossing({0, 4, 24, 28}, 1.5), Width);
    EXPECT_EQ(severalVehiclesQuestion(gaps, 4),
              QStringLiteral("Похоже, в измерении несколько транспортных средств: платформа была пустой после 2-й оси "
                             "(≈20 м). Записать измерение (осей: 4) как одно взвешивание?"));
}

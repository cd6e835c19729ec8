#include "scale/core/vehiclegaps.h"

#include "scale/core/dynamicprocessing.h"

#include <cmath>

namespace zv::scale {

namespace {

struct Load {
    int first = 0; // line of the first reading
    int last = 0;  // line of the last reading
    int lines() const { return last - first + 1; }
};

// Runs of readings above the threshold; dips shorter than MinEmptySeconds
// belong to the run around them.
std::vector<Load> loadsOf(const std::vector<double> &readings)
{
    const int minEmpty = int(std::lround(MinEmptySeconds / ReadingInterval));
    std::vector<Load> loads;
    for (int i = 0; i < int(readings.size()); ++i) {
        if (readings[size_t(i)] <= 0)
            continue;
        if (!loads.empty() && i - loads.back().last - 1 < minEmpty)
            loads.back().last = i;
        else
            loads.push_back({i, i});
    }
    return loads;
}

} // namespace

std::vector<VehicleGap> vehicleGaps(const std::vector<double> &readings, int platformWidthMm)
{
    const std::vector<Load> loads = loadsOf(readings);
    std::vector<VehicleGap> gaps;
    const double width = platformWidthMm > 0 ? platformWidthMm / 1000.0 : 0.0;
    for (size_t j = 1; j < loads.size(); ++j) {
        const Load &before = loads[j - 1];
        const Load &after = loads[j];
        VehicleGap gap;
        gap.afterLoad = int(j);
        gap.seconds = (after.first - before.last - 1) * ReadingInterval;
        // An axle crosses the platform's width in the time its load lasts; the
        // tyre's own length is left out, which makes the speed and the distance
        // smaller, never larger.
        if (width > 0) {
            const double speed =
                (width / (before.lines() * ReadingInterval) + width / (after.lines() * ReadingInterval)) / 2;
            gap.metres = speed * (after.first - before.first) * ReadingInterval;
        }
        if (gap.metres > MaxAxleSpacingMetres || gap.seconds > MaxAxlePauseSeconds)
            gaps.push_back(gap);
    }
    return gaps;
}

QString severalVehiclesQuestion(const std::vector<VehicleGap> &gaps, int axles)
{
    QString where;
    for (const VehicleGap &g : gaps) {
        if (!where.isEmpty())
            where += QStringLiteral(", ");
        where += QStringLiteral("после %1-й оси").arg(g.afterLoad);
        if (g.metres > 0)
            where += QStringLiteral(" (≈%1 м)").arg(std::lround(g.metres));
        else
            where += QStringLiteral(" (%1 с)").arg(std::lround(g.seconds));
    }
    return QStringLiteral("Похоже, в измерении несколько транспортных средств: платформа была пустой %1. "
                          "Записать измерение (осей: %2) как одно взвешивание?")
        .arg(where)
        .arg(axles);
}

} // namespace zv::scale

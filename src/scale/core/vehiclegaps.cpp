#include "scale/core/vehiclegaps.h"

#include "scale/core/dynamicprocessing.h"

#include <algorithm>
#include <cmath>

namespace zv::scale {

namespace {

struct Load {
    int first = 0; // line of the first reading
    int last = 0;  // line of the last reading
    int lines() const { return last - first + 1; }
};

// Time of line i, s from the capture's start.
class LineClock {
public:
    LineClock(const QList<qint64> &timesMs, size_t lines) : m_times(timesMs), m_timed(timesMs.size() >= qsizetype(lines)) {}
    double at(int i) const { return m_timed ? m_times[i] / 1000.0 : i * ReadingInterval; }
    // Seconds one line stands for around line i (the next line's arrival).
    double lineSeconds(int i, int lines) const
    {
        if (!m_timed || lines < 2)
            return ReadingInterval;
        const int a = std::max(0, std::min(i, lines - 2));
        return std::max(0.0, at(a + 1) - at(a));
    }

private:
    const QList<qint64> &m_times;
    bool m_timed;
};

// Runs of readings above the threshold; dips shorter than MinEmptySeconds
// belong to the run around them.
std::vector<Load> loadsOf(const std::vector<double> &readings, const LineClock &clock)
{
    std::vector<Load> loads;
    for (int i = 0; i < int(readings.size()); ++i) {
        if (readings[size_t(i)] <= 0)
            continue;
        if (!loads.empty() && clock.at(i) - clock.at(loads.back().last) < MinEmptySeconds + 1e-9)
            loads.back().last = i;
        else
            loads.push_back({i, i});
    }
    return loads;
}

} // namespace

std::vector<VehicleGap> vehicleGaps(const std::vector<double> &readings, int platformWidthMm,
                                    const QList<qint64> &timesMs)
{
    const LineClock clock(timesMs, readings.size());
    const int lines = int(readings.size());
    const std::vector<Load> loads = loadsOf(readings, clock);
    std::vector<VehicleGap> gaps;
    const double width = platformWidthMm > 0 ? platformWidthMm / 1000.0 : 0.0;
    // How long a load lasted: from its first line to the end of its last.
    auto lasted = [&](const Load &l) { return clock.at(l.last) - clock.at(l.first) + clock.lineSeconds(l.last, lines); };
    for (size_t j = 1; j < loads.size(); ++j) {
        const Load &before = loads[j - 1];
        const Load &after = loads[j];
        VehicleGap gap;
        gap.afterLoad = int(j);
        gap.seconds = std::max(0.0, clock.at(after.first) - clock.at(before.last) - clock.lineSeconds(before.last, lines));
        // An axle crosses the platform's width in the time its load lasts; the
        // tyre's own length is left out, which makes the speed and the distance
        // smaller, never larger.
        if (width > 0 && lasted(before) > 0 && lasted(after) > 0) {
            const double speed = (width / lasted(before) + width / lasted(after)) / 2;
            gap.metres = speed * (clock.at(after.first) - clock.at(before.first));
        }
        if (gap.metres > MaxAxleSpacingMetres || gap.seconds > MaxAxlePauseSeconds)
            gaps.push_back(gap);
    }
    return gaps;
}

std::vector<int> vehicleStarts(const std::vector<double> &readings, const QList<qint64> &timesMs, qint64 emptyMs)
{
    const LineClock clock(timesMs, readings.size());
    std::vector<int> starts;
    int last = -1; // the last loaded line
    for (int i = 0; i < int(readings.size()); ++i) {
        if (readings[size_t(i)] <= 0)
            continue;
        // Empty from the line after the last load to this one.
        if (last >= 0 && (clock.at(i) - clock.at(last)) * 1000.0 >= double(emptyMs))
            starts.push_back(i);
        last = i;
    }
    return starts;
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

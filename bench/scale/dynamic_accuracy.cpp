// Accuracy of the dynamic processing on simulated crossings: vehicles with
// known axle loads driven across the platform at several speeds and noise
// amplitudes, their readings written as the indicator writes them and
// processed as the workstation does. Prints, per speed and noise, the median
// and the worst axle error and how many crossings did not give all axles.
//
//   build/bin/dynamic_accuracy [--seeds N] [--auto] [--integral 5|7|9]
//
// --auto takes the number of axles from the live detection instead of the
// operator's choice; --integral takes the mean over that many points around
// each peak.
#include "scale/core/autoweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/simulator.h"
#include "scale/core/weighttelegram.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zv::scale;

namespace {

struct Vehicle {
    const char *name;
    std::vector<double> axles;
    std::vector<double> spacing;
};

const Vehicle kVehicles[] = {
    {"2 axles", {5200, 9800}, {3800}},
    {"3 axles", {6000, 8000, 8000}, {3200, 1300}},
    {"5 axles", {6500, 8800, 8800, 7200, 7200}, {3600, 1350, 5200, 1310}},
};

struct Cell {
    std::vector<double> errors; // kg, signed
    int crossings = 0;
    int failed = 0; // not all axles found, or a wrong live count
    int questioned = 0;
    int shifted = 0; // an axle more than 5 % off its load
};

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seeds = 20;
    bool live = false;
    int integral = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc)
            seeds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--auto"))
            live = true;
        else if (!std::strcmp(argv[i], "--integral") && i + 1 < argc)
            integral = std::atoi(argv[++i]);
    }

    const double speeds[] = {2, 3, 4, 5, 6, 7};
    const double noises[] = {0, 20, 50, 100};
    std::printf("| Speed km/h | Noise ±kg | Axles | Median error kg | Median |error| kg | Worst |error| kg "
                "| Worst %% of load | Crossings with an axle > 5 %% off | Crossings without all axles |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (double speed : speeds) {
        for (double noise : noises) {
            Cell cell;
            double worstShare = 0;
            for (const Vehicle &veh : kVehicles) {
                for (int seed = 1; seed <= seeds; ++seed) {
                    VehicleCrossing v;
                    v.axlesKg = veh.axles;
                    v.spacingMm = veh.spacing;
                    v.speedKmh = speed;
                    v.noiseKg = noise;
                    v.seed = std::uint32_t(seed);
                    const SimScenario s = vehicleScenario(v);
                    QStringList lines;
                    ProcessingSettings settings;
                    settings.AxleCountToFind = int(veh.axles.size());
                    settings.NumberPointIntegral = integral;
                    settings.LimitLoad = 10000; // scale interval 10 kg: rounding adds at most 5 kg
                    AutoWeighing detection;
                    detection.setSettings(settings.LimitWeight, 0);
                    detection.switchAutomatic(true);
                    for (const SimReading &r : s.readings) {
                        const QByteArray t = makeTelegram(r.kg, r.stable, TelegramForm{});
                        const QString line = QString::fromLatin1(t.trimmed());
                        if (!live || detection.captureOn())
                            lines.append(line);
                        if (live)
                            detection.onReading(extractWeight(t, false));
                    }
                    if (live) {
                        settings.AutoMode = true;
                        settings.AxleCountToFind = detection.endMeasurement();
                    }
                    ++cell.crossings;
                    const ProcessingResult res = DataProcessing(lines, settings);
                    if ((res.outcome != ProcessingOutcome::Recorded && res.outcome != ProcessingOutcome::SpeedQuestion)
                        || res.axles.size() != veh.axles.size()) {
                        ++cell.failed;
                        continue;
                    }
                    if (res.outcome == ProcessingOutcome::SpeedQuestion)
                        ++cell.questioned;
                    bool off = false;
                    for (size_t k = 0; k < veh.axles.size(); ++k) {
                        const double e = res.axles[k].weight - veh.axles[k];
                        cell.errors.push_back(e);
                        worstShare = std::max(worstShare, std::fabs(e) / veh.axles[k] * 100);
                        off = off || std::fabs(e) > veh.axles[k] * 0.05;
                    }
                    cell.shifted += off ? 1 : 0;
                }
            }
            std::vector<double> abs;
            for (double e : cell.errors)
                abs.push_back(std::fabs(e));
            const double worst = abs.empty() ? NAN : *std::max_element(abs.begin(), abs.end());
            std::printf("| %.0f | %.0f | %zu | %+.0f | %.0f | %.0f | %.2f | %d of %d | %d%s |\n", speed, noise,
                        cell.errors.size(), median(cell.errors), median(abs), worst, worstShare, cell.shifted,
                        cell.crossings, cell.failed, cell.questioned ? " (speed question asked)" : "");
        }
    }
    return 0;
}

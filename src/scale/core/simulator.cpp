/*
 * Builds the readings a simulated weight indicator sends: a constant weight, weights held in turn,
 * an axle-by-axle static weighing, or a vehicle crossing a narrow platform without stopping. Each
 * builder turns seconds into reading counts with countFor and appends readings in time order to
 * SimScenario::readings, one per intervalMs. The static and crossing builders draw disturbance
 * from a seeded Noise, so one seed always replays the same run. makeTelegram works on its own: it
 * writes one reading as line text according to a TelegramForm.
 */
#include "scale/core/simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace zv::scale {

namespace {

int countFor(double seconds, int intervalMs)
{
    // Non-positive seconds or interval give no readings; any other span gives at least one, e.g.
    // 0.04 s at 100 ms rounds to 0 and is raised to 1.
    if (seconds <= 0 || intervalMs <= 0)
        return 0;
    return std::max(1, int(std::lround(seconds * 1000.0 / intervalMs)));
}

// Uniform disturbance in [-amplitude, amplitude]; mt19937 output is the same
// everywhere, so a seed replays the same run.
class Noise {
public:
    Noise(double amplitude, std::uint32_t seed) : m_amplitude(amplitude), m_gen(seed) {}
    double next()
    {
        if (m_amplitude <= 0)
            return 0;
        // Dividing by the generator's largest output maps it onto 0..1 with both ends included.
        const double unit = double(m_gen()) / 4294967295.0; // 0..1
        return (unit * 2 - 1) * m_amplitude;
    }

private:
    double m_amplitude;
    std::mt19937 m_gen;
};

void appendRepeated(SimScenario &s, double kg, bool stable, int count)
{
    for (int i = 0; i < count; ++i)
        s.readings.push_back({kg, stable});
}

// Weight moving from `from` towards `to`: `count` readings strictly between
// the two, none of them stable.
void appendRamp(SimScenario &s, double from, double to, int count, Noise &noise)
{
    for (int i = 1; i <= count; ++i) {
        // Dividing by count + 1 leaves out both ends: from 0 to 1000 with count 3 gives 250, 500
        // and 750. The clamp keeps noise from pushing a reading below zero.
        const double kg = from + (to - from) * i / (count + 1);
        s.readings.push_back({std::max(0.0, kg + noise.next()), false});
    }
}

} // namespace

QByteArray makeTelegram(double kg, bool stable, const TelegramForm &form)
{
    // Drift is added before the overload test, so the overload limit is compared with the drifted
    // weight.
    kg += form.driftKg;
    if (form.overloadKg > 0 && kg > form.overloadKg) {
        // The indicator shows its overload sign instead of a weight.
        QByteArray t = form.decorated ? QByteArray(form.decimal ? "OL,GS,+99.99 t" : "OL,GS,+9999999kg")
                                      : QByteArray("OL");
        if (form.lineEnd)
            t += "\r\n";
        return t;
    }
    char body[64];
    const bool negative = kg < 0;
    const double magnitude = std::fabs(kg);
    if (form.decimal) {
        // Tonnes with two decimals: 12340 kg is written as "12.34"; the sign is written separately
        // from the magnitude.
        std::snprintf(body, sizeof body, "%.2f", magnitude / 1000.0);
    } else {
        // Whole kilograms padded to seven digits: 12340 becomes "0012340".
        std::snprintf(body, sizeof body, "%07lld", static_cast<long long>(std::llround(magnitude)));
    }
    QByteArray t;
    if (form.decorated) {
        t += stable ? "ST,GS," : "US,GS,";
        t += negative ? '-' : '+';
        t += body;
        t += form.decimal ? " t" : "kg";
    } else {
        if (negative)
            t += '-';
        t += body;
    }
    if (form.lineEnd)
        t += "\r\n";
    return t;
}

SimScenario constantScenario(double kg, int intervalMs)
{
    SimScenario s;
    s.intervalMs = intervalMs;
    s.readings.push_back({kg, true});
    return s;
}

SimScenario stepScenario(const std::vector<double> &weights, double holdSeconds, int intervalMs)
{
    SimScenario s;
    s.intervalMs = intervalMs;
    // countFor gives 0 for a non-positive hold, so the max keeps every weight present for at least
    // one reading.
    const int hold = std::max(1, countFor(holdSeconds, intervalMs));
    for (double kg : weights)
        appendRepeated(s, kg, true, hold);
    return s;
}

SimScenario staticScenario(const StaticWeighing &w, int intervalMs)
{
    SimScenario s;
    s.intervalMs = intervalMs;
    Noise noise(w.noiseKg, w.seed);
    const int ramp = countFor(w.rampSeconds, intervalMs);
    // Layout: empty lead, then for each axle a ramp on, a stable hold and a ramp off, empty gaps
    // only between axles, then an empty tail.
    appendRepeated(s, 0, true, countFor(w.leadSeconds, intervalMs));
    for (size_t i = 0; i < w.axlesKg.size(); ++i) {
        const double kg = w.axlesKg[i];
        appendRamp(s, 0, kg, ramp, noise);
        appendRepeated(s, kg, true, countFor(w.holdSeconds, intervalMs));
        appendRamp(s, kg, 0, ramp, noise);
        if (i + 1 < w.axlesKg.size())
            appendRepeated(s, 0, true, countFor(w.gapSeconds, intervalMs));
    }
    appendRepeated(s, 0, true, countFor(w.tailSeconds, intervalMs));
    return s;
}

QString validateCrossing(const VehicleCrossing &v)
{
    if (v.axlesKg.empty())
        return QStringLiteral("--axles: не заданы нагрузки на оси");
    if (v.spacingMm.size() + 1 != v.axlesKg.size())
        return QStringLiteral("--spacing: для осей (%1) нужно межосевых расстояний %2, задано %3")
            .arg(v.axlesKg.size())
            .arg(v.axlesKg.size() - 1)
            .arg(v.spacingMm.size());
    for (double kg : v.axlesKg)
        if (!(kg >= 0) || !std::isfinite(kg))
            return QStringLiteral("--axles: нагрузка на ось — число килограммов, не меньше 0");
    for (double mm : v.spacingMm)
        if (!(mm > 0) || !std::isfinite(mm))
            return QStringLiteral("--spacing: межосевое расстояние должно быть больше 0 мм");
    if (!(v.speedKmh > 0) || !std::isfinite(v.speedKmh))
        return QStringLiteral("--speed: скорость должна быть больше 0 км/ч");
    if (!(v.platformMm > 0) || !std::isfinite(v.platformMm))
        return QStringLiteral("--platform: ширина платформы должна быть больше 0 мм");
    if (!(v.contactMm > 0) || !std::isfinite(v.contactMm))
        return QStringLiteral("--contact: длина пятна контакта шины должна быть больше 0 мм");
    if (v.readingsPerSecond < 1 || v.readingsPerSecond > 1000)
        return QStringLiteral("--rate: показаний в секунду должно быть от 1 до 1000");
    if (!(v.noiseKg >= 0))
        return QStringLiteral("--noise: размах помехи должен быть не меньше 0");
    return QString();
}

SimScenario vehicleScenario(const VehicleCrossing &v)
{
    SimScenario s;
    // The interval is set before validation, so an invalid crossing still returns a usable
    // interval with no readings; e.g. 50 readings per second gives 20 ms.
    s.intervalMs = std::max(1, int(std::lround(1000.0 / std::max(1, v.readingsPerSecond))));
    if (!validateCrossing(v).isEmpty())
        return s;

    // km/h to mm/s: 5 km/h is about 1388.9 mm/s.
    const double mmPerSecond = v.speedKmh * 1000.0 * 1000.0 / 3600.0;
    const double dt = 1.0 / v.readingsPerSecond;
    const double half = v.contactMm / 2;

    // Distance of every axle behind the first one.
    std::vector<double> behind(v.axlesKg.size(), 0.0);
    for (size_t k = 1; k < behind.size(); ++k)
        behind[k] = behind[k - 1] + v.spacingMm[k - 1];

    // The share of an axle's patch, centred at x, that lies on the platform [0, width].
    auto share = [&](double x) {
        const double lo = std::max(x - half, 0.0);
        const double hi = std::min(x + half, v.platformMm);
        // Example with a 250 mm patch on a 600 mm platform: a centre at x = 0 gives lo 0 and hi
        // 125, so the share is 0.5.
        return hi > lo ? (hi - lo) / v.contactMm : 0.0;
    };

    // Start with the first patch just off the platform plus the lead time;
    // stop when the last patch has left, plus the tail time.
    const double start = -half - v.leadSeconds * mmPerSecond;
    // behind.back() is the last axle's distance behind the first; validation guarantees at least
    // one axle, so the vector is not empty.
    const double end = v.platformMm + half + behind.back() + v.tailSeconds * mmPerSecond;
    Noise noise(v.noiseKg, v.seed);
    for (long i = 0;; ++i) {
        const double front = start + i * dt * mmPerSecond;
        if (front > end)
            break;
        double kg = 0;
        bool moving = false;
        // Axles add up, so axles closer than the platform width load it together.
        for (size_t k = 0; k < v.axlesKg.size(); ++k) {
            const double f = share(front - behind[k]);
            kg += v.axlesKg[k] * f;
            moving = moving || f > 0;
        }
        // An empty platform reads a clean zero: the indicator's zero tracking.
        if (moving)
            kg = std::max(0.0, kg + noise.next());
        s.readings.push_back({kg, !moving});
    }
    return s;
}

} // namespace zv::scale

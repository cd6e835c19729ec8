#pragma once
// Several vehicles in one measurement. The platform carries one axle at a
// time, so the readings of a crossing are humps separated by an empty
// platform. Between the axles of one vehicle the empty stretch is short: the
// axle spacing at the crossing speed. A stretch whose length, at the speed
// the axles crossed the platform, is longer than any vehicle's axle spacing
// (or an empty platform for longer than a vehicle would pause) lies between
// two vehicles. The weighing page asks before recording such a measurement
// as one weighing.
#include <QList>
#include <QString>

#include <vector>

namespace zv::scale {

// Longest distance between two neighbouring axles of one road train, m.
inline constexpr double MaxAxleSpacingMetres = 12.0;
// An empty platform for this long splits the measurement whatever the speed, s.
inline constexpr double MaxAxlePauseSeconds = 60.0;
// Shorter dips below the threshold belong to the axle on the platform, s.
inline constexpr double MinEmptySeconds = 0.1;

// An empty stretch between two loads of the platform that lies between two
// vehicles.
struct VehicleGap {
    int afterLoad = 0;  // loads of the platform (axles) before the gap, from 1
    double seconds = 0; // how long the platform stood empty
    double metres = 0;  // front-to-front distance of the two axles; 0 when not known
};

// The gaps between vehicles in a measurement's readings (one a line, 0 where
// the line has no reading above the threshold) on a platform of the given
// width. `timesMs`: the arrival of each line (ms from the capture's start);
// without them the lines are ReadingInterval apart.
std::vector<VehicleGap> vehicleGaps(const std::vector<double> &readings, int platformWidthMm,
                                    const QList<qint64> &timesMs = {});

// The platform stood empty at least this long between two vehicles: the
// crossings of the platform end there (PassWatch::SettleMs).
inline constexpr qint64 VehicleEmptyMs = 3000;

// The first line of every vehicle after the first in a measurement's
// readings: the platform was empty for at least `emptyMs` before it. Empty
// for one vehicle.
std::vector<int> vehicleStarts(const std::vector<double> &readings, const QList<qint64> &timesMs, qint64 emptyMs);

// The question before recording a measurement with such gaps as one weighing.
QString severalVehiclesQuestion(const std::vector<VehicleGap> &gaps, int axles);

} // namespace zv::scale

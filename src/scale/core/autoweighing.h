#pragma once
// Automatic weighing: the first reading that reaches the threshold starts a
// dynamic measurement by itself, and each axle is counted while the vehicle
// crosses. Fed one weight text at a time by the receive path; it shows
// nothing and writes nothing: each step says what the weighing page is to
// show and which axle row it is to write.
//
// An axle is a rising run (six readings each greater than the one before)
// followed by a falling run (six readings each smaller). Readings below the
// threshold are dropped, so the humps of the axles join end to end; only the
// six newest readings are needed, however long a vehicle stands.
#include "scale/core/dynamicprocessing.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv::scale {

// What one reading did.
struct LiveStep {
    bool accepted = false;      // the reading reached the threshold and was taken
    bool started = false;       // it started a measurement: clear the axle rows, show the measurement
    bool axleCounted = false;   // an axle has passed
    std::optional<AxleRow> row; // the axle row to write (whole-number setting only)
};

class AutoWeighing {
public:
    // Texts of the weighing page and the main window.
    static QString autoModeText();  // LbAuto
    static QString measuringText(); // lbMessage
    static QString stopCaption();   // caption of the measurement button after an automatic start

    // Threshold and the form of the readings (DecimalPoint 0: whole numbers).
    void setSettings(int limitWeight, int decimalPoint);
    // Readings above this (the instrument's Max + 9e) are no weight: never
    // part of an axle nor written as one.
    void setUpperLimit(double limit) { m_upperLimit = limit; }

    // The operator's switch: on arms the next start and clears the readings;
    // off disarms (a measurement already capturing goes on, counting no axle).
    void switchAutomatic(bool on);
    // AutoMode set elsewhere (start-up, the mode choice, "Применить"): the
    // readings are kept.
    void setAutoMode(bool on) { m_autoMode = on; }
    bool autoMode() const { return m_autoMode; }

    // The next accepted reading starts a measurement; the capture stops.
    void arm();
    // The operator ends the measurement: capture off, the next start armed.
    // Returns the axles counted, the number the processing looks for.
    int endMeasurement();

    // The hook for one weight text of a received block (digits and points).
    LiveStep onReading(const QString &weightText);

    bool armed() const { return m_armed; }
    bool captureOn() const { return m_captureOn; }
    int AutoAxleCount() const { return m_axleCount; }
    // Readings taken since the detection last restarted.
    std::int64_t samplesSinceReset() const { return m_sampleIndex + 1; }
    // Axle rows written since the measurement started (whole-number setting).
    const std::vector<AxleRow> &rows() const { return m_rows; }

private:
    std::optional<double> valueOf(const QString &weightText) const;
    double sample(std::int64_t index) const { return m_ring[size_t(index) & (RingSize - 1)]; }

    static constexpr int RingSize = 8; // the six newest readings, rounded up to a power of two

    int m_limitWeight = 100;
    int m_decimalPoint = 0;
    double m_upperLimit = MaxReading;
    bool m_autoMode = false;
    bool m_armed = false;
    bool m_captureOn = false;
    bool m_detectReset = true;
    bool m_waitRise = true;
    bool m_waitFall = false;
    std::int64_t m_sampleIndex = -1;
    int m_axleCount = 0;
    double m_ring[RingSize] = {};
    std::vector<AxleRow> m_rows;
};

} // namespace zv::scale

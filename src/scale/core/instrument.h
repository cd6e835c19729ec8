#pragma once
// The declared weighing instrument in the journal's unit: its maximum
// capacity Max, its minimum Min and its scale interval e. Nothing below Min
// or above Max + 9e is recorded, and every recorded weight is a multiple of e.
#include <QString>

#include <optional>

#include "base/settingsvalues.h"

namespace zv::scale {

struct Instrument {
    double max = 30000;   // in the journal's unit
    double min = 200;
    double interval = 10; // e
    int decimalPoint = 0; // 0: kilograms; 2: tonnes with a point

    // The unit's word as the weighing page shows it: "кг" or "т".
    QString unitText() const;
    // Max + 9e: the largest reading still shown as a weight.
    double upperLimit() const { return max + 9 * interval; }
    // The weight as a multiple of e (halves away from zero).
    double toInterval(double weight) const;
    // Why `weight` (one load of the platform: an axle, a reading) is not
    // recorded; nullopt when it may be.
    std::optional<QString> refusal(double weight) const;
    // The same for the total of `axles` loads.
    std::optional<QString> totalRefusal(double total, int axles) const;
    // "Max 30000 кг, Min 200 кг, e = 10 кг": for the settings page, the About
    // window and the report.
    QString declaration() const;
    // A weight written in the unit, "12340 кг" / "12.34 т".
    QString weightWithUnit(double weight) const;
};

struct Reading;

// What a press of the measurement button makes of a reading.
struct FixDecision {
    enum class Kind {
        Take,   // record `value` (a multiple of e, within the range), written as `text`
        Wait,   // the weight moves: wait for it to settle
        Refuse, // record nothing; `message` says why
    };
    Kind kind = Kind::Refuse;
    double value = 0;
    QString text;
    QString message;
};

// A reading of the indicator: taken only when stable, not negative, not
// overloaded and within Min .. Max + 9e; a moving one is waited for.
FixDecision decideFix(const Reading &reading, const Instrument &instrument);
// A weight typed by the operator: a number, a multiple of e, within the range.
FixDecision decideTyped(const QString &text, const Instrument &instrument);

// The instrument of the applied settings.
Instrument instrumentOf(const zv::SettingsValues &settings);

// Refusals' texts, one per reason.
QString negativeWeightMessage(const QString &weightText);
QString overloadMessage();
QString notSettledMessage(); // "Вес не успокоился"
QString noDataMessage();

} // namespace zv::scale

#pragma once
// One reading of the indicator, whole: the value with its sign in the
// journal's unit, what the indicator said of it (stable, moving, overload)
// and when it arrived. Telegrams with status ("ST,GS,+0012340kg") and plain
// numbers ("0012340") are both read; for the plain ones the state is not
// known and the workstation judges stability itself (StabilityJudge).
#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <deque>

namespace zv::scale {

enum class WeightState {
    NoData,    // nothing read (port closed, silent indicator, garbage)
    Unknown,   // a number without a status: stability not said
    Stable,    // the indicator (or the workstation's judgement) says it stands still
    Moving,    // the weight is moving
    Overload,  // above the indicator's range ("OL")
    Underload, // below it ("UL")
};

enum class WeightUnit { None, Kilogram, Tonne };

struct Reading {
    bool valid = false;  // a number was read
    double value = 0;    // with its sign, in the journal's unit (kg, or t with a decimal point)
    QString text;        // the value as the weight box shows it ("-150", "12340", "12.34")
    WeightState state = WeightState::NoData;
    WeightUnit unit = WeightUnit::None; // the unit the telegram named
    bool net = false;                   // "NT": a net weight, not the gross
    bool hasStatus = false;             // the telegram said stable/moving/overload itself
    qint64 atMs = 0;                    // arrival, ms of the monotonic clock (0: not stamped)

    bool fixable() const { return valid && state == WeightState::Stable; }
};

// Most digits of a weight an indicator sends (with its leading zeros); a
// longer run of digits is noise, not a weight.
inline constexpr int MaxWeightDigits = 9;

// Reads one telegram. `decimalForm`: the journal keeps tonnes with a point
// (DecimalPoint 2), else whole kilograms; a telegram that names its unit is
// converted to the journal's, one without a unit is taken as it is. In the
// decimal form a number without a point and without a unit is no reading.
// Noise, several numbers that disagree, or a number too long: not valid.
Reading parseTelegram(const QByteArray &telegram, bool decimalForm);

// Word for the operator and the accessibility bus: "стабильно", "в движении" ...
QString stateWord(WeightState state);

// Judges stability for an indicator that does not say it: stable once the
// readings of the last `windowMs` stay within one scale interval and cover
// that whole time.
class StabilityJudge {
public:
    void setWindow(qint64 windowMs, double interval)
    {
        m_windowMs = windowMs;
        m_interval = interval;
    }
    // Feeds one reading (valid, in time order); returns whether it is stable.
    bool add(double value, qint64 atMs);
    void reset() { m_samples.clear(); }

private:
    struct Sample {
        double value;
        qint64 at;
    };
    std::deque<Sample> m_samples;
    qint64 m_windowMs = 1000;
    double m_interval = 10;
};

} // namespace zv::scale

Q_DECLARE_METATYPE(zv::scale::Reading)

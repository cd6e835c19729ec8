#pragma once
// Processing of a dynamic measurement: the lines captured while a vehicle
// crossed the platform become axle weights. A pure function of the lines and
// the settings: it shows nothing and writes nothing. The weighing page asks
// the operator what the result asks (speed, load limit) and records it.
//
// The steps: each line gives a reading; the readings that reach the
// threshold are smoothed with a nine-point quadratic filter; each axle makes
// a hump (six strictly rising values, later six strictly falling ones).
// The end of each hump gives the axle's speed across the platform; the peak
// of each hump, refined by a short filter or averaged over a window, gives
// the axle's weight, corrected by the coefficient and rounded to the scale
// interval.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "base/settingsvalues.h"
#include <vector>

namespace zv::scale {

// The settings the processing uses (applied values of belvor.ini and the
// axle count of the measurement).
struct ProcessingSettings {
    int LimitWeight = 100;         // threshold, in the indicator's whole units
    int LimitLoad = 10000;         // axle load limit, kg
    int DecimalPoint = 0;          // 0 whole kilograms, 2 tonnes with a point
    int PlatformScalesWidth = 600; // mm, for the speed of the axles
    int NumberPointIntegral = -1;  // 5, 7 or 9: mean over the peak window; anything else: off
    double KoffFactor = 1.0;       // 0.95 + 0.01 x trackbar position when used; outside 0.95..1.05: not applied
    int AxleCountToFind = 0;       // K: humps to look for
    bool AutoMode = false;         // axle rows come from the live detection, not from here
    // The declared instrument, in kilograms: no reading, axle or total
    // outside Min .. Max + 9e is recorded, every weight is a multiple of e.
    double MaxKg = 30000;
    double MinKg = 200;
    double IntervalKg = 10;
};

// Max + 9e of the settings' instrument, in the journal's unit: no reading
// above it is a weight.
double upperLimitOf(const ProcessingSettings &settings);

// The coefficient of trackbar position 0..10: 0.95 .. 1.05, the one the
// settings apply (zv::koffFactorFor).
double coefficientFactor(int position);

// The processing settings of the values applied now (switched-off
// integration is -1, a switched-off coefficient 1.00) and the axles to find.
ProcessingSettings processingSettingsOf(const zv::SettingsValues &applied, int axleCountToFind);

// Threshold in the units the indicator sends: LimitWeight, or LimitWeight / 1000
// with a decimal point.
double thresholdOf(int limitWeight, int decimalPoint);

// Most lines one measurement processes; the rest of a longer capture is cut.
inline constexpr int MaxCaptureLines = 10000;
// Readings above this are no weight an indicator sends (and would overflow
// the sums of the filters): such a line counts as a line without a number.
inline constexpr double MaxReading = 1e10;
// Speed above which an axle's weight is not guaranteed, km/h.
inline constexpr double MaxAxleSpeedKmh = 7.0;
// Time between two readings when their arrival times are not known (a
// capture archived before they were kept), s.
inline constexpr double ReadingInterval = 0.02;
// The empty platform may read this share of Max away from zero; further off
// it is not zeroed and nothing is weighed on it.
inline constexpr double ZeroRangeShare = 0.02;

enum class ProcessingOutcome {
    Recorded,       // weights found; the weighing is to be recorded
    SpeedQuestion,  // weights found, but an axle was too fast or its speed is unknown: record only on Yes
    BelowThreshold, // no reading reached the threshold
    NoAxleCount,    // the number of axles to look for is 0
    AxleNotFound,   // fewer humps than axles: nothing is recorded
    OutOfRange,     // a reading, an axle or the total outside the instrument's range: nothing is recorded
    NotZeroed,      // the empty platform reads further from zero than the zero range: nothing is recorded
};

// Name of an outcome as zvtool prints it: "recorded", "below-threshold" ...
QString outcomeName(ProcessingOutcome outcome);

// One row of the axle weights table: axle number and weight, as texts.
struct AxleRow {
    QString number; // F1
    QString weight; // F2
    bool operator==(const AxleRow &) const = default;
};

struct AxleResult {
    int number = 0;                 // 1 .. K
    int end = 0;                    // p: lowest point after the hump's fall (0: fall not found)
    int peak = 0;                   // q: position of the peak in the smoothed series
    std::optional<double> speedKmh; // none when the hump's end was not found
    bool tooFast = false;           // speed above 7 km/h
    double weight = 0;              // rounded to the scale interval
    QString weightText;             // the weight as the axle row and the journal keep it
    bool overLimit = false;         // heavier than the axle load limit
};

struct ProcessingResult {
    ProcessingOutcome outcome = ProcessingOutcome::BelowThreshold;
    QString refusal;               // OutOfRange, NotZeroed: what was out of range
    int lines = 0;                 // lines processed (at most MaxCaptureLines)
    bool captureCut = false;       // the capture had more lines; only the first ones were processed
    int axlesToFind = 0;           // K
    int axlesFound = 0;            // humps found, in order from the first
    std::vector<double> readings;  // one per line: the value above the empty level, or 0 when it does not exceed the threshold
    double emptyLevel = 0;         // what the empty platform read (its drift from zero); readings are measured from it
    bool timed = false;            // speeds from the arrival times of the readings, not the assumed ReadingInterval
    std::vector<double> accepted;  // the readings that reach the threshold, in order (n of them)
    std::vector<double> smoothed;  // the accepted readings after the nine-point filter
    std::vector<AxleResult> axles; // the K axles when all were found
    double total = 0;              // the weighing's total, rounded like an axle
    QString totalText;
    std::vector<AxleRow> rows; // axle rows to write; none in automatic mode (the live detection wrote them)

    int readingCount() const { return int(accepted.size()); }
    std::vector<int> tooFastAxles() const;
    std::vector<int> unknownSpeedAxles() const;
    std::vector<int> overLimitAxles() const;

    // Texts for the operator. stateNumber is the vehicle's state number as
    // typed on the weighing page.
    QString stopText() const;                                    // why nothing is recorded; empty when recorded
    QString speedQuestionText(const QString &stateNumber) const; // question (Yes/No) before recording
    static QString speedConfirmedText(const QString &stateNumber);
    static QString speedRefusedText();
    QString overLimitText(const QString &stateNumber) const; // empty when no axle is over the limit
    QString captureCutText() const;                          // empty when nothing was cut
};

// Processes the captured lines (one reading a line). `timesMs`: the arrival
// of each line, ms from the start of the capture (ReceiveSession::Capture::
// times); without them (fewer times than lines) the readings are taken as
// ReadingInterval apart.
ProcessingResult DataProcessing(const QStringList &lines, const ProcessingSettings &settings,
                                const QList<qint64> &timesMs = {});

// Splits a capture as the capture box shows it: CR LF, LF and CR end a line;
// a last line without a line end counts, an empty text has no lines.
QStringList splitCaptureLines(const QByteArray &capture);

// The value of one captured line, read with its sign as a telegram
// (parseTelegram in the form of `decimalPoint`), when it exceeds the
// threshold; else 0.
double readingOfLine(const QString &line, double threshold, int decimalPoint = 0);

// What the empty platform reads in a series of readings (NaN where a line
// holds none): the median of a flat stretch, at least EmptyRunReadings long
// and within two scale intervals; 0 without one.
inline constexpr int EmptyRunReadings = 10;
// Flat stretches below the threshold or within `zeroRange` of zero count;
// of those the lowest.
double emptyLevelOf(const std::vector<double> &values, double threshold, double interval, double zeroRange);

// Rounds a weight to the scale interval of the settings (see the table in
// the implementation); weights of other settings come back unchanged.
double RoundWAxis(double x, int decimalPoint, int limitLoad);

// Rounds to hundredths, halves to even.
double roundHundredths(double x);

} // namespace zv::scale

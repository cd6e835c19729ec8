#include "scale/core/dynamicprocessing.h"

#include "base/settingsfile.h"
#include "scale/core/instrument.h"
#include "scale/core/reading.h"
#include "scale/core/weighttelegram.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zv::scale {

namespace {

// The series are read with a margin of zeros on both sides: the filters and
// the six-value runs look up to five places beyond the last reading and four
// before the first, and a position that holds no reading reads as 0.
constexpr int Margin = 8;

class Series {
public:
    explicit Series(const std::vector<double> &values) : m_v(values.size() + 2 * Margin, 0.0)
    {
        std::copy(values.begin(), values.end(), m_v.begin() + Margin);
        m_n = int(values.size());
    }
    int size() const { return m_n; }
    // Positions -Margin .. n - 1 + Margin are readable; the caller never goes further.
    double operator[](int i) const { return m_v[size_t(i + Margin)]; }
    double &at(int i) { return m_v[size_t(i + Margin)]; }

    bool risingAt(int i) const
    {
        const double *a = &m_v[size_t(i + Margin)];
        return a[0] < a[1] && a[1] < a[2] && a[2] < a[3] && a[3] < a[4] && a[4] < a[5];
    }
    bool fallingAt(int i) const
    {
        const double *a = &m_v[size_t(i + Margin)];
        return a[0] > a[1] && a[1] > a[2] && a[2] > a[3] && a[3] > a[4] && a[4] > a[5];
    }

    std::vector<double> values() const { return std::vector<double>(m_v.begin() + Margin, m_v.begin() + Margin + m_n); }

private:
    std::vector<double> m_v;
    int m_n = 0;
};

// Nine-point quadratic smoothing centred on k (reads k - 4 .. k + 4).
double ninePoint(const Series &b, int k)
{
    return (-21 * b[k - 4] + 14 * b[k - 3] + 39 * b[k - 2] + 54 * b[k - 1] + 59 * b[k] + 54 * b[k + 1] + 39 * b[k + 2]
            + 14 * b[k + 3] - 21 * b[k + 4])
           / 231;
}

double sevenPoint(const Series &a, int p)
{
    return (-2 * a[p - 3] + 3 * a[p - 2] + 6 * a[p - 1] + 7 * a[p] + 6 * a[p + 1] + 3 * a[p + 2] - 2 * a[p + 3]) / 21;
}

double fivePoint(const Series &a, int p)
{
    return (-3 * a[p - 2] + 12 * a[p - 1] + 17 * a[p] + 12 * a[p + 1] - 3 * a[p + 2]) / 35;
}

bool integrationOn(int points) { return points == 5 || points == 7 || points == 9; }

QString numberList(const std::vector<int> &numbers)
{
    // Each number followed by ", ", as the operator's messages have always shown them.
    QString s;
    for (int n : numbers)
        s += QString::number(n) + QStringLiteral(", ");
    return s;
}

// Ends of the humps: after each hump's fall, the lowest point before the next
// rise. p[0] = 0; p[j] = 0 when hump j's fall was not found.
std::vector<int> humpEnds(const Series &a, int k)
{
    const int n = a.size();
    std::vector<int> p(size_t(k) + 1, 0);
    int s = 0;
    for (int j = 1; j <= k; ++j) {
        s = s + 1;
        bool fallFound = false;
        // The lowest value starts above any reading: a valley that stays
        // above some fixed figure (a heavy tandem on a long platform) must
        // still end its hump, or the next scan would find the same hump again.
        double lowest = std::numeric_limits<double>::infinity();
        const int from = s;
        for (int i = from; i <= n - 1; ++i) {
            if (!fallFound && a.fallingAt(i))
                fallFound = true;
            if (fallFound) {
                if (a[i] < lowest) {
                    lowest = a[i];
                    p[size_t(j)] = i;
                    s = i;
                }
                if (a.risingAt(i))
                    break;
            }
        }
        // Without a fall here, no later scan (which starts further on) finds
        // one either: the remaining ends stay 0.
        if (!fallFound)
            break;
    }
    return p;
}

struct Peak {
    int q = 0;
    bool riseFound = false;
    bool fallFound = false;
};

// Peaks of the humps: each axle's scan starts at the lowest point after the
// previous fall. Stops at the first hump not found: a hump is found when its
// rise is, and the hump after one whose fall was never found would only be
// the same hump again.
std::vector<Peak> peaks(const Series &a, int k)
{
    const int n = a.size();
    std::vector<Peak> found;
    int s = 0;
    for (int axle = 1; axle <= k; ++axle) {
        if (!found.empty() && !found.back().fallFound)
            break;
        Peak pk;
        // The peak is a value of this hump, even where the smoothing took
        // the whole hump to 0 or below (a threshold of 0).
        double top = -std::numeric_limits<double>::infinity();
        double lowest = std::numeric_limits<double>::infinity();
        const int from = s;
        for (int i = from; i <= n - 1; ++i) {
            if (!pk.riseFound && a.risingAt(i))
                pk.riseFound = true;
            if (pk.riseFound && a[i] > top) {
                top = a[i];
                pk.q = i;
            }
            if (!pk.fallFound && a.fallingAt(i))
                pk.fallFound = true;
            if (pk.fallFound) {
                if (a[i] < lowest) {
                    lowest = a[i];
                    s = i;
                }
                if (a.risingAt(i))
                    break;
            }
        }
        if (!pk.riseFound)
            break;
        found.push_back(pk);
    }
    return found;
}

// A line that is nothing but a number ("0012340", "-0000150", "12.34"),
// the indicator's plain telegram, or that number after the words of a
// stable or moving gross or net weight and before its unit
// ("ST,GS,+0012340kg", "US,NT,-12.34 t"), read without the telegram parser;
// any other line (an overload, noise) is left to it. Reads as parseTelegram
// reads such a line.
enum class PlainLine { Number, NoReading, Other };
PlainLine readPlainLine(const QString &line, bool decimalForm, double *value)
{
    char buf[MaxWeightDigits + 4];
    int len = 0, digits = 0;
    bool negative = false, point = false;
    qsizetype i = 0;
    const qsizetype n = line.size();
    const QChar *c = line.constData();
    while (i < n && c[i] == u' ')
        ++i;
    // Status words of two letters, each followed by a comma.
    while (i + 2 < n && c[i].isLetter() && c[i + 2] == u',') {
        const char16_t a = c[i].unicode() & ~0x20, b = c[i + 1].unicode() & ~0x20;
        const bool known = (a == u'S' && b == u'T') || (a == u'U' && b == u'S') || (a == u'G' && b == u'S')
                           || (a == u'N' && b == u'T');
        if (!known)
            return PlainLine::Other;
        i += 3;
    }
    if (i < n && (c[i] == u'-' || c[i] == u'+'))
        negative = c[i++] == u'-';
    for (; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u >= u'0' && u <= u'9') {
            if (++digits > MaxWeightDigits)
                return PlainLine::Other;
            buf[len++] = char(u);
        } else if (u == u'.' && !point && digits > 0) {
            point = true;
            buf[len++] = '.';
        } else {
            break;
        }
    }
    while (i < n && c[i] == u' ')
        ++i;
    // The unit: kilograms or tonnes.
    enum { None, Kg, T } unit = None;
    if (i + 2 == n && (c[i].unicode() | 0x20) == u'k' && (c[i + 1].unicode() | 0x20) == u'g') {
        unit = Kg;
        i = n;
    } else if (i + 1 == n && (c[i].unicode() | 0x20) == u't') {
        unit = T;
        i = n;
    }
    if (i != n || digits == 0 || buf[len - 1] == '.')
        return PlainLine::Other;
    if (decimalForm && !point && unit == None)
        return PlainLine::NoReading; // tonnes with a point: a number without one is no reading
    double v = 0;
    if (std::from_chars(buf, buf + len, v, std::chars_format::fixed).ptr != buf + len)
        return PlainLine::Other;
    if (decimalForm && unit == Kg)
        v /= 1000.0;
    else if (!decimalForm && unit == T)
        v *= 1000.0;
    *value = negative && v != 0 ? -v : v;
    return PlainLine::Number;
}

// The instrument of the processing's settings, in the journal's unit.
Instrument instrumentOf(const ProcessingSettings &s)
{
    Instrument in;
    in.decimalPoint = s.DecimalPoint;
    const double unit = s.DecimalPoint == 0 ? 1.0 : 0.001;
    in.max = s.MaxKg * unit;
    in.min = s.MinKg * unit;
    in.interval = s.IntervalKg * unit;
    return in;
}

// The arrival of each line, s. Lines that came in one block share its
// arrival; they are spread evenly over the time since the block before, as
// the indicator sent them.
class LineTimes {
public:
    LineTimes(const QList<qint64> &timesMs, int lines)
    {
        if (lines <= 0 || timesMs.size() < lines)
            return;
        m_at.resize(size_t(lines));
        for (int i = 0; i < lines; ++i)
            m_at[size_t(i)] = double(std::max<qint64>(0, timesMs[i])) / 1000.0;
        // Times never go back.
        for (int i = 1; i < lines; ++i)
            m_at[size_t(i)] = std::max(m_at[size_t(i)], m_at[size_t(i - 1)]);
        int s = 0;
        while (s < lines) {
            int e = s;
            while (e + 1 < lines && m_at[size_t(e + 1)] == m_at[size_t(s)])
                ++e;
            const int count = e - s + 1;
            double step = 0;
            if (s > 0)
                step = (m_at[size_t(s)] - m_at[size_t(s - 1)]) / count;
            else if (e + 1 < lines) {
                // The first block: at the pace of the next one.
                int f = e + 1;
                while (f + 1 < lines && m_at[size_t(f + 1)] == m_at[size_t(e + 1)])
                    ++f;
                step = (m_at[size_t(e + 1)] - m_at[size_t(s)]) / (f - e);
            }
            const double last = m_at[size_t(e)];
            for (int i = s; i <= e; ++i)
                m_at[size_t(i)] = last - (e - i) * step;
            s = e + 1;
        }
    }
    bool timed() const { return !m_at.empty(); }
    double at(int line) const { return m_at[size_t(line)]; }

private:
    std::vector<double> m_at;
};

// The accepted readings on a grid of ReadingInterval, by their arrival:
// the humps keep the shape the smoothing and the runs of six were made for,
// whatever the indicator's rate. Between two accepted readings with dropped
// lines between them only the time the weight stayed above the threshold
// counts (where it crossed the threshold, between two readings, is
// interpolated), as the joined humps do without times. `above`: each line's
// reading above the empty level (NaN for none). Empty when the times span
// no time (all in one block).
std::vector<double> onReadingGrid(const std::vector<double> &accepted, const std::vector<int> &lineOf,
                                  const LineTimes &times, const std::vector<double> &above, double threshold)
{
    constexpr double MaxStep = 0.5; // a longer pause of the line is no part of a hump
    const size_t n = accepted.size();
    if (n == 0)
        return {};
    // The share of the interval between line `in` (above the threshold) and
    // its neighbour `out` (below) during which the weight was above.
    auto interval = [&](int from, int to) { return std::clamp(times.at(to) - times.at(from), 0.0, MaxStep); };
    // Where readings come at least as often as the grid's, a crossing is
    // taken at the reading, as without times (a capture at 50 readings a
    // second gives what it always gave); slower readings leave too much
    // of a hump between two of them.
    auto shareAbove = [&](int in, int out) {
        if (interval(std::min(in, out), std::max(in, out)) <= 1.5 * ReadingInterval)
            return in < out ? 1.0 : 0.0;
        // The hump's own slope, from `in` and the reading beyond it, tells
        // where it met the threshold; the reading below may have been lying
        // on the empty platform for a while already.
        const double a = above[size_t(in)];
        const int beyond = in + (in - out);
        const double gap = interval(std::min(in, out), std::max(in, out));
        if (beyond >= 0 && beyond < int(above.size()) && above[size_t(beyond)] > a && gap > 0) {
            const double rise = above[size_t(beyond)] - a;
            const double along = interval(std::min(in, beyond), std::max(in, beyond));
            return std::clamp((a - threshold) / rise * along / gap, 0.0, 1.0);
        }
        const double b = above[size_t(out)];
        if (std::isnan(b) || !(a > b))
            return 0.5;
        return std::clamp((a - threshold) / (a - b), 0.0, 1.0);
    };
    std::vector<double> tau(n, 0.0);
    // The series begins where the weight crossed the threshold.
    const int first = lineOf.front();
    tau[0] = first > 0 ? shareAbove(first, first - 1) * interval(first - 1, first) : 0.0;
    for (size_t i = 1; i < n; ++i) {
        const int line = lineOf[i], before = lineOf[i - 1];
        const double step = line == before + 1 ? interval(before, line)
                                               : shareAbove(before, before + 1) * interval(before, before + 1)
                                                     + shareAbove(line, line - 1) * interval(line - 1, line);
        tau[i] = tau[i - 1] + step;
    }
    if (!(tau.back() > tau.front()))
        return {};
    const size_t points = size_t(std::floor(tau.back() / ReadingInterval + 1e-9)) + 1;
    std::vector<double> grid(points, 0.0);
    size_t j = 0;
    for (size_t m = 0; m < points; ++m) {
        const double x = double(m) * ReadingInterval;
        if (x < tau[0]) {
            // From the threshold up to the first reading.
            grid[m] = threshold + (accepted[0] - threshold) * (tau[0] > 0 ? x / tau[0] : 1.0);
            continue;
        }
        while (j + 1 < n && tau[j + 1] <= x)
            ++j;
        if (j + 1 >= n || tau[j + 1] <= tau[j]) {
            grid[m] = accepted[j];
            continue;
        }
        const double f = (x - tau[j]) / (tau[j + 1] - tau[j]);
        grid[m] = accepted[j] + (accepted[j + 1] - accepted[j]) * f;
    }
    return grid;
}

} // namespace

ProcessingSettings processingSettingsOf(const zv::SettingsValues &applied, int axleCountToFind)
{
    ProcessingSettings ps;
    ps.LimitWeight = applied.LimitWeight;
    ps.LimitLoad = applied.LimitLoad;
    ps.DecimalPoint = applied.DecimalPoint;
    ps.PlatformScalesWidth = applied.PlatformScalesWidth;
    ps.NumberPointIntegral = applied.NumberPointIntegral;
    ps.KoffFactor = applied.KoffFactor;
    ps.AxleCountToFind = axleCountToFind;
    ps.AutoMode = applied.AutoMode;
    ps.MaxKg = applied.instrument.maxKg;
    ps.MinKg = applied.instrument.minKg;
    ps.IntervalKg = applied.instrument.intervalKg;
    return ps;
}

double upperLimitOf(const ProcessingSettings &settings) { return instrumentOf(settings).upperLimit(); }

double coefficientFactor(int position) { return zv::koffFactorFor(position); }

double thresholdOf(int limitWeight, int decimalPoint)
{
    return decimalPoint == 0 ? double(limitWeight) : limitWeight / 1000.0;
}

QString outcomeName(ProcessingOutcome outcome)
{
    switch (outcome) {
    case ProcessingOutcome::Recorded:
        return QStringLiteral("recorded");
    case ProcessingOutcome::SpeedQuestion:
        return QStringLiteral("speed-question");
    case ProcessingOutcome::BelowThreshold:
        return QStringLiteral("below-threshold");
    case ProcessingOutcome::NoAxleCount:
        return QStringLiteral("no-axle-count");
    case ProcessingOutcome::AxleNotFound:
        return QStringLiteral("axle-not-found");
    case ProcessingOutcome::OutOfRange:
        return QStringLiteral("out-of-range");
    case ProcessingOutcome::NotZeroed:
        return QStringLiteral("not-zeroed");
    }
    return QString();
}

double readingOfLine(const QString &line, double threshold, int decimalPoint)
{
    const Reading r = parseTelegram(line.toLatin1(), decimalPoint != 0);
    if (!r.valid || !(std::fabs(r.value) <= MaxReading))
        return 0;
    return r.value > threshold ? r.value : 0;
}

double emptyLevelOf(const std::vector<double> &values, double threshold, double interval, double zeroRange)
{
    // Flat stretches: at least EmptyRunReadings readings within two
    // intervals of each other. The lowest of those near zero (or below the
    // threshold) is the empty platform; a vehicle standing still is heavier.
    const double spread = 2 * std::max(interval, 0.0) + 1e-9;
    double best = std::numeric_limits<double>::quiet_NaN();
    const int n = int(values.size());
    int i = 0;
    while (i < n) {
        if (std::isnan(values[size_t(i)])) {
            ++i;
            continue;
        }
        double lo = values[size_t(i)], hi = lo;
        int j = i + 1;
        while (j < n && !std::isnan(values[size_t(j)])) {
            const double v = values[size_t(j)];
            if (std::max(hi, v) - std::min(lo, v) > spread)
                break;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            ++j;
        }
        if (j - i >= EmptyRunReadings) {
            std::vector<double> run(values.begin() + i, values.begin() + j);
            std::nth_element(run.begin(), run.begin() + run.size() / 2, run.end());
            const double median = run[run.size() / 2];
            if ((median < threshold || std::fabs(median) <= zeroRange) && (std::isnan(best) || median < best))
                best = median;
        }
        i = j > i + 1 ? j : i + 1;
    }
    return std::isnan(best) ? 0.0 : best;
}

QStringList splitCaptureLines(const QByteArray &capture)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = capture.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = capture[i];
        if (c == '\r' || c == '\n') {
            lines.append(QString::fromLatin1(capture.constData() + start, i - start));
            if (c == '\r' && i + 1 < size && capture[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < size)
        lines.append(QString::fromLatin1(capture.constData() + start, size - start));
    return lines;
}

double roundHundredths(double x) { return std::nearbyint(x * 100) / 100; }

double RoundWAxis(double x, int decimalPoint, int limitLoad)
{
    if (!std::isfinite(x))
        return x;
    if (decimalPoint == 0 && limitLoad >= 1000 && limitLoad <= 15000) {
        // Whole kilograms, then tens; both halves to even.
        const double whole = std::nearbyint(x);
        return std::nearbyint(whole / 10) * 10;
    }
    if (decimalPoint == 0 && limitLoad >= 15001 && limitLoad <= 20000) {
        // Whole kilograms (halves to even), then the nearest multiple of 20,
        // a tie going to the lower one.
        const double whole = std::nearbyint(x);
        const double below = std::floor(whole / 20) * 20;
        const double rest = whole - below;
        return rest <= 10 ? below : below + 20;
    }
    if (decimalPoint != 0 && limitLoad >= 15001 && limitLoad <= 20000) {
        // Hundredths (halves to even), then the nearest multiple of 0.02: an
        // odd number of hundredths lies halfway and goes to the lower one.
        const double hundredths = std::nearbyint(x * 100);
        const double even = std::floor(hundredths / 2) * 2;
        return even / 100;
    }
    return x;
}

std::vector<int> ProcessingResult::tooFastAxles() const
{
    std::vector<int> v;
    for (const auto &a : axles)
        if (a.tooFast)
            v.push_back(a.number);
    return v;
}

std::vector<int> ProcessingResult::unknownSpeedAxles() const
{
    std::vector<int> v;
    for (const auto &a : axles)
        if (!a.speedKmh)
            v.push_back(a.number);
    return v;
}

std::vector<int> ProcessingResult::overLimitAxles() const
{
    std::vector<int> v;
    for (const auto &a : axles)
        if (a.overLimit)
            v.push_back(a.number);
    return v;
}

QString ProcessingResult::stopText() const
{
    // A capture cut at its limit may have lost the vehicle itself: the
    // operator is told of the cut, not only of what the kept lines lack.
    if (captureCut && outcome != ProcessingOutcome::Recorded && outcome != ProcessingOutcome::SpeedQuestion)
        return QStringLiteral("Запись проезда прервана: измерение содержит больше %1 строк, обработаны только первые "
                              "%1, и в них вес ТС не определён (ТС мог въехать на платформу после них). Данные о "
                              "взвешивании не записаны, ТС должен быть перевзвешен")
            .arg(MaxCaptureLines);
    switch (outcome) {
    case ProcessingOutcome::BelowThreshold:
        return QStringLiteral(
            "Все измерения  веса были меньше порогового значения, определение веса ТС остановлено !!!");
    case ProcessingOutcome::NoAxleCount:
        return QStringLiteral("Не определено количество осей ТС. Данные о взвешивании не записаны, "
                              "ТС должен быть перевзвешен");
    case ProcessingOutcome::AxleNotFound:
        return QStringLiteral("Определено осей ТС: %1 из %2. Данные о взвешивании не записаны, "
                              "ТС должен быть перевзвешен")
            .arg(axlesFound)
            .arg(axlesToFind);
    case ProcessingOutcome::OutOfRange:
    case ProcessingOutcome::NotZeroed:
        return refusal + QStringLiteral(". Данные о взвешивании не записаны, ТС должен быть перевзвешен");
    case ProcessingOutcome::Recorded:
    case ProcessingOutcome::SpeedQuestion:
        break;
    }
    return QString();
}

QString ProcessingResult::speedQuestionText(const QString &stateNumber) const
{
    const auto fast = tooFastAxles();
    const auto unknown = unknownSpeedAxles();
    if (fast.empty() && unknown.empty())
        return QString();
    auto which = [](size_t count) {
        return count == 1 ? QStringLiteral(" скорость прохождения оси: ")
                          : QStringLiteral(" скорость прохождения осей: ");
    };
    QString text = QStringLiteral("При взвешивании ТС № ") + stateNumber;
    if (!fast.empty())
        text += which(fast.size()) + numberList(fast) + QStringLiteral(" превысила 7 км/час,");
    if (!unknown.empty())
        text += which(unknown.size()) + numberList(unknown) + QStringLiteral(" не определена,");
    text += QStringLiteral(" поэтому программа не гарантирует точность определения веса ТС. ")
            + QStringLiteral("Если Вы желаете записать значение веса ТС, нажмите <Yes>.");
    return text;
}

QString ProcessingResult::speedConfirmedText(const QString &stateNumber)
{
    return QStringLiteral("Значение веса ТС №") + stateNumber + QStringLiteral("будет записано в БД");
}

QString ProcessingResult::speedRefusedText()
{
    return QStringLiteral("Данные о взвешивании не записаны, ТС должен быть перевзвешен");
}

QString ProcessingResult::overLimitText(const QString &stateNumber) const
{
    const auto over = overLimitAxles();
    if (over.empty())
        return QString();
    return QStringLiteral("При взвешивании ТС № ") + stateNumber
           + (over.size() == 1 ? QStringLiteral(" ось: ") : QStringLiteral(" оси: ")) + numberList(over)
           + QStringLiteral(" имеют нагрузку на ось больше предельной");
}

QString ProcessingResult::captureCutText() const
{
    if (!captureCut)
        return QString();
    return QStringLiteral("Измерение содержит больше %1 строк: обработаны только первые %1").arg(MaxCaptureLines);
}

ProcessingResult DataProcessing(const QStringList &lines, const ProcessingSettings &settings,
                                const QList<qint64> &timesMs)
{
    ProcessingResult r;
    const double t = thresholdOf(settings.LimitWeight, settings.DecimalPoint);
    const int k = std::max(0, settings.AxleCountToFind);
    r.axlesToFind = k;
    const Instrument in = instrumentOf(settings);
    auto refuse = [&r](ProcessingOutcome outcome, const QString &why) {
        r.outcome = outcome;
        r.refusal = why;
        r.axles.clear();
        r.rows.clear();
        r.total = 0;
        r.totalText.clear();
        return r;
    };

    // Readings: one per line, at most MaxCaptureLines of them, with their
    // sign. A line that holds no weight (noise, a status without a number)
    // is no reading; a reading the instrument cannot show stops the
    // measurement: what the vehicle weighed is not known then.
    r.lines = int(std::min<qsizetype>(lines.size(), MaxCaptureLines));
    r.captureCut = lines.size() > MaxCaptureLines;
    const bool decimal = settings.DecimalPoint != 0;
    std::vector<double> values(size_t(r.lines), std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < r.lines; ++i) {
        double plain = 0;
        const PlainLine kind = readPlainLine(lines[i], decimal, &plain);
        if (kind == PlainLine::NoReading)
            continue;
        if (kind == PlainLine::Number && std::fabs(plain) <= in.upperLimit()) {
            values[size_t(i)] = plain;
            continue;
        }
        const Reading rd = parseTelegram(lines[i].toLatin1(), decimal);
        if (rd.state == WeightState::Overload || rd.state == WeightState::Underload)
            return refuse(ProcessingOutcome::OutOfRange,
                          QStringLiteral("Весовой индикатор сообщил о выходе за диапазон весов во время проезда "
                                         "(строка %1: %2)")
                              .arg(i + 1)
                              .arg(lines[i].left(40)));
        if (!rd.valid)
            continue;
        if (!(std::fabs(rd.value) <= in.upperLimit()))
            return refuse(ProcessingOutcome::OutOfRange,
                          QStringLiteral("Показание индикатора %1 (строка %2) вне диапазона весов (Max = %3 + 9e)")
                              .arg(rd.text.left(40))
                              .arg(i + 1)
                              .arg(in.weightWithUnit(in.max)));
        values[size_t(i)] = rd.value;
    }

    // The empty platform's own level: every reading is measured from it, so
    // that a drift of the zero neither hides an axle's rise nor joins the
    // empty stretches to the humps.
    const double zeroRange = ZeroRangeShare * in.max;
    r.emptyLevel = emptyLevelOf(values, t, in.interval, zeroRange);
    if (std::fabs(r.emptyLevel) > zeroRange)
        return refuse(ProcessingOutcome::NotZeroed,
                      QStringLiteral("Пустая платформа показывает %1: весы не обнулены (допускается ±%2)")
                          .arg(in.weightWithUnit(r.emptyLevel), in.weightWithUnit(zeroRange)));
    r.readings.reserve(size_t(r.lines));
    for (double v : values) {
        const double above = std::isnan(v) ? 0.0 : v - r.emptyLevel;
        r.readings.push_back(above > t ? above : 0.0);
    }

    // The readings that reach the threshold, in order: the empty platform
    // drops out and the humps of the axles join end to end. lineOf: the
    // line of each, for its time.
    std::vector<int> lineOf;
    r.accepted.reserve(r.readings.size());
    lineOf.reserve(r.readings.size());
    for (int i = 0; i < r.lines; ++i)
        if (r.readings[size_t(i)] >= t) {
            r.accepted.push_back(r.readings[size_t(i)]);
            lineOf.push_back(i);
        }
    if (r.accepted.empty()) {
        r.outcome = ProcessingOutcome::BelowThreshold;
        return r;
    }
    // With the arrival times the series is taken at ReadingInterval steps of
    // time; readings that span no time have no speed.
    bool speedKnown = true;
    const LineTimes times(timesMs, r.lines);
    if (times.timed()) {
        std::vector<double> above(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            above[i] = values[i] - r.emptyLevel;
        std::vector<double> grid = onReadingGrid(r.accepted, lineOf, times, above, t);
        if (grid.empty())
            speedKnown = false;
        else {
            r.accepted = std::move(grid);
            r.timed = true;
        }
    }
    const int n = int(r.accepted.size());

    // Smoothing; four values at each end stay as they are.
    const Series b(r.accepted);
    std::vector<double> smooth = r.accepted;
    if (n >= 9)
        for (int i = 4; i <= n - 5; ++i)
            smooth[size_t(i)] = ninePoint(b, i);
    r.smoothed = smooth;
    Series a(smooth);

    if (k == 0) {
        r.outcome = ProcessingOutcome::NoAxleCount;
        return r;
    }

    const std::vector<Peak> pk = peaks(a, k);
    r.axlesFound = int(pk.size());
    if (r.axlesFound < k) {
        r.outcome = ProcessingOutcome::AxleNotFound;
        return r;
    }

    // Speeds from the span of each hump: the platform width over the time
    // from the previous hump's end to this one's.
    const std::vector<int> p = humpEnds(a, k);
    r.axles.resize(size_t(k));
    for (int j = 1; j <= k; ++j) {
        AxleResult &axle = r.axles[size_t(j - 1)];
        axle.number = j;
        axle.end = p[size_t(j)];
        axle.peak = pk[size_t(j - 1)].q;
        const int d = p[size_t(j)] - p[size_t(j - 1)];
        if (d > 0 && speedKnown) {
            const double v = double(settings.PlatformScalesWidth) / 1000 * 3.6 / (d * ReadingInterval);
            axle.speedKmh = v;
            axle.tooFast = v > MaxAxleSpeedKmh;
        }
    }

    // Refinement of every peak, in axle order, in place: a later window may
    // see an earlier refined peak.
    const int points = integrationOn(settings.NumberPointIntegral) ? settings.NumberPointIntegral : -1;
    for (const AxleResult &axle : r.axles) {
        const int q = axle.peak;
        switch (points) {
        case 5:
            a.at(q) = fivePoint(a, q);
            break;
        case 9:
            a.at(q) = ninePoint(a, q);
            break;
        default:
            a.at(q) = sevenPoint(a, q);
            break; // 7 points, and without integration
        }
    }

    // Weights: the refined peak, or the mean over the window around it
    // (trapezoids of one reading interval each).
    // Only a coefficient of the trackbar's range is applied: any other value
    // (a broken setting) would give weights no scale could show.
    const bool koff =
        settings.KoffFactor >= coefficientFactor(0) - 1e-9 && settings.KoffFactor <= coefficientFactor(10) + 1e-9;
    double total = 0;
    std::vector<double> raw(static_cast<size_t>(k), 0.0);
    for (int j = 0; j < k; ++j) {
        const int q = r.axles[size_t(j)].peak;
        double w;
        if (points < 0) {
            w = a[q];
        } else {
            const int h = (points - 1) / 2;
            double area = 0;
            for (int i = q - h; i <= q + h - 1; ++i)
                area = area + (a[i] + a[i + 1]) / 2 * ReadingInterval;
            w = area / ((points - 1) * ReadingInterval);
        }
        if (koff)
            w = w * settings.KoffFactor;
        raw[size_t(j)] = w;
        total = total + w;
    }

    // Rounding: hundredths, then the scale interval of the settings, then
    // the instrument's e; the total is rounded the same way from its
    // unrounded sum. A weight the instrument cannot have is not recorded.
    const double limitLoad = thresholdOf(settings.LimitLoad, settings.DecimalPoint);
    for (int j = 0; j < k; ++j) {
        AxleResult &axle = r.axles[size_t(j)];
        axle.weight =
            in.toInterval(RoundWAxis(roundHundredths(raw[size_t(j)]), settings.DecimalPoint, settings.LimitLoad));
        if (const auto why = in.refusal(axle.weight))
            return refuse(ProcessingOutcome::OutOfRange, QStringLiteral("Ось %1: %2").arg(axle.number).arg(*why));
        axle.weightText = ConvWeightStr(settings.DecimalPoint, axle.weight);
        axle.overLimit = axle.weight > limitLoad;
        if (!settings.AutoMode)
            r.rows.push_back({QString::number(axle.number), axle.weightText});
    }
    r.total = in.toInterval(RoundWAxis(roundHundredths(total), settings.DecimalPoint, settings.LimitLoad));
    if (const auto why = in.totalRefusal(r.total, k))
        return refuse(ProcessingOutcome::OutOfRange, *why);
    r.totalText = ConvWeightStr(settings.DecimalPoint, r.total);

    r.outcome = r.tooFastAxles().empty() && r.unknownSpeedAxles().empty() ? ProcessingOutcome::Recorded
                                                                          : ProcessingOutcome::SpeedQuestion;
    return r;
}

} // namespace zv::scale

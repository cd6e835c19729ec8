#include "scale/core/dynamicprocessing.h"

#include "base/settingsfile.h"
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

double parseNumber(const std::string &text)
{
    // text: digits with at most one point, not a lone point.
    std::string t = text;
    if (!t.empty() && t.back() == '.')
        t.pop_back();
    if (!t.empty() && t.front() == '.')
        t.insert(t.begin(), '0');
    double v = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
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
    return ps;
}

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
    }
    return QString();
}

double readingOfLine(const QString &line, double threshold)
{
    // The digits and points of the line in order, up to a second point: the
    // longest collection that is still a number. Every character added keeps
    // the value the same or makes it larger, so the last value that exceeds
    // the threshold is the value of the whole collection, if it does.
    std::string digits;
    bool point = false;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            digits.push_back(char(u));
        } else if (u == u'.') {
            if (point)
                break;
            point = true;
            digits.push_back('.');
        }
    }
    if (digits.empty() || digits == ".")
        return 0;
    const double v = parseNumber(digits);
    if (!(v <= MaxReading)) // not a number, or no weight
        return 0;
    return v > threshold ? v : 0;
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

ProcessingResult DataProcessing(const QStringList &lines, const ProcessingSettings &settings)
{
    ProcessingResult r;
    const double t = thresholdOf(settings.LimitWeight, settings.DecimalPoint);
    const int k = std::max(0, settings.AxleCountToFind);
    r.axlesToFind = k;

    // Readings: one per line, at most MaxCaptureLines of them.
    r.lines = int(std::min<qsizetype>(lines.size(), MaxCaptureLines));
    r.captureCut = lines.size() > MaxCaptureLines;
    r.readings.reserve(size_t(r.lines));
    for (int i = 0; i < r.lines; ++i)
        r.readings.push_back(readingOfLine(lines[i], t));

    // The readings that reach the threshold, in order: the empty platform
    // drops out and the humps of the axles join end to end.
    r.accepted.reserve(r.readings.size());
    for (double v : r.readings)
        if (v >= t)
            r.accepted.push_back(v);
    const int n = int(r.accepted.size());
    if (n == 0) {
        r.outcome = ProcessingOutcome::BelowThreshold;
        return r;
    }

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
        if (d > 0) {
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

    // Rounding: hundredths, then the scale interval; the total is rounded
    // the same way from its unrounded sum.
    const double limitLoad = thresholdOf(settings.LimitLoad, settings.DecimalPoint);
    for (int j = 0; j < k; ++j) {
        AxleResult &axle = r.axles[size_t(j)];
        axle.weight = RoundWAxis(roundHundredths(raw[size_t(j)]), settings.DecimalPoint, settings.LimitLoad);
        axle.weightText = ConvWeightStr(settings.DecimalPoint, axle.weight);
        axle.overLimit = axle.weight > limitLoad;
        if (!settings.AutoMode)
            r.rows.push_back({QString::number(axle.number), axle.weightText});
    }
    r.total = RoundWAxis(roundHundredths(total), settings.DecimalPoint, settings.LimitLoad);
    r.totalText = ConvWeightStr(settings.DecimalPoint, r.total);

    r.outcome = r.tooFastAxles().empty() && r.unknownSpeedAxles().empty() ? ProcessingOutcome::Recorded
                                                                          : ProcessingOutcome::SpeedQuestion;
    return r;
}

} // namespace zv::scale

#include "scale/core/reading.h"

#include <cmath>

#include "scale/core/weighttelegram.h"

namespace zv::scale {

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A word of the telegram equals `w` (upper case), letter case aside.
bool wordIs(const char *p, qsizetype n, const char *w)
{
    qsizetype i = 0;
    for (; i < n && w[i]; ++i)
        if (upper(p[i]) != w[i])
            return false;
    return i == n && !w[i];
}

// One number of a telegram as it stands: sign, digits, point.
struct NumberRun {
    bool negative = false;
    qsizetype from = 0, to = 0; // digits and at most one point, leading zeros kept
    int digitCount = 0;
    bool hasPoint = false;
};

// The text of a number without its leading zeros ("0012340" -> "12340",
// "00.50" -> "0.50"), with its sign; "-0" is "0".
QString plainText(const char *data, const NumberRun &n)
{
    qsizetype first = n.from;
    while (first + 1 < n.to && data[first] == '0' && data[first + 1] != '.')
        ++first;
    char buf[MaxWeightDigits + 4];
    int len = 0;
    bool zero = true;
    if (data[first] == '.')
        buf[len++] = '0';
    for (qsizetype i = first; i < n.to; ++i) {
        zero = zero && (data[i] == '0' || data[i] == '.');
        buf[len++] = data[i];
    }
    if (n.negative && !zero)
        return QLatin1Char('-') + QString::fromLatin1(buf, len);
    return QString::fromLatin1(buf, len);
}

} // namespace

Reading parseTelegram(const QByteArray &telegram, bool decimalForm)
{
    Reading r;
    NumberRun num;
    int numbers = 0;
    bool tooLong = false;
    bool stable = false, moving = false, overload = false, underload = false;

    const char *data = telegram.constData();
    const qsizetype n = telegram.size();
    qsizetype i = 0;
    char pendingSign = 0; // a sign seen, waiting for its digits (blanks between allowed)
    while (i < n) {
        const char c = data[i];
        if (c == '+' || c == '-') {
            pendingSign = c;
            ++i;
            continue;
        }
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(data[i + 1]))) {
            NumberRun run;
            run.negative = pendingSign == '-';
            run.from = i;
            pendingSign = 0;
            for (; i < n; ++i) {
                const char d = data[i];
                if (isDigit(d))
                    ++run.digitCount;
                else if (d == '.' && !run.hasPoint)
                    run.hasPoint = true;
                else
                    break;
            }
            run.to = i;
            if (numbers++ == 0)
                num = run;
            tooLong = tooLong || run.digitCount > MaxWeightDigits;
            continue;
        }
        if (isLetter(c)) {
            qsizetype j = i;
            while (j < n && isLetter(data[j]))
                ++j;
            const char *w = data + i;
            const qsizetype len = j - i;
            if (wordIs(w, len, "ST"))
                stable = true;
            else if (wordIs(w, len, "US") || wordIs(w, len, "MO") || wordIs(w, len, "M"))
                moving = true;
            else if (wordIs(w, len, "OL") || wordIs(w, len, "OV") || wordIs(w, len, "OVER"))
                overload = true;
            else if (wordIs(w, len, "UL") || wordIs(w, len, "UNDER"))
                underload = true;
            else if (wordIs(w, len, "NT") || wordIs(w, len, "NET") || wordIs(w, len, "N"))
                r.net = true;
            else if (wordIs(w, len, "KG"))
                r.unit = WeightUnit::Kilogram;
            else if (wordIs(w, len, "T"))
                r.unit = WeightUnit::Tonne;
            i = j;
            pendingSign = 0;
            continue;
        }
        // Blanks may stand between a sign and its digits; anything else parts them.
        if (c != ' ')
            pendingSign = 0;
        ++i;
    }

    r.hasStatus = stable || moving || overload || underload;
    if (overload)
        r.state = WeightState::Overload;
    else if (underload)
        r.state = WeightState::Underload;
    else if (moving)
        r.state = WeightState::Moving;
    else if (stable)
        r.state = WeightState::Stable;
    else
        r.state = WeightState::Unknown;

    // One number is a weight; none, several, or one longer than any
    // indicator's display is noise.
    if (numbers != 1 || num.digitCount == 0 || tooLong) {
        if (!overload && !underload)
            r.state = WeightState::NoData;
        return r;
    }
    if (decimalForm && !num.hasPoint && r.unit == WeightUnit::None) {
        r.state = WeightState::NoData;
        return r;
    }

    // At most nine digits and a point: exact enough as a double.
    double value = 0, scale = 0;
    for (qsizetype k = num.from; k < num.to; ++k) {
        if (data[k] == '.') {
            scale = 1;
            continue;
        }
        value = value * 10 + (data[k] - '0');
        if (scale > 0)
            scale *= 10;
    }
    if (scale > 0)
        value /= scale;
    if (num.negative)
        value = -value;

    // Into the journal's unit.
    if (decimalForm && r.unit == WeightUnit::Kilogram) {
        value /= 1000.0;
        r.text = ConvWeightStr(2, value);
    } else if (!decimalForm && r.unit == WeightUnit::Tonne) {
        value *= 1000.0;
        r.text = ConvWeightStr(0, value);
    } else {
        r.text = plainText(data, num);
    }
    if (value == 0)
        value = 0.0; // no "-0"
    // Beyond the indicator's range the number is no weight to show.
    if (overload || underload)
        r.text.clear();
    r.value = value;
    r.valid = true;
    return r;
}

QString stateWord(WeightState state)
{
    switch (state) {
    case WeightState::NoData:
        return QStringLiteral("нет данных");
    case WeightState::Unknown:
        return QStringLiteral("не определено");
    case WeightState::Stable:
        return QStringLiteral("стабильно");
    case WeightState::Moving:
        return QStringLiteral("в движении");
    case WeightState::Overload:
        return QStringLiteral("перегрузка");
    case WeightState::Underload:
        return QStringLiteral("ниже диапазона");
    }
    return QString();
}

bool StabilityJudge::add(double value, qint64 atMs)
{
    m_samples.push_back({value, atMs});
    // Keep the newest sample at or before the window's start: it tells that
    // the readings cover the whole window.
    const qint64 from = atMs - m_windowMs;
    while (m_samples.size() > 1 && m_samples[1].at <= from)
        m_samples.pop_front();
    if (m_samples.front().at > from)
        return false;
    double lo = value, hi = value;
    for (const Sample &s : m_samples) {
        lo = std::min(lo, s.value);
        hi = std::max(hi, s.value);
        if (hi - lo > m_interval + 1e-9)
            return false;
    }
    return true;
}

} // namespace zv::scale

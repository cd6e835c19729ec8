#include "scale/core/reading.h"

#include <cmath>

#include "scale/core/weighttelegram.h"

namespace zv::scale {

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One number of a telegram as it stands: sign, digits, point.
struct NumberRun {
    bool negative = false;
    QByteArray digits; // digits and at most one point, leading zeros kept
    int digitCount = 0;
    bool hasPoint = false;
};

// The text of a number without its leading zeros ("0012340" -> "12340",
// "00.50" -> "0.50"), with its sign; "-0" is "0".
QString plainText(const NumberRun &n)
{
    qsizetype first = 0;
    while (first + 1 < n.digits.size() && n.digits.at(first) == '0' && n.digits.at(first + 1) != '.')
        ++first;
    QString text = QString::fromLatin1(n.digits.mid(first));
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    const bool zero = text.count(QLatin1Char('0')) + text.count(QLatin1Char('.')) == text.size();
    if (n.negative && !zero)
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace

Reading parseTelegram(const QByteArray &telegram, bool decimalForm)
{
    Reading r;
    std::vector<NumberRun> numbers;
    bool stable = false, moving = false, overload = false, underload = false;

    const qsizetype n = telegram.size();
    qsizetype i = 0;
    char pendingSign = 0; // a sign seen, waiting for its digits (blanks between allowed)
    while (i < n) {
        const char c = telegram.at(i);
        if (c == '+' || c == '-') {
            pendingSign = c;
            ++i;
            continue;
        }
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(telegram.at(i + 1)))) {
            NumberRun run;
            run.negative = pendingSign == '-';
            pendingSign = 0;
            while (i < n) {
                const char d = telegram.at(i);
                if (isDigit(d)) {
                    run.digits.append(d);
                    ++run.digitCount;
                } else if (d == '.' && !run.hasPoint) {
                    run.digits.append(d);
                    run.hasPoint = true;
                } else {
                    break;
                }
                ++i;
            }
            numbers.push_back(run);
            continue;
        }
        if (isLetter(c)) {
            qsizetype j = i;
            while (j < n && isLetter(telegram.at(j)))
                ++j;
            const QByteArray word = telegram.mid(i, j - i).toUpper();
            if (word == "ST")
                stable = true;
            else if (word == "US" || word == "MO" || word == "M")
                moving = true;
            else if (word == "OL" || word == "OV" || word == "OVER")
                overload = true;
            else if (word == "UL" || word == "UNDER")
                underload = true;
            else if (word == "NT" || word == "NET" || word == "N")
                r.net = true;
            else if (word == "KG")
                r.unit = WeightUnit::Kilogram;
            else if (word == "T")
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
    if (numbers.size() != 1 || numbers.front().digitCount == 0 || numbers.front().digitCount > MaxWeightDigits) {
        if (!r.hasStatus || (!overload && !underload))
            r.state = WeightState::NoData;
        return r;
    }
    const NumberRun &num = numbers.front();
    if (decimalForm && !num.hasPoint && r.unit == WeightUnit::None) {
        r.state = WeightState::NoData;
        return r;
    }

    bool ok = false;
    double value = QByteArray(num.digits).toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        r.state = WeightState::NoData;
        return r;
    }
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
        r.text = plainText(num);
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

#include "scale/core/autoweighing.h"

#include "scale/core/dynamicprocessing.h"
#include "scale/core/weighttelegram.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace zv::scale {

QString AutoWeighing::autoModeText() { return QStringLiteral("Программа работает в атоматическом режиме"); }

QString AutoWeighing::measuringText() { return QStringLiteral(" - началось измерение веса ТС"); }

QString AutoWeighing::stopCaption() { return QStringLiteral("Закончить измерения"); }

void AutoWeighing::setSettings(int limitWeight, int decimalPoint)
{
    m_limitWeight = limitWeight;
    m_decimalPoint = decimalPoint;
}

void AutoWeighing::switchAutomatic(bool on)
{
    m_autoMode = on;
    m_armed = on;
    if (on)
        std::fill(std::begin(m_ring), std::end(m_ring), 0.0);
}

void AutoWeighing::arm()
{
    m_captureOn = false;
    m_armed = true;
}

int AutoWeighing::endMeasurement()
{
    arm();
    return m_axleCount;
}

std::optional<double> AutoWeighing::valueOf(const QString &w) const
{
    if (w.isEmpty())
        return std::nullopt;
    char buf[40] = {};
    if (w.size() > qsizetype(sizeof buf))
        return std::nullopt; // longer than any weight: not a reading
    int len = 0;
    int points = 0;
    for (const QChar c : w) {
        const char16_t u = c.unicode();
        if (u == u'.')
            ++points;
        else if (u < u'0' || u > u'9')
            return std::nullopt;
        buf[len++] = char(u);
    }
    if (m_decimalPoint == 0) {
        // The whole-number setting takes whole numbers only: a reading with
        // a point is no reading of this indicator.
        if (points != 0)
            return std::nullopt;
    } else if (points > 1 || (points == 1 && len == 1)) {
        return std::nullopt;
    }
    double v = 0;
    const char *first = buf;
    const char *last = buf + len;
    std::string fixed;
    if (buf[0] == '.' || buf[len - 1] == '.') {
        fixed.assign(buf, size_t(len));
        if (fixed.back() == '.')
            fixed.pop_back();
        if (fixed.front() == '.')
            fixed.insert(fixed.begin(), '0');
        first = fixed.data();
        last = fixed.data() + fixed.size();
    }
    const auto res = std::from_chars(first, last, v, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v) || v > MaxReading || !(v <= m_upperLimit))
        return std::nullopt;
    return v;
}

LiveStep AutoWeighing::onReading(const QString &weightText)
{
    LiveStep step;
    if (!m_autoMode)
        return step;
    const auto value = valueOf(weightText);
    if (!value)
        return step;
    // A reading equal to the threshold counts.
    if (*value < thresholdOf(m_limitWeight, m_decimalPoint))
        return step;
    step.accepted = true;

    if (m_armed) {
        // This reading's block was handled before the start: the capture
        // begins with the next block.
        m_captureOn = true;
        m_detectReset = true;
        m_armed = false;
        m_axleCount = 0;
        m_rows.clear();
        step.started = true;
    }
    if (m_detectReset) {
        m_waitRise = true;
        m_waitFall = false;
        m_sampleIndex = -1;
        m_detectReset = false;
    }
    ++m_sampleIndex;
    m_ring[size_t(m_sampleIndex) & (RingSize - 1)] = *value;

    if (m_sampleIndex >= 5) {
        const std::int64_t i = m_sampleIndex - 5;
        const double s0 = sample(i), s1 = sample(i + 1), s2 = sample(i + 2), s3 = sample(i + 3), s4 = sample(i + 4),
                     s5 = sample(i + 5);
        if (m_waitRise && s0 < s1 && s1 < s2 && s2 < s3 && s3 < s4 && s4 < s5) {
            m_waitRise = false;
            m_waitFall = true;
        } else if (m_waitFall && s0 > s1 && s1 > s2 && s2 > s3 && s3 > s4 && s4 > s5) {
            // An axle has passed; the next accepted reading starts a new search.
            m_detectReset = true;
            ++m_axleCount;
            step.axleCounted = true;
            if (m_decimalPoint == 0) {
                AxleRow row{QString::number(m_axleCount), ConvWeightStr(0, s5)};
                m_rows.push_back(row);
                step.row = row;
            }
        }
    }
    return step;
}

} // namespace zv::scale

/*
 * Tracks one pass at a time. The first reading at the threshold starts it, and later readings
 * raise the peak. The pass ends only after SettleMs below the threshold, or earlier through
 * linkClosed. m_on and m_fall carry the state between calls, and finish is the only path that
 * clears them.
 */
#include "scale/core/passwatch.h"

namespace zv::scale {

PassWatch::Step PassWatch::reading(double weight, const QString &text, bool reachesThreshold, const QDateTime &at,
                                   bool plausible)
{
    Step step;
    if (!m_on) {
        if (!reachesThreshold)
            return step;
        m_on = true;
        m_pass = Pass{};
        m_pass.begin = at;
        // An implausible first reading starts the pass but leaves the peak at 0 with no text.
        if (plausible) {
            m_pass.peak = weight;
            m_pass.peakText = text;
        }
        m_fall = QDateTime();
        step.began = true;
        step.pass = m_pass;
        return step;
    }
    if (reachesThreshold) {
        // Back on the platform (the next axle): the pass goes on.
        m_fall = QDateTime();
        if (plausible && weight > m_pass.peak) {
            m_pass.peak = weight;
            m_pass.peakText = text;
        }
        return step;
    }
    // The first reading below the threshold stamps the fall. The pass ends at that stamp once 3000
    // ms have passed, not at the later reading.
    if (!m_fall.isValid()) {
        m_fall = at;
        return step;
    }
    if (m_fall.msecsTo(at) >= SettleMs)
        return finish(m_fall, QStringLiteral("fall"));
    return step;
}

PassWatch::Step PassWatch::linkClosed(const QDateTime &at)
{
    if (!m_on)
        return {};
    // A pass already falling ends at its fall; a pass still loaded ends now, as "link".
    if (m_fall.isValid())
        return finish(m_fall, QStringLiteral("fall"));
    return finish(at, QStringLiteral("link"));
}

PassWatch::Step PassWatch::finish(const QDateTime &end, const QString &ending)
{
    Step step;
    m_pass.end = end;
    m_pass.ending = ending;
    step.ended = true;
    step.pass = m_pass;
    m_on = false;
    m_fall = QDateTime();
    return step;
}

} // namespace zv::scale

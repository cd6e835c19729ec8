#pragma once
// Every crossing of the platform: the weight rises to the threshold and
// falls back below it. A vehicle's axles load a narrow platform one after
// the other, with the platform empty between them; a fall counts as the end
// of the pass only when the weight stays below the threshold for SettleMs,
// so the axles of one vehicle make one pass. The watch knows no database:
// it tells when a pass began and when it ended.
#include <QDateTime>
#include <QString>

namespace zv::scale {

struct Pass {
    QDateTime begin;  // the first reading at or above the threshold
    QDateTime end;    // the last fall below it (invalid while on the platform)
    double peak = 0;  // the highest reading
    QString peakText; // that reading as the indicator sent it
    // How the pass ended: "fall" (the weight stayed below the threshold),
    // "link" (the line closed or fell silent while the platform was loaded);
    // empty while it goes on.
    QString ending;
    qint64 durationMs() const { return begin.isValid() && end.isValid() ? begin.msecsTo(end) : 0; }
};

class PassWatch {
public:
    // The time the weight must stay below the threshold after a fall.
    static constexpr qint64 SettleMs = 3000;

    struct Step {
        bool began = false;
        bool ended = false;
        Pass pass; // the pass that began or ended
    };

    // One reading: its weight, the text it came as, whether it reaches the
    // threshold, and when it arrived. A reading that is not `plausible`
    // (outside the instrument's range) holds the platform loaded but is
    // never the peak.
    Step reading(double weight, const QString &text, bool reachesThreshold, const QDateTime &at,
                 bool plausible = true);
    // The line closed (or fell silent): a pass going on ends at its last
    // fall, or now when the platform was still loaded.
    Step linkClosed(const QDateTime &at);

    bool onPlatform() const { return m_on; }
    const Pass &current() const { return m_pass; }

private:
    Step finish(const QDateTime &end, const QString &ending);

    bool m_on = false;
    Pass m_pass;
    QDateTime m_fall; // below the threshold since then (invalid while above)
};

} // namespace zv::scale

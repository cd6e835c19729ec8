#include "scale/core/receivesession.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/clock.h"
#include "base/settingsvalues.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/instrument.h"
#include "scale/core/weighttelegram.h"

namespace zv::scale {

namespace {

inline bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

} // namespace

ReceiveSession::ReceiveSession(QObject *parent)
    : QObject(parent), m_link(new IndicatorLink(this)), m_timer(new QTimer(this)), m_msClock([] {
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      })
{
    m_link->setObjectName(QStringLiteral("BComPort1"));
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(TickMs);
    connect(m_link, &IndicatorLink::blockReceived, this, &ReceiveSession::receive);
    connect(m_timer, &QTimer::timeout, this, &ReceiveSession::tick);
}

ReceiveSession::~ReceiveSession() = default;

void ReceiveSession::setMsClock(std::function<qint64()> clock) { m_msClock = std::move(clock); }

Reading ReceiveSession::currentReading() const
{
    if (!m_link->isOpen() || m_reading.state == WeightState::NoData || m_msClock() - m_reading.atMs > StaleMs)
        return Reading{};
    return m_reading;
}

// The line closed or fell silent: what was read is no longer the platform's.
void ReceiveSession::noData()
{
    m_reading = Reading{};
    m_judge.reset();
    emit readingChanged(m_reading);
}

void ReceiveSession::setExternalTick(bool external)
{
    m_externalTick = external;
    if (external)
        m_timer->stop();
    else if (m_watchRunning)
        m_timer->start(TickMs);
}

void ReceiveSession::startWatch()
{
    m_watchRunning = true;
    if (!m_externalTick)
        m_timer->start(TickMs);
}

void ReceiveSession::stopWatch()
{
    m_watchRunning = false;
    m_timer->stop();
}

// ---------------------------------------------------------------- polling

bool ReceiveSession::startPolling(const zv::PortValues &port, QString *error)
{
    m_watch.portOpening();
    if (!m_link->open(port, error))
        return false;
    // A new line: what was left unfinished on the old one is no telegram.
    m_pending.clear();
    m_lineEnded = false;
    m_judge.reset();
    startWatch();
    m_watch.portOpened();
    emit portOpened();
    return true;
}

void ReceiveSession::stopPolling() { closePort(); }

void ReceiveSession::stopForKeyboardEntry()
{
    closePort();
    stopWatch();
}

void ReceiveSession::closePort()
{
    if (!m_link->isOpen())
        return;
    m_link->close();
    const PassWatch::Step step = m_passes.linkClosed(zv::Clock::now());
    if (step.ended)
        emit passEnded(step.pass);
    noData();
    emit portClosed();
}

// ---------------------------------------------------------------- receiving

void ReceiveSession::receive(const QByteArray &block)
{
    m_watch.blockReceived();
    m_rxBlock = block;
    const qint64 at = m_msClock();
    const bool decimalForm = zv::settings().DecimalPoint != 0;
    QString shown;
    bool show = false;

    if (!m_lineEnded && std::any_of(block.begin(), block.end(), isLineEnd))
        m_lineEnded = true;
    if (!m_lineEnded) {
        // An indicator without line ends: each block is one reading.
        handleReading(block, decimalForm, at, &shown, &show);
    } else {
        // Complete telegrams are handled in their order; the unfinished one
        // waits for the rest of it in the next block.
        m_pending += block;
        qsizetype start = 0;
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (!isLineEnd(m_pending.at(i)))
                continue;
            if (i > start)
                handleReading(m_pending.mid(start, i - start), decimalForm, at, &shown, &show);
            start = i + 1;
        }
        m_pending.remove(0, start);
        if (m_pending.size() > MaxPendingBytes) {
            handleReading(m_pending, decimalForm, at, &shown, &show);
            m_pending.clear();
        }
    }
    if (show) {
        m_weightText = shown;
        emit weightChanged(shown);
    }
}

// One reading: into the capture, its weight for the display, and to the
// automatic weighing. Several readings of one block end with the display of
// the last, as if they had come one by one.
void ReceiveSession::handleReading(const QByteArray &telegram, bool decimalForm, qint64 at, QString *shown,
                                   bool *show)
{
    if (m_captureOn)
        appendCaptureLine(telegram, at);
    Reading r = parseTelegram(telegram, decimalForm);
    r.atMs = at;
    judgeStability(r);
    // In the decimal form a reading without a point blanks the display; in
    // the whole-number form a reading without digits leaves it (unless the
    // indicator said something of its state, an overload).
    if (decimalForm || r.valid || r.state != WeightState::NoData) {
        *shown = r.text;
        *show = true;
        m_reading = r;
        emit readingChanged(m_reading);
    }
    if (r.valid) {
        // The threshold is measured from the empty platform's own level, so
        // that a drifted zero neither starts nor holds a crossing.
        followEmptyLevel(r.value);
        const auto &s = zv::settings();
        const bool reaches = r.value - m_emptyLevel >= thresholdOf(s.LimitWeight, s.DecimalPoint);
        // Every reading, whatever the mode: the crossings of the platform.
        // A reading the instrument cannot show keeps the platform loaded but
        // is no peak.
        const bool plausible = std::fabs(r.value) <= instrumentOf(s).upperLimit();
        const PassWatch::Step step = m_passes.reading(r.value, r.text, reaches, zv::Clock::now(), plausible);
        if (step.began)
            emit passBegan(step.pass);
        if (step.ended)
            emit passEnded(step.pass);
        watchEmptyPlatform(!reaches, at);
        if (s.AutoMode)
            onAutomaticReading(r.text, reaches);
    } else if (r.state == WeightState::Overload) {
        watchEmptyPlatform(false, at);
    }
}

// The state of a reading as the settings say: the indicator's word where it
// gives one (or always, or never), else the workstation's judgement.
void ReceiveSession::judgeStability(Reading &r)
{
    const zv::InstrumentValues &in = zv::settings().instrument;
    if (!r.valid || r.state == WeightState::Overload || r.state == WeightState::Underload) {
        m_judge.reset();
        return;
    }
    const bool judge = in.stableBy == 2 || (in.stableBy == 0 && !r.hasStatus);
    if (!judge) {
        if (!r.hasStatus)
            r.state = WeightState::Unknown; // the indicator's word only, and it said nothing
        return;
    }
    const double interval = in.intervalKg * (zv::settings().DecimalPoint == 0 ? 1.0 : 0.001);
    m_judge.setWindow(in.stableMs, interval);
    const bool stable = m_judge.add(r.value, r.atMs);
    r.state = stable ? WeightState::Stable : WeightState::Moving;
}

// The empty level follows the last flat stretch (EmptyRunReadings readings
// within two intervals) that lies within the zero range: a vehicle standing
// still is heavier than that.
void ReceiveSession::followEmptyLevel(double value)
{
    m_recent.push_back(value);
    if (int(m_recent.size()) > EmptyRunReadings)
        m_recent.pop_front();
    if (int(m_recent.size()) < EmptyRunReadings)
        return;
    const Instrument in = instrumentOf(zv::settings());
    const auto [lo, hi] = std::minmax_element(m_recent.begin(), m_recent.end());
    if (*hi - *lo > 2 * in.interval + 1e-9)
        return;
    const double level = (*hi + *lo) / 2;
    if (std::fabs(level) <= ZeroRangeShare * in.max)
        m_emptyLevel = level;
}

// An automatic capture ends by itself once the platform stood empty for
// autoEndEmptyMs: nobody need be at the workstation for the next vehicle.
void ReceiveSession::watchEmptyPlatform(bool empty, qint64 at)
{
    if (!empty) {
        m_emptySinceMs = -1;
        return;
    }
    if (m_emptySinceMs < 0)
        m_emptySinceMs = at;
    if (m_captureOn && m_autoCapture && !m_autoEndSent
        && at - m_emptySinceMs >= zv::settings().instrument.autoEndEmptyMs) {
        m_autoEndSent = true;
        emit automaticCaptureEmptied();
    }
}

void ReceiveSession::tick()
{
    if (!m_watchRunning || !m_watch.tick())
        return;
    stopWatch();
    closePort();
    m_weightText = QStringLiteral("0");
    emit weightChanged(m_weightText);
    noData();
    emit silenceDetected();
}

// ---------------------------------------------------------------- capture

void ReceiveSession::appendCaptureLine(const QByteArray &line, qint64 at)
{
    if (m_capture.size() >= MaxCaptureLines) {
        if (!m_captureCut) {
            m_captureCut = true;
            emit captureWasCut();
        }
        return;
    }
    m_capture.append(QString::fromLatin1(line));
    m_captureTimes.append(at - m_captureStartMs);
    emit captureLineAppended(m_capture.constLast());
}

void ReceiveSession::startCapture()
{
    if (m_captureOn)
        return;
    if (!m_capture.isEmpty() || m_captureCut)
        clearCapture();
    m_captureOn = true;
    m_autoCapture = false;
    m_autoEndSent = false;
    m_captureStarted = zv::Clock::now();
    m_captureStartMs = m_msClock();
}

ReceiveSession::Capture ReceiveSession::takeCapture()
{
    Capture c{m_capture, m_captureTimes, m_captureCut, m_captureStarted, zv::Clock::now()};
    m_captureOn = false;
    m_autoCapture = false;
    m_captureStarted = QDateTime();
    clearCapture();
    return c;
}

void ReceiveSession::clearCapture()
{
    m_capture.clear();
    m_captureTimes.clear();
    m_captureCut = false;
    emit captureCleared();
}

// ---------------------------------------------------------------- automatic start

void ReceiveSession::armAutomaticStart()
{
    if (m_captureOn)
        return; // its end arms the next start
    m_autoStartArmed = true;
}

void ReceiveSession::automaticSwitched(bool on) { m_autoStartArmed = on; }

bool ReceiveSession::reachesThreshold(const QString &weightText)
{
    bool ok = false;
    const double w = weightText.toDouble(&ok);
    if (!ok)
        return false;
    const auto &s = zv::settings();
    const double threshold = s.DecimalPoint == 0 ? double(s.LimitWeight) : s.LimitWeight / 1000.0;
    return w >= threshold;
}

void ReceiveSession::onAutomaticReading(const QString &weightText, bool reaches)
{
    // The block that starts the measurement is not captured itself; the
    // following ones are.
    if (m_autoStartArmed && !m_captureOn && reaches) {
        startCapture();
        m_autoCapture = true;
        m_autoStartArmed = false;
        emit automaticStarted();
    }
    emit automaticReading(weightText);
}

} // namespace zv::scale

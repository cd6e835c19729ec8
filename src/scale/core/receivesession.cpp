#include "scale/core/receivesession.h"

#include <QTimer>

#include <algorithm>

#include "base/settingsvalues.h"
#include "scale/core/weighttelegram.h"

namespace zv::scale {

namespace {

inline bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

} // namespace

ReceiveSession::ReceiveSession(QObject *parent)
    : QObject(parent), m_link(new IndicatorLink(this)), m_timer(new QTimer(this))
{
    m_link->setObjectName(QStringLiteral("BComPort1"));
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(TickMs);
    connect(m_link, &IndicatorLink::blockReceived, this, &ReceiveSession::receive);
    connect(m_timer, &QTimer::timeout, this, &ReceiveSession::tick);
}

ReceiveSession::~ReceiveSession() = default;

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
    emit portClosed();
}

// ---------------------------------------------------------------- receiving

void ReceiveSession::receive(const QByteArray &block)
{
    m_watch.blockReceived();
    m_rxBlock = block;
    const bool decimalForm = zv::settings().DecimalPoint != 0;
    QString shown;
    bool show = false;

    if (!m_lineEnded && std::any_of(block.begin(), block.end(), isLineEnd))
        m_lineEnded = true;
    if (!m_lineEnded) {
        // An indicator without line ends: each block is one reading.
        handleReading(block, decimalForm, &shown, &show);
    } else {
        // Complete telegrams are handled in their order; the unfinished one
        // waits for the rest of it in the next block.
        m_pending += block;
        qsizetype start = 0;
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (!isLineEnd(m_pending.at(i)))
                continue;
            if (i > start)
                handleReading(m_pending.mid(start, i - start), decimalForm, &shown, &show);
            start = i + 1;
        }
        m_pending.remove(0, start);
        if (m_pending.size() > MaxPendingBytes) {
            handleReading(m_pending, decimalForm, &shown, &show);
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
void ReceiveSession::handleReading(const QByteArray &telegram, bool decimalForm, QString *shown, bool *show)
{
    if (m_captureOn)
        appendCaptureLine(telegram);
    m_rxWeightText = extractWeight(telegram, decimalForm);
    // In the decimal form a reading without a point blanks the display; in
    // the whole-number form a reading without digits leaves it.
    if (decimalForm || !m_rxWeightText.isEmpty()) {
        *shown = m_rxWeightText;
        *show = true;
    }
    if (!m_rxWeightText.isEmpty() && zv::settings().AutoMode)
        onAutomaticReading(m_rxWeightText);
}

void ReceiveSession::tick()
{
    if (!m_watchRunning || !m_watch.tick())
        return;
    stopWatch();
    closePort();
    m_weightText = QStringLiteral("0");
    emit weightChanged(m_weightText);
    emit silenceDetected();
}

// ---------------------------------------------------------------- capture

void ReceiveSession::appendCaptureLine(const QByteArray &line)
{
    if (m_capture.size() >= MaxCaptureLines) {
        if (!m_captureCut) {
            m_captureCut = true;
            emit captureWasCut();
        }
        return;
    }
    m_capture.append(QString::fromLatin1(line));
    emit captureLineAppended(m_capture.constLast());
}

void ReceiveSession::startCapture()
{
    if (m_captureOn)
        return;
    if (!m_capture.isEmpty() || m_captureCut)
        clearCapture();
    m_captureOn = true;
}

ReceiveSession::Capture ReceiveSession::takeCapture()
{
    Capture c{m_capture, m_captureCut};
    m_captureOn = false;
    clearCapture();
    return c;
}

void ReceiveSession::clearCapture()
{
    m_capture.clear();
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

void ReceiveSession::onAutomaticReading(const QString &weightText)
{
    // The block that starts the measurement is not captured itself; the
    // following ones are.
    if (m_autoStartArmed && !m_captureOn && reachesThreshold(weightText)) {
        startCapture();
        m_autoStartArmed = false;
        emit automaticStarted();
    }
    emit automaticReading(weightText);
}

} // namespace zv::scale

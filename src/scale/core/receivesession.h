#pragma once
// The receive side of the workstation: the indicator link, its silence watch,
// the weight shown from each block, the capture of a dynamic measurement and
// the automatic start. No windows: it tells what to show through signals.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/settingsvalues.h"
#include "scale/core/indicatorlink.h"
#include "scale/core/passwatch.h"
#include "scale/core/reading.h"

#include <deque>
#include <functional>

class QTimer;

namespace zv::scale {

class ReceiveSession : public QObject {
    Q_OBJECT
public:
    // Period of the silence watch.
    static constexpr int TickMs = 400;
    // The processing reads the first 10 000 lines of a capture; lines beyond
    // are not kept (captureCut() tells that it happened).
    static constexpr int MaxCaptureLines = 10000;
    // A line-ended indicator's unfinished telegram longer than this is no
    // telegram: it is taken as one reading and the joining starts over.
    static constexpr int MaxPendingBytes = 256;

    explicit ReceiveSession(QObject *parent = nullptr);
    ~ReceiveSession() override;

    IndicatorLink *link() const { return m_link; }
    const SilenceWatch &silenceWatch() const { return m_watch; }
    bool isOpen() const { return m_link->isOpen(); }

    // The 400 ms ticks come from the session's own timer unless a test
    // drives them by calling tick() (external ticks: the timer never
    // starts, watchRunning() still tells whether it would run).
    void setExternalTick(bool external);
    QTimer *timer() const { return m_timer; }
    bool watchRunning() const { return m_watchRunning; }

    // --- polling, as the operator switches it
    // Opens the port and starts the silence watch. On failure: false, the
    // message in *error, the port closed and the watch as it was.
    bool startPolling(const zv::PortValues &port, QString *error);
    // Closes the port; the watch goes on and reports the silence later.
    void stopPolling();
    // Keyboard entry of the weight: the port closes and the watch stops, so
    // that no "0" is written over the weight the operator types.
    void stopForKeyboardEntry();
    // Closes the port if it is open ("Выход" of the window or of the page).
    void closePort();

    // --- receiving
    // One receive event of the link: the block read from the port.
    void receive(const QByteArray &block);
    // One tick of the silence watch.
    void tick();

    // The characters of the last receive event.
    const QByteArray &rxBlock() const { return m_rxBlock; }
    // The text the weight box shows (empty until a block set it).
    const QString &weightText() const { return m_weightText; }
    // The last reading, with its state (NoData while the port is closed or
    // after the silence watch fired).
    const Reading &reading() const { return m_reading; }
    // A reading older than this is no longer what the platform holds.
    static constexpr qint64 StaleMs = 2000;
    // The last reading when it is fresh; else a reading with no data.
    Reading currentReading() const;
    // The monotonic time of the session, ms (readings are stamped with it).
    qint64 nowMs() const { return m_msClock(); }
    // --- test seam: the monotonic clock of the readings.
    void setMsClock(std::function<qint64()> clock);

    // --- capture of a dynamic measurement
    // The lines of one measurement, from its start to its end.
    struct Capture {
        QStringList lines;
        QList<qint64> times;      // arrival of each line, ms after the capture started
        bool cut = false;         // lines beyond MaxCaptureLines were dropped
        QDateTime started, ended; // the span of the measurement
    };
    bool captureOn() const { return m_captureOn; }
    void setCaptureOn(bool on) { m_captureOn = on; }
    // A measurement starts: a capture of its own, empty, takes the
    // following readings (nothing of an earlier capture is carried over).
    // A capture already running goes on.
    void startCapture();
    // The measurement ends: the capture stops and its lines are handed over;
    // the next capture starts empty.
    Capture takeCapture();
    const QStringList &captureLines() const { return m_capture; }
    // Lines arrived after the capture held MaxCaptureLines; they were dropped.
    bool captureCut() const { return m_captureCut; }
    void clearCapture();

    // --- automatic start
    bool autoStartArmed() const { return m_autoStartArmed; }
    // The next reading at or above the threshold starts a measurement. A
    // measurement capturing now is not stopped by it: it ends only when
    // the operator ends it (its readings are its own).
    void armAutomaticStart();
    // The operator switched automatic weighing: armed when on, disarmed when off.
    void automaticSwitched(bool on);
    // "Применить" with automatic weighing on: armed again, the capture left as it is.
    void automaticApplied() { m_autoStartArmed = true; }
    // Whether a weight text reaches the threshold weight of the settings
    // (LimitWeight, or LimitWeight / 1000 with a decimal point).
    static bool reachesThreshold(const QString &weightText);

    // --- crossings of the platform
    const PassWatch &passWatch() const { return m_passes; }

    // --- the empty platform
    // What the empty platform reads now (its drift from zero): the level of
    // the last flat stretch within the zero range. Thresholds are measured
    // from it.
    double emptyLevel() const { return m_emptyLevel; }
    // Since when (the session's ms clock) the platform reads empty; -1 while loaded.
    qint64 emptySinceMs() const { return m_emptySinceMs; }

signals:
    // What the current-weight box shows now.
    void weightChanged(const QString &text);
    // Every reading (and its end: a reading with NoData when the line closes
    // or falls silent), with the state the workstation gives it.
    void readingChanged(const zv::scale::Reading &reading);
    // The indicator fell silent: the weight reads "0", the port is closed
    // and the watch stopped.
    void silenceDetected();
    void portOpened();
    void portClosed();
    // One more line of the capture (without its line end).
    void captureLineAppended(const QString &line);
    void captureCleared();
    // The first line beyond MaxCaptureLines was dropped.
    void captureWasCut();
    // A reading reached the threshold while armed: the capture is on.
    void automaticStarted();
    // A capture the automatic start began has seen the platform empty for
    // the instrument's autoEndEmptyMs: the measurement is over. Emitted
    // once per capture, from within the reading's handling (connect it
    // queued to end the measurement).
    void automaticCaptureEmptied();
    // Each reading with a weight while automatic weighing is on, after the
    // automatic start had its look at it (readings below the threshold too:
    // the live detection drops them itself).
    void automaticReading(const QString &weightText);
    // The weight reached the threshold: a vehicle came onto the platform.
    void passBegan(const zv::scale::Pass &pass);
    // It stayed below the threshold (or the line closed): the pass is over.
    void passEnded(const zv::scale::Pass &pass);

private:
    void handleReading(const QByteArray &telegram, bool decimalForm, qint64 at, QString *shown, bool *show);
    void judgeStability(Reading &r);
    void appendCaptureLine(const QByteArray &line, qint64 at);
    void noData();
    void onAutomaticReading(const QString &weightText, bool reaches);
    void followEmptyLevel(double value);
    void watchEmptyPlatform(bool empty, qint64 at);
    void startWatch();
    void stopWatch();

    IndicatorLink *m_link;
    QTimer *m_timer;
    SilenceWatch m_watch;
    bool m_externalTick = false;
    bool m_watchRunning = false;

    QByteArray m_rxBlock;
    QString m_weightText;
    Reading m_reading;
    StabilityJudge m_judge;
    std::function<qint64()> m_msClock;
    // Line-ended indicators: the unfinished telegram of the last block. Set
    // once a line end was seen since the port opened; before that, and for
    // indicators that send none, every block is one reading.
    QByteArray m_pending;
    bool m_lineEnded = false;

    bool m_captureOn = false;
    bool m_captureCut = false;
    QStringList m_capture;
    QList<qint64> m_captureTimes;
    qint64 m_captureStartMs = 0;

    bool m_autoStartArmed = false;
    bool m_autoCapture = false;   // the running capture was started by the automatic start
    bool m_autoEndSent = false;   // automaticCaptureEmptied was emitted for it
    QDateTime m_captureStarted;

    double m_emptyLevel = 0;
    qint64 m_emptySinceMs = -1;
    std::deque<double> m_recent; // the newest readings, for the empty level

    PassWatch m_passes;
};

} // namespace zv::scale

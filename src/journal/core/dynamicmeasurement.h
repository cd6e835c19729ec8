#pragma once
// The dynamic measurement of the weighing page, without widgets: the capture
// of each crossing from its start to its end, the queue of measurements that
// ended while an earlier one awaited its missing data, the processing, the
// recording and its retry, and the archive of the crossings that recorded
// nothing.
//
// A measurement owns the lines captured from its start to its end: the next
// vehicle's crossing, started automatically while a box of this one is open
// or while it awaits its data, is captured as a measurement of its own and
// processed after it, never mixed into it.
//
// The page answers the steps that need its fields through
// DynamicMeasurementUi; messages go through zv::Messages, as the recorder's.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>
#include <memory>
#include <optional>

#include "journal/core/capturearchive.h"
#include "journal/core/eventrecorder.h"
#include "journal/core/measurementstate.h"
#include "scale/core/autoweighing.h"

namespace zv::scale {
class ReceiveSession;
struct ProcessingResult;
} // namespace zv::scale

namespace zv::journal {

class StaticWeighing;

// What the measurement needs of the page.
class DynamicMeasurementUi {
public:
    virtual ~DynamicMeasurementUi();
    // Where the measurement stands changed (the button's caption follows).
    virtual void stateChanged(MeasurementState state) = 0;
    // The threshold of the settings can be read; its check tells the
    // operator when not, and nothing is processed then.
    virtual bool thresholdReadable() = 0;
    // The state number the operator entered (named in the messages).
    virtual QString stateNumber() const = 0;
    // A crossing was processed (recorded or not): its plot can be shown.
    virtual void processed(const zv::scale::ProcessingResult &result) = 0;
    // The total of a processed crossing, about to be recorded.
    virtual void measured(const zv::scale::ProcessingResult &result) = 0;
    // The live count of an automatic measurement counted one more axle.
    virtual void axleCounted(int count) = 0;
    // The axle rows of the measurement were written.
    virtual void axleRowsWritten() = 0;
    // An automatic measurement ended: its live counter goes.
    virtual void automaticEnded() = 0;
    // Records the measurement held (pending()) with the page's fields, then
    // shows what the recording came to once the measurement is settled.
    virtual RecordResult record() = 0;
    virtual void recorded(const RecordResult &result) = 0;
    // The fields are emptied for the next vehicle (and "Пустой" unchecked
    // after a processing).
    virtual void clearForNextVehicle(bool uncheckEmpty) = 0;
};

class DynamicMeasurement : public QObject {
    Q_OBJECT
public:
    enum class Capturing { None, ByOperator, Automatically };

    // One ended measurement: its own lines and the axles to find.
    struct Ended {
        QStringList lines;
        QList<qint64> times; // arrival of each line, ms from the capture's start
        bool cut = false;
        int axleCount = 0;
        QDate date;
        QString time;
        bool automatic = false;   // the crossing started the measurement by itself
        QDateTime started, ended; // the span of the capture
    };

    // The processed measurement awaiting its recording.
    struct Pending {
        ArchivedCapture capture; // goes into the archive with the event
        int fixation = 0;        // zv::store::WeightFixation
    };

    // `axleRows` holds the axle rows (MEMD) and the operator's choice of axles.
    DynamicMeasurement(StaticWeighing &axleRows, DynamicMeasurementUi &ui, QObject *parent = nullptr);
    ~DynamicMeasurement() override;

    // The receive side: its capture holds the lines of a measurement, its
    // readings feed the live axle count.
    void attachSession(zv::scale::ReceiveSession *session);

    // --- where it stands
    Capturing capturing() const { return m_capturing; }
    const std::optional<Pending> &pending() const { return m_pending; }
    // A press of the button now records the measurement awaiting its data.
    bool retryDue() const { return m_capturing == Capturing::None && m_pending.has_value(); }
    int waiting() const { return int(m_waiting.size()); }
    // A capture running, else a measurement awaiting its data, else idle.
    MeasurementState state() const;
    // The last processing and the lines it read; nullptr before one.
    const zv::scale::ProcessingResult *lastProcessing() const { return m_lastProcessing.get(); }
    const QStringList &lastCapture() const { return m_lastCapture; }
    int liveAxleCount() const { return m_auto.AutoAxleCount(); }

    // --- the operator's button and the automatic start
    // The operator starts a capture.
    void start();
    // A reading reached the threshold: a capture of its own runs; one
    // awaiting its data stays as it is and is recorded first.
    void startedAutomatically();
    // The running capture ends: processed now, or queued behind the one
    // awaiting its data or being processed.
    void end();
    // The measurement awaiting its data is recorded with what the operator
    // has entered meanwhile (the page checked the fields); the queued ones
    // follow.
    void retry();

    // Every measurement held is given up: each goes into the archive as
    // "discarded". Returns how many.
    int discard();

    // One reading of the automatic weighing: the live axle count.
    void liveReading(const QString &weightText);

signals:
    // A measurement was dealt with: eventId recorded, 0 when nothing was.
    void measurementProcessed(int eventId);

private:
    void process(const Ended &m);
    // An automatic capture that the crossings show as several vehicles (the
    // platform empty for VehicleEmptyMs between them): one measurement per
    // vehicle, each with the axles the live detection counts in it.
    std::vector<Ended> vehiclesOf(Ended m) const;
    void platformEmptied();
    void processWaiting();
    RecordResult record();
    int endAutomatic();
    ArchivedCapture archiveOf(const Ended &m, const zv::scale::ProcessingSettings &settings) const;
    // A measurement that will not be recorded goes to the archive with its
    // outcome (replayable later).
    void archiveUnrecorded(ArchivedCapture archived, const QString &outcome);

    StaticWeighing &m_axleRows;
    DynamicMeasurementUi &m_ui;
    zv::scale::ReceiveSession *m_session = nullptr;
    zv::scale::AutoWeighing m_auto;
    Capturing m_capturing = Capturing::None;
    std::optional<Pending> m_pending;
    // Measurements ended while another awaited its data, oldest first.
    std::deque<Ended> m_waiting;
    bool m_processing = false; // a measurement is being processed (its boxes may be open)
    std::unique_ptr<zv::scale::ProcessingResult> m_lastProcessing;
    QStringList m_lastCapture;
};

} // namespace zv::journal

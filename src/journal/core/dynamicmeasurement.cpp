#include "journal/core/dynamicmeasurement.h"

#include "scale/core/vehiclegaps.h"

#include <QDateTime>

#include "base/clock.h"
#include "base/messages.h"
#include "base/settingsvalues.h"
#include "journal/core/staticweighing.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/instrument.h"
#include "scale/core/reading.h"
#include "scale/core/receivesession.h"
#include "store/core/weightfixation.h"

namespace zv::journal {

namespace {

QString timeNow() { return zv::Clock::now().time().toString(QStringLiteral("HH:mm:ss")); }

} // namespace

DynamicMeasurementUi::~DynamicMeasurementUi() = default;

DynamicMeasurement::DynamicMeasurement(StaticWeighing &axleRows, DynamicMeasurementUi &ui, QObject *parent)
    : QObject(parent), m_axleRows(axleRows), m_ui(ui)
{
}

DynamicMeasurement::~DynamicMeasurement() = default;

void DynamicMeasurement::attachSession(zv::scale::ReceiveSession *session)
{
    m_session = session;
    connect(session, &zv::scale::ReceiveSession::automaticReading, this, &DynamicMeasurement::liveReading);
    // Queued: the measurement ends (and its boxes open) after the reading
    // that emptied the platform was handled, never inside the receiving.
    connect(session, &zv::scale::ReceiveSession::automaticCaptureEmptied, this, &DynamicMeasurement::platformEmptied,
            Qt::QueuedConnection);
}

void DynamicMeasurement::platformEmptied()
{
    // Only the capture the automatic start began ends by itself.
    if (m_capturing == Capturing::Automatically)
        end();
}

MeasurementState DynamicMeasurement::state() const
{
    if (m_capturing == Capturing::Automatically)
        return MeasurementState::CapturingAutomatically;
    if (m_capturing == Capturing::ByOperator)
        return MeasurementState::Capturing;
    if (m_pending)
        return MeasurementState::RetryPending;
    return MeasurementState::Idle;
}

void DynamicMeasurement::start()
{
    m_capturing = Capturing::ByOperator;
    if (m_session)
        m_session->startCapture();
    m_ui.stateChanged(state());
}

void DynamicMeasurement::startedAutomatically()
{
    m_capturing = Capturing::Automatically;
    // The live detection starts with the reading that started the measurement.
    m_auto.setAutoMode(true);
    m_auto.arm();
}

void DynamicMeasurement::end()
{
    Ended m;
    if (m_session) {
        zv::scale::ReceiveSession::Capture c = m_session->takeCapture();
        m.lines = std::move(c.lines);
        m.times = std::move(c.times);
        m.cut = c.cut;
        m.started = c.started;
        m.ended = c.ended;
    }
    m.automatic = m_capturing == Capturing::Automatically;
    m_capturing = Capturing::None;
    // Automatic weighing looks for the axles it counted, else for the
    // operator's choice.
    m.axleCount = zv::settings().AutoMode ? endAutomatic() : m_axleRows.AxleCountChosen();
    const QDateTime now = zv::Clock::now();
    m.date = now.date();
    m.time = now.time().toString(QStringLiteral("HH:mm:ss"));
    std::vector<Ended> vehicles;
    if (m.automatic)
        vehicles = vehiclesOf(std::move(m));
    else
        vehicles.push_back(std::move(m));
    if (vehicles.size() > 1)
        zv::Messages::information(QStringLiteral("В измерении несколько ТС (%1): платформа была пустой между ними. "
                                                 "Каждое ТС обрабатывается и записывается отдельно")
                                      .arg(vehicles.size()));
    if (m_pending || m_processing) {
        // The earlier vehicle still waits for its data: this one waits its turn.
        for (Ended &v : vehicles)
            m_waiting.push_back(std::move(v));
        m_ui.stateChanged(state());
        zv::Messages::information(
            QStringLiteral("Измерение следующего ТС сохранено и будет обработано после записи предыдущего "
                           "взвешивания (ожидают обработки: %1)")
                .arg(m_waiting.size()));
        return;
    }
    for (size_t i = 1; i < vehicles.size(); ++i)
        m_waiting.push_back(std::move(vehicles[i]));
    m_ui.stateChanged(state());
    process(vehicles.front());
    processWaiting();
}

std::vector<DynamicMeasurement::Ended> DynamicMeasurement::vehiclesOf(Ended m) const
{
    const auto &cfg = zv::settings();
    const zv::scale::ProcessingSettings ps = zv::scale::processingSettingsOf(cfg, 0);
    // The readings above the empty platform's level, as the processing reads them.
    const zv::scale::ProcessingResult pre = zv::scale::DataProcessing(m.lines, ps, m.times);
    const std::vector<int> starts = zv::scale::vehicleStarts(pre.readings, m.times, zv::scale::VehicleEmptyMs);
    std::vector<Ended> out;
    if (starts.empty()) {
        out.push_back(std::move(m));
        return out;
    }
    const bool timed = m.times.size() >= m.lines.size();
    auto msAt = [&](int line) { return timed ? m.times[line] : qint64(line * zv::scale::ReadingInterval * 1000); };
    std::vector<int> bounds{0};
    bounds.insert(bounds.end(), starts.begin(), starts.end());
    bounds.push_back(int(m.lines.size()));
    for (size_t j = 0; j + 1 < bounds.size(); ++j) {
        const int from = bounds[j], to = bounds[j + 1];
        Ended v;
        v.lines = m.lines.mid(from, to - from);
        if (timed)
            for (int i = from; i < to; ++i)
                v.times.append(m.times[i] - m.times[from]);
        v.cut = m.cut && j + 2 == bounds.size();
        v.date = m.date;
        v.time = m.time;
        v.automatic = true;
        // Each vehicle's span: the crossings of the platform during it are its own.
        if (m.started.isValid()) {
            v.started = m.started.addMSecs(msAt(from));
            v.ended = j + 2 == bounds.size() ? m.ended : m.started.addMSecs(msAt(to - 1));
        }
        // Its axles, as the live detection counts them in its readings alone.
        zv::scale::AutoWeighing live;
        live.setSettings(cfg.LimitWeight, cfg.DecimalPoint);
        live.setUpperLimit(zv::scale::instrumentOf(cfg).upperLimit());
        live.switchAutomatic(true);
        for (const QString &line : v.lines) {
            const zv::scale::Reading r = zv::scale::parseTelegram(line.toLatin1(), cfg.DecimalPoint != 0);
            if (r.valid)
                live.onReading(r.text);
        }
        v.axleCount = live.endMeasurement();
        out.push_back(std::move(v));
    }
    return out;
}

void DynamicMeasurement::retry()
{
    if (zv::settings().AutoMode)
        endAutomatic();
    m_processing = true;
    record();
    m_processing = false;
    m_ui.clearForNextVehicle(false);
    m_ui.stateChanged(state());
    processWaiting();
}

void DynamicMeasurement::processWaiting()
{
    while (!m_pending && !m_processing && !m_waiting.empty()) {
        const Ended m = std::move(m_waiting.front());
        m_waiting.pop_front();
        process(m);
    }
    m_ui.stateChanged(state());
}

// The end of an automatic measurement: the live counter goes, the next start
// is armed; returns the axles counted.
int DynamicMeasurement::endAutomatic()
{
    m_ui.automaticEnded();
    if (m_session)
        m_session->armAutomaticStart();
    return m_auto.endMeasurement();
}

ArchivedCapture DynamicMeasurement::archiveOf(const Ended &m, const zv::scale::ProcessingSettings &settings) const
{
    ArchivedCapture a;
    a.date = m.date.isValid() ? m.date : zv::Clock::today();
    a.time = m.time.isEmpty() ? timeNow() : m.time;
    a.settings = settings;
    a.lines = m.lines.mid(0, zv::scale::MaxCaptureLines);
    a.times = m.times.mid(0, zv::scale::MaxCaptureLines);
    a.started = m.started;
    a.ended = m.ended;
    return a;
}

void DynamicMeasurement::archiveUnrecorded(ArchivedCapture archived, const QString &outcome)
{
    if (archived.lines.isEmpty())
        return;
    archived.eventId = 0;
    archived.outcome = outcome;
    archiveCapture(archived);
}

int DynamicMeasurement::discard()
{
    int dropped = 0;
    if (m_pending) {
        archiveUnrecorded(m_pending->capture, QStringLiteral("discarded"));
        m_pending.reset();
        ++dropped;
    }
    const auto &cfg = zv::settings();
    for (const Ended &m : m_waiting) {
        archiveUnrecorded(archiveOf(m, zv::scale::processingSettingsOf(cfg, m.axleCount)), QStringLiteral("discarded"));
        ++dropped;
    }
    m_waiting.clear();
    if (m_capturing != Capturing::None) {
        if (m_session) {
            Ended running;
            zv::scale::ReceiveSession::Capture c = m_session->takeCapture();
            running.lines = std::move(c.lines);
            running.times = std::move(c.times);
            running.started = c.started;
            running.ended = c.ended;
            archiveUnrecorded(archiveOf(running, zv::scale::processingSettingsOf(cfg, m_auto.AutoAxleCount())),
                              QStringLiteral("discarded"));
        }
        m_capturing = Capturing::None;
        ++dropped;
    }
    return dropped;
}

RecordResult DynamicMeasurement::record()
{
    const RecordResult r = m_ui.record();
    if (r.outcome == RecordResult::Outcome::Recorded) {
        m_pending.reset();
    } else if (m_pending && r.measurementAfter != MeasurementState::RetryPending) {
        // Not recorded and not kept for a retry (the operator declined): the
        // crossing stays in the archive.
        archiveUnrecorded(m_pending->capture, QStringLiteral("declined"));
        m_pending.reset();
    }
    m_ui.recorded(r);
    return r;
}

void DynamicMeasurement::process(const Ended &m)
{
    using zv::scale::ProcessingOutcome;
    // The settings applied now, whatever they were at the start.
    const zv::scale::ProcessingSettings ps = zv::scale::processingSettingsOf(zv::settings(), m.axleCount);
    // What the archive keeps of this measurement, whatever becomes of it.
    ArchivedCapture archived = archiveOf(m, ps);

    if (!m_ui.thresholdReadable()) {
        // Nothing is processed; the crossing stays in the archive.
        archiveUnrecorded(archived, QStringLiteral("not-processed"));
        return;
    }

    m_processing = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_processing};

    m_lastCapture = m.lines;
    auto result = std::make_unique<zv::scale::ProcessingResult>(zv::scale::DataProcessing(m_lastCapture, ps, m.times));
    if (m.cut)
        result->captureCut = true;
    m_lastProcessing = std::move(result);
    const zv::scale::ProcessingResult &r = *m_lastProcessing;
    m_ui.processed(r);
    archived.outcome = zv::scale::outcomeName(r.outcome);
    m_pending.reset();

    const QString number = m_ui.stateNumber();
    switch (r.outcome) {
    case ProcessingOutcome::BelowThreshold:
    case ProcessingOutcome::NoAxleCount:
    case ProcessingOutcome::AxleNotFound:
    case ProcessingOutcome::OutOfRange:
    case ProcessingOutcome::NotZeroed:
        m_ui.stateChanged(state());
        zv::Messages::warning(r.stopText());
        archiveUnrecorded(archived, archived.outcome);
        emit measurementProcessed(0);
        return;
    case ProcessingOutcome::SpeedQuestion:
        if (zv::Messages::question(r.speedQuestionText(number), zv::Button::Yes | zv::Button::No) != zv::Button::Yes) {
            zv::Messages::information(zv::scale::ProcessingResult::speedRefusedText());
            archiveUnrecorded(archived, QStringLiteral("refused"));
            emit measurementProcessed(0);
            return;
        }
        zv::Messages::information(zv::scale::ProcessingResult::speedConfirmedText(number));
        break;
    case ProcessingOutcome::Recorded:
        break;
    }
    // An automatic measurement whose readings show the platform empty for
    // longer than any vehicle's axle spacing holds several vehicles: it is
    // recorded as one weighing only on Yes.
    if (m.automatic) {
        const auto gaps = zv::scale::vehicleGaps(r.readings, ps.PlatformScalesWidth, m.times);
        if (!gaps.empty()
            && zv::Messages::question(zv::scale::severalVehiclesQuestion(gaps, r.axlesFound),
                                      zv::Button::Yes | zv::Button::No)
                   != zv::Button::Yes) {
            archiveUnrecorded(archived, QStringLiteral("several-vehicles"));
            emit measurementProcessed(0);
            return;
        }
    }
    if (r.captureCut)
        zv::Messages::warning(r.captureCutText());

    m_ui.measured(r);
    m_pending = Pending{archived, m.automatic ? zv::store::FixedAutomatic : zv::store::FixedDynamic};
    // The axle rows. In automatic mode the live detection wrote one per axle
    // as it counted, holding the reading that ended the axle's fall; now that
    // the processing has the axles' weights, the table shows those instead
    // (unless the next vehicle's live count already fills it).
    if (r.rows.empty() && !r.axles.empty() && m_capturing == Capturing::None) {
        if (!m_axleRows.clearAxleRows())
            return;
        for (const zv::scale::AxleResult &axle : r.axles)
            if (!m_axleRows.WriteJrnWAxis(axle.number, axle.weightText))
                return;
    }
    for (const zv::scale::AxleRow &row : r.rows)
        if (!m_axleRows.WriteJrnWAxis(row.number.toInt(), row.weight))
            return;
    if (!r.rows.empty() || (!r.axles.empty() && m_capturing == Capturing::None))
        m_ui.axleRowsWritten();
    const QString overLimit = r.overLimitText(number);
    if (!overLimit.isEmpty())
        zv::Messages::information(overLimit);

    const RecordResult rec = record();
    emit measurementProcessed(rec.outcome == RecordResult::Outcome::Recorded ? rec.recordId : 0);
    m_ui.clearForNextVehicle(true);
}

void DynamicMeasurement::liveReading(const QString &weightText)
{
    // Axles are counted only from the automatic start of a measurement on.
    if (!m_auto.armed() && !m_auto.captureOn())
        return;
    const auto &cfg = zv::settings();
    m_auto.setSettings(cfg.LimitWeight, cfg.DecimalPoint);
    m_auto.setUpperLimit(zv::scale::instrumentOf(cfg).upperLimit());
    m_auto.setAutoMode(true);
    const zv::scale::LiveStep step = m_auto.onReading(weightText);
    if (!step.axleCounted)
        return;
    m_ui.axleCounted(m_auto.AutoAxleCount());
    if (step.row && m_axleRows.WriteJrnWAxis(step.row->number.toInt(), step.row->weight))
        m_ui.axleRowsWritten();
}

} // namespace zv::journal

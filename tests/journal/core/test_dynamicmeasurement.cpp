// The dynamic measurement without a page: the queue of crossings that end
// while an earlier one awaits its data, the retry of a failed recording,
// the measurements given up, and the archive of every crossing that
// recorded nothing. Crossings are simulated readings fed to a receive
// session; the recording is the real recorder on a temporary database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlQuery>

#include <functional>

#include "journal/core/dynamicmeasurement.h"
#include "journal/core/staticweighing.h"
#include "journaltestdb.h"
#include "scale/core/dynamicprocessing.h"
#include "scale/core/receivesession.h"
#include "scale/core/simulator.h"
#include "store/core/weightfixation.h"
#include "support/globalstate.h"

using namespace zv::journal;
using zv::scale::ReceiveSession;
using TestDatabase = zvtest::JournalDatabase;

namespace {

// The page as the measurement sees it: fields the test fills, the real
// recorder behind them, and a log of what the page was told.
class FakePage : public DynamicMeasurementUi, public RecorderUi {
public:
    FakePage() : recorder(zv::store::TBVDMod1::instance(), *this) {}

    void stateChanged(MeasurementState s) override { states.push_back(s); }
    bool thresholdReadable() override { return thresholdOk; }
    QString stateNumber() const override { return fields.stateNumber; }
    void processed(const zv::scale::ProcessingResult &r) override { outcomes << zv::scale::outcomeName(r.outcome); }
    void measured(const zv::scale::ProcessingResult &r) override { total = r.total; }
    void axleCounted(int) override {}
    void axleRowsWritten() override {}
    void automaticEnded() override {}
    RecordResult record() override
    {
        WeighingInput in = fields;
        in.staticMode = false;
        in.WeightTotal = total;
        if (const auto &p = measurement->pending()) {
            in.fixation = p->fixation;
            in.capture = p->capture;
        }
        if (whileRecording)
            whileRecording();
        return recorder.InsertRecordEven(in);
    }
    void recorded(const RecordResult &r) override { results.push_back(r.outcome); }
    void clearForNextVehicle(bool) override
    {
        fields.stateNumber.clear();
        fields.driver.clear();
        fields.cargo.clear();
    }
    void showNetWeight(const NetWeightInfo &) override {}

    // The operator identifies the vehicle (all required fields, or no driver).
    void identify(const QString &number, bool withDriver = true)
    {
        fields.stateNumber = number;
        fields.cargo = QStringLiteral("Щебень");
        fields.driver = withDriver ? QStringLiteral("Петров Иван Иванович") : QString();
    }

    DynamicMeasurement *measurement = nullptr;
    EventRecorder recorder;
    WeighingInput fields;
    double total = 0;
    bool thresholdOk = true;
    std::function<void()> whileRecording;
    std::vector<MeasurementState> states;
    std::vector<RecordResult::Outcome> results;
    QStringList outcomes;
};

zv::scale::VehicleCrossing crossing(std::vector<double> axlesKg, double speedKmh = 4, unsigned seed = 7)
{
    zv::scale::VehicleCrossing v;
    v.axlesKg = std::move(axlesKg);
    v.spacingMm = std::vector<double>(v.axlesKg.size() - 1, 2500);
    v.speedKmh = speedKmh;
    v.noiseKg = 10;
    v.seed = seed;
    return v;
}

class DynamicMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        TestDatabase::addVehicle(1, QStringLiteral("А101АА"), QStringLiteral("6500"));
        TestDatabase::addVehicle(2, QStringLiteral("В202ВВ"), QStringLiteral("7000"));
        TestDatabase::addCargo(1, QStringLiteral("Щебень"));
        TestDatabase::addDriver(1, QStringLiteral("Петров"));
        auto &s = zv::settings();
        s.modeIndex = 1;
        s.AutoMode = false;
        s.LimitWeight = 100;
        s.DecimalPoint = 0;
        s.IntervalActualTare = 60;
        zv::run().CurrUserID = 1;
        zv::Clock::setFixed(QDateTime(QDate(2026, 3, 17), QTime(10, 0, 0)));
        page.measurement = &measurement;
        measurement.attachSession(&session);
        // The indicator's pace: each block arrives 20 ms after the one before.
        session.setMsClock([this] { return nowMs += 20; });
        // Three axles, the operator's choice.
        ASSERT_TRUE(axleRows.chooseAxles(1, false));
    }
    void TearDown() override { zvtest::resetGlobalState(); }

    // The readings of a crossing as the indicator sends them; returns the
    // lines the capture holds.
    QStringList cross(const zv::scale::VehicleCrossing &v)
    {
        QStringList lines;
        for (const zv::scale::SimReading &r : zv::scale::vehicleScenario(v).readings) {
            const QByteArray t = zv::scale::makeTelegram(r.kg, r.stable, zv::scale::TelegramForm{});
            session.receive(t);
            lines << QString::fromLatin1(t.trimmed());
        }
        return lines;
    }
    // The operator's measurement of one crossing: start, readings, end.
    QStringList weigh(const zv::scale::VehicleCrossing &v)
    {
        measurement.start();
        const QStringList lines = cross(v);
        measurement.end();
        return lines;
    }

    struct Archived {
        int event;
        QString outcome;
        QStringList lines;
    };
    static std::vector<Archived> archive()
    {
        std::vector<Archived> rows;
        QSqlQuery q(zv::store::Database::connection());
        EXPECT_TRUE(q.exec("SELECT ID_RECORD, OUTCOME, LINES FROM DYNCAPT ORDER BY ID_CAPT"));
        while (q.next())
            rows.push_back({q.value(0).toInt(), q.value(1).toString(),
                            zv::scale::splitCaptureLines(q.value(2).toString().toLatin1())});
        return rows;
    }
    static double recordedWeight(int eventId)
    {
        return TestDatabase::value(QStringLiteral("SELECT WCARGO FROM EVENJRN WHERE ID_RECORD = %1").arg(eventId))
            .toDouble();
    }

    TestDatabase db;
    qint64 nowMs = 1000;
    ReceiveSession session;
    StaticWeighing axleRows{zv::store::TBVDMod1::instance()};
    FakePage page;
    DynamicMeasurement measurement{axleRows, page};
};

// A recording that fails its check keeps the processed measurement; the
// retry records it once the data are there, with its own capture and how it
// was fixed.
TEST_F(DynamicMeasurementTest, FailedRecordingIsKeptAndRetried)
{
    page.identify(QStringLiteral("А101АА"), false);
    const QStringList lines = weigh(crossing({6000, 8000, 8000}));
    ASSERT_EQ(page.results, std::vector<RecordResult::Outcome>{RecordResult::Outcome::CheckFailed});
    EXPECT_EQ(measurement.state(), MeasurementState::RetryPending);
    EXPECT_TRUE(measurement.retryDue());
    EXPECT_TRUE(archive().empty()) << "kept for the retry, not archived";
    const double total = page.total;
    ASSERT_GT(total, 20000);

    page.identify(QStringLiteral("А101АА"));
    measurement.retry();
    EXPECT_EQ(page.results.back(), RecordResult::Outcome::Recorded);
    EXPECT_EQ(measurement.state(), MeasurementState::Idle);
    EXPECT_FALSE(measurement.pending());
    EXPECT_TRUE(page.fields.stateNumber.isEmpty()) << "the fields are emptied for the next vehicle";
    const int eventId = TestDatabase::value(QStringLiteral("SELECT MAX(ID_RECORD) FROM EVENJRN")).toInt();
    EXPECT_EQ(recordedWeight(eventId), total);
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT AT_OP_AUTO FROM EVENJRN")).toInt(), zv::store::FixedDynamic);
    const auto a = archive();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, eventId);
    EXPECT_EQ(a[0].outcome, QStringLiteral("recorded"));
    EXPECT_EQ(a[0].lines, lines);
}

// While A awaits its data, B is captured on its own (started by the
// operator or by its first reading) and queued; A's retry records A, then B
// is processed with the fields emptied and waits for its own data.
TEST_F(DynamicMeasurementTest, VehicleStartingWhileARetryWaitsIsQueuedAndKeepsItsOwnReadings)
{
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic start" : "operator's start");
        TestDatabase::exec(QStringLiteral("DELETE FROM EVENJRN"));
        TestDatabase::exec(QStringLiteral("DELETE FROM DYNCAPT"));
        page.identify(QStringLiteral("А101АА"), false);
        const QStringList a = weigh(crossing({6000, 8000, 8000}, 4, 7));
        ASSERT_EQ(measurement.state(), MeasurementState::RetryPending);
        const double totalA = page.total;

        if (automatic) {
            measurement.startedAutomatically();
            session.startCapture();
        } else {
            measurement.start();
        }
        EXPECT_EQ(measurement.state(),
                  automatic ? MeasurementState::CapturingAutomatically : MeasurementState::Capturing);
        EXPECT_FALSE(measurement.retryDue()) << "the button ends the running capture";
        const QStringList b = cross(crossing({4000, 7000, 7000}, 4, 11));
        zv::Messages::clear();
        measurement.end();
        EXPECT_EQ(measurement.waiting(), 1);
        EXPECT_EQ(measurement.state(), MeasurementState::RetryPending);
        EXPECT_TRUE(zv::Messages::shownTexts().value(0).contains(QStringLiteral("ожидают обработки: 1")))
            << zv::Messages::shownTexts().join('\n').toStdString();

        page.identify(QStringLiteral("А101АА"));
        measurement.retry();
        EXPECT_EQ(measurement.waiting(), 0);
        EXPECT_EQ(measurement.state(), MeasurementState::RetryPending) << "B waits for its own data";
        EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
        const double totalB = page.total;
        EXPECT_NE(totalA, totalB);

        page.identify(QStringLiteral("В202ВВ"));
        measurement.retry();
        EXPECT_EQ(measurement.state(), MeasurementState::Idle);

        QSqlQuery q(zv::store::Database::connection());
        ASSERT_TRUE(q.exec("SELECT EJ.ID_TRANSP, EJ.WCARGO, DC.LINES FROM EVENJRN EJ "
                           "JOIN DYNCAPT DC ON DC.ID_RECORD = EJ.ID_RECORD ORDER BY EJ.ID_RECORD"));
        const struct {
            int transp;
            double total;
            const QStringList *lines;
        } expected[] = {{1, totalA, &a}, {2, totalB, &b}};
        for (const auto &e : expected) {
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), e.transp);
            EXPECT_EQ(q.value(1).toDouble(), e.total);
            EXPECT_EQ(zv::scale::splitCaptureLines(q.value(2).toString().toLatin1()), *e.lines);
        }
        EXPECT_FALSE(q.next());
    }
}

// A crossing ending while another is being processed (a box of its
// recording open) waits its turn and is processed right after it.
TEST_F(DynamicMeasurementTest, CrossingEndedDuringARecordingIsProcessedAfterIt)
{
    page.identify(QStringLiteral("А101АА"));
    QStringList b;
    page.whileRecording = [&] {
        page.whileRecording = nullptr;
        measurement.startedAutomatically();
        session.startCapture();
        b = cross(crossing({4000, 9000, 9000}, 4, 11));
        measurement.end();
        EXPECT_EQ(measurement.waiting(), 1);
    };
    weigh(crossing({6000, 8000, 8000}));
    // A recorded, then B processed with the emptied fields: it awaits its data.
    EXPECT_EQ(page.results, (std::vector<RecordResult::Outcome>{RecordResult::Outcome::Recorded,
                                                                RecordResult::Outcome::CheckFailed}));
    EXPECT_EQ(measurement.waiting(), 0);
    ASSERT_TRUE(measurement.pending());
    EXPECT_EQ(measurement.pending()->capture.lines, b);
    EXPECT_EQ(measurement.pending()->fixation, zv::store::FixedAutomatic);
}

// Given up (the weighing mode changed): the measurement awaiting its data,
// the queued one and the one capturing now each go to the archive with no
// event; nothing is recorded.
TEST_F(DynamicMeasurementTest, DiscardArchivesEveryMeasurementHeld)
{
    page.identify(QStringLiteral("А101АА"), false);
    const QStringList pending = weigh(crossing({6000, 8000, 8000}, 4, 7));
    const QStringList queued = weigh(crossing({4000, 9000, 9000}, 4, 11));
    measurement.start();
    const QStringList running = cross(crossing({5000, 7000, 7000}, 4, 13));
    ASSERT_EQ(measurement.waiting(), 1);

    EXPECT_EQ(measurement.discard(), 3);
    EXPECT_EQ(measurement.state(), MeasurementState::Idle);
    EXPECT_EQ(measurement.waiting(), 0);
    EXPECT_FALSE(session.captureOn());
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
    const auto a = archive();
    ASSERT_EQ(a.size(), 3u);
    const QStringList *lines[] = {&pending, &queued, &running};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i].event, 0);
        EXPECT_EQ(a[i].outcome, QStringLiteral("discarded"));
        EXPECT_EQ(a[i].lines, *lines[i]) << "measurement " << i;
    }
    EXPECT_EQ(measurement.discard(), 0) << "nothing held any more";
}

// Every crossing that records nothing stays in the archive with its
// outcome, replayable later; nothing is kept for a retry.
TEST_F(DynamicMeasurementTest, CrossingsThatRecordNothingAreArchivedWithTheirOutcome)
{
    const struct Case {
        const char *name;
        zv::scale::VehicleCrossing vehicle;
        bool thresholdOk;
        zv::Button answer; // to the speed question
        const char *outcome;
        bool processed;
    } cases[] = {
        {"threshold unreadable", crossing({6000, 8000, 8000}), false, zv::Button::Yes, "not-processed", false},
        {"axles not found", crossing({6000, 8000}), true, zv::Button::Yes, "axle-not-found", true},
        {"too fast, refused", crossing({6000, 8000, 8000}, 12), true, zv::Button::No, "refused", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase::exec(QStringLiteral("DELETE FROM DYNCAPT"));
        page.outcomes.clear();
        page.thresholdOk = c.thresholdOk;
        page.identify(QStringLiteral("А101АА"));
        zv::Messages::clear();
        if (c.answer == zv::Button::No)
            zv::Messages::queueAnswer(c.answer);
        int processedEvent = -1;
        const auto connection = QObject::connect(&measurement, &DynamicMeasurement::measurementProcessed,
                                                 [&](int id) { processedEvent = id; });
        const QStringList lines = weigh(c.vehicle);
        QObject::disconnect(connection);
        EXPECT_EQ(page.outcomes.size(), c.processed ? 1 : 0);
        EXPECT_EQ(processedEvent, c.processed ? 0 : -1);
        EXPECT_EQ(measurement.state(), MeasurementState::Idle);
        EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 0);
        const auto a = archive();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].event, 0);
        EXPECT_EQ(a[0].outcome, QString::fromLatin1(c.outcome));
        EXPECT_EQ(a[0].lines, lines);
    }
}

// Two vehicles in one automatic measurement, the platform empty for 15 s
// between them: as the crossings of the platform show them, two weighings,
// each with its own axles and lines; the second awaits its own data. The
// operator's own measurement of the same readings is his choice: one
// weighing of the axles he chose.
TEST_F(DynamicMeasurementTest, SeveralVehiclesInAnAutomaticMeasurementAreWeighedEachOnItsOwn)
{
    ASSERT_TRUE(axleRows.chooseAxles(2, false)); // four axles
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic" : "operator's");
        TestDatabase::exec(QStringLiteral("DELETE FROM EVENJRN"));
        TestDatabase::exec(QStringLiteral("DELETE FROM DYNCAPT"));
        page.identify(QStringLiteral("А101АА"));
        zv::Messages::clear();
        if (automatic) {
            measurement.startedAutomatically();
            session.startCapture();
        } else {
            measurement.start();
        }
        const QStringList first = cross(crossing({6000, 8000}, 4, 3));
        const QByteArray empty = zv::scale::makeTelegram(0, true, zv::scale::TelegramForm{});
        for (int i = 0; i < int(15 / zv::scale::ReadingInterval); ++i)
            session.receive(empty);
        const QStringList second = cross(crossing({5000, 7000}, 4, 5));
        measurement.end();
        EXPECT_TRUE(zv::Messages::shownTexts().filter(QStringLiteral("несколько транспортных средств")).isEmpty());
        EXPECT_EQ(zv::Messages::shownTexts().filter(QStringLiteral("В измерении несколько ТС (2)")).size(),
                  automatic ? 1 : 0);
        EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 1);
        if (automatic) {
            EXPECT_EQ(measurement.state(), MeasurementState::RetryPending) << "the second vehicle awaits its data";
            page.identify(QStringLiteral("В202ВВ"));
            measurement.retry();
        }
        EXPECT_EQ(measurement.state(), MeasurementState::Idle);
        const auto a = archive();
        ASSERT_EQ(a.size(), automatic ? 2u : 1u);
        for (const Archived &row : a) {
            EXPECT_EQ(row.outcome, QStringLiteral("recorded"));
            EXPECT_GT(row.event, 0);
        }
        if (automatic) {
            // The first vehicle's lines and the empty stretch up to the second;
            // the second from its first loaded reading on.
            EXPECT_TRUE(a[0].lines.mid(0, first.size()) == first);
            EXPECT_TRUE(a[1].lines.endsWith(second.last()));
            EXPECT_EQ(a[0].lines.size() + a[1].lines.size(), first.size() + second.size() + 15 * 50);
            EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE ID_TRANSP = 2")).toInt(), 1);
        }
    }
}

// Automatic weighing left alone: vehicles crossing 8 s apart. Each becomes an
// event of its own, equal to what the same vehicle recorded when it crossed
// alone: the capture ends by itself once the platform stood empty for the
// instrument's autoEndEmptyMs, and a capture that still holds several
// vehicles (a longer setting) is split where the platform stood empty.
class AutomaticWeighingTest : public DynamicMeasurementTest {
protected:
    void SetUp() override
    {
        DynamicMeasurementTest::SetUp();
        TestDatabase::addVehicle(3, QStringLiteral("С303СС"), QStringLiteral("6000"));
        zv::settings().AutoMode = true;
        session.setMsClock([this] { return now; });
        QObject::connect(&session, &ReceiveSession::automaticStarted, &measurement, &DynamicMeasurement::startedAutomatically);
        session.automaticSwitched(true);
    }

    // One reading every 20 ms; queued ends run as the readings go on.
    void send(double kg, const zv::scale::TelegramForm &form = {})
    {
        session.receive(zv::scale::makeTelegram(kg, true, form));
        now += 20;
        QCoreApplication::processEvents();
    }
    // The vehicles in turn, `gapSeconds` of empty platform between them, and
    // the empty platform after them for longer than any end setting.
    void crossInTurn(const std::vector<zv::scale::VehicleCrossing> &vehicles, double gapSeconds)
    {
        for (size_t i = 0; i < vehicles.size(); ++i) {
            for (const zv::scale::SimReading &r : zv::scale::vehicleScenario(vehicles[i]).readings)
                send(r.kg);
            if (i + 1 < vehicles.size())
                for (int k = 0; k < int(gapSeconds * 50); ++k)
                    send(0);
        }
        for (int k = 0; k < 25 * 50; ++k)
            send(0);
    }
    // Each measurement that waits for its data is given its vehicle.
    void identifyInTurn(const QStringList &numbers)
    {
        for (int i = 1; i < numbers.size() && measurement.state() == MeasurementState::RetryPending; ++i) {
            page.identify(numbers[i]);
            measurement.retry();
        }
    }
    QList<double> totals()
    {
        QList<double> t;
        QSqlQuery q(zv::store::Database::connection());
        EXPECT_TRUE(q.exec("SELECT WCARGO FROM EVENJRN ORDER BY ID_RECORD"));
        while (q.next())
            t << q.value(0).toDouble();
        return t;
    }
    void clearJournal()
    {
        TestDatabase::exec(QStringLiteral("DELETE FROM EVENJRN"));
        TestDatabase::exec(QStringLiteral("DELETE FROM DYNCAPT"));
        TestDatabase::exec(QStringLiteral("DELETE FROM PASSES"));
    }

    qint64 now = 1000;
};

TEST_F(AutomaticWeighingTest, VehiclesCrossingInTurnAreEachAnEventOfTheirOwn)
{
    const std::vector<zv::scale::VehicleCrossing> vehicles{crossing({6000, 8000, 8000}, 4, 7),
                                                           crossing({4000, 7000}, 5, 11),
                                                           crossing({5000, 9000, 9000}, 4, 13)};
    const QStringList numbers{QStringLiteral("А101АА"), QStringLiteral("В202ВВ"), QStringLiteral("С303СС")};

    // Each vehicle alone.
    QList<double> alone;
    for (size_t i = 0; i < vehicles.size(); ++i) {
        clearJournal();
        page.identify(numbers[int(i)]);
        crossInTurn({vehicles[i]}, 0);
        ASSERT_EQ(measurement.state(), MeasurementState::Idle) << "the capture ended by itself";
        const QList<double> t = totals();
        ASSERT_EQ(t.size(), 1) << zv::Messages::shownTexts().join('\n').toStdString();
        alone << t[0];
    }

    const struct {
        int endMs;
        int vehicles;
        bool split;
    } cases[] = {{3000, 2, false}, {3000, 3, false}, {20000, 2, true}, {20000, 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vehicles << " vehicles, the capture ends after " << c.endMs << " ms");
        clearJournal();
        zv::Messages::clear();
        zv::settings().instrument.autoEndEmptyMs = c.endMs;
        page.identify(numbers[0]);
        crossInTurn(std::vector<zv::scale::VehicleCrossing>(vehicles.begin(), vehicles.begin() + c.vehicles), 8);
        EXPECT_NE(measurement.capturing(), DynamicMeasurement::Capturing::Automatically)
            << "nobody ended the capture: it ended by itself";
        identifyInTurn(numbers.mid(0, c.vehicles));
        EXPECT_EQ(measurement.state(), MeasurementState::Idle);
        EXPECT_EQ(totals(), alone.mid(0, c.vehicles));
        EXPECT_EQ(zv::Messages::shownTexts().filter(QStringLiteral("В измерении несколько ТС")).size(), c.split ? 1 : 0)
            << zv::Messages::shownTexts().join('\n').toStdString();
        EXPECT_TRUE(zv::Messages::shownTexts().filter(QStringLiteral("несколько транспортных средств")).isEmpty());
        // The archive keeps each vehicle's lines with their arrival times.
        QSqlQuery ids(zv::store::Database::connection());
        ASSERT_TRUE(ids.exec("SELECT ID_CAPT FROM DYNCAPT ORDER BY ID_CAPT"));
        int archived = 0;
        while (ids.next()) {
            QString error;
            const auto stored = readCapture(zv::store::Database::connection(), ids.value(0).toInt(), &error);
            ASSERT_TRUE(stored) << error.toStdString();
            EXPECT_EQ(stored->outcome, QStringLiteral("recorded"));
            EXPECT_EQ(stored->times.size(), stored->lines.size());
            ++archived;
        }
        EXPECT_EQ(archived, c.vehicles);
    }
}

// The empty platform reads -150 kg: the same vehicle is weighed the same,
// starts and ends its capture by itself.
TEST_F(AutomaticWeighingTest, ADriftedZeroGivesTheSameWeighing)
{
    QList<double> results;
    for (const double drift : {0.0, -150.0}) {
        SCOPED_TRACE(drift);
        clearJournal();
        page.identify(QStringLiteral("А101АА"));
        zv::scale::TelegramForm form;
        form.driftKg = drift;
        for (int k = 0; k < 100; ++k)
            send(0, form);
        for (const zv::scale::SimReading &r : zv::scale::vehicleScenario(crossing({6000, 8000, 8000}, 9, 7)).readings)
            send(r.kg, form);
        for (int k = 0; k < 5 * 50; ++k)
            send(0, form);
        EXPECT_DOUBLE_EQ(session.emptyLevel(), drift);
        EXPECT_EQ(measurement.capturing(), DynamicMeasurement::Capturing::None);
        ASSERT_NE(measurement.lastProcessing(), nullptr);
        EXPECT_EQ(measurement.lastProcessing()->outcome, zv::scale::ProcessingOutcome::SpeedQuestion)
            << "9 km/h is too fast, whatever the zero";
        results << measurement.lastProcessing()->total;
    }
    EXPECT_EQ(results[0], results[1]);
}

} // namespace

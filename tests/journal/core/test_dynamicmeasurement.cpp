// The dynamic measurement without a page: the queue of crossings that end
// while an earlier one awaits its data, the retry of a failed recording,
// the measurements given up, and the archive of every crossing that
// recorded nothing. Crossings are simulated readings fed to a receive
// session; the recording is the real recorder on a temporary database.
#include <gtest/gtest.h>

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
// between them: asked first; "Нет" records nothing and keeps the readings in
// the archive, "Да" records them as one weighing. The operator's own
// measurement of the same readings is not asked about.
TEST_F(DynamicMeasurementTest, SeveralVehiclesInAnAutomaticMeasurementAreAskedAbout)
{
    ASSERT_TRUE(axleRows.chooseAxles(2, false)); // four axles
    const struct {
        bool automatic;
        zv::Button answer;
        int recorded;
        const char *outcome;
    } cases[] = {
        {true, zv::Button::No, 0, "several-vehicles"},
        {true, zv::Button::Yes, 1, "recorded"},
        {false, zv::Button::No, 1, "recorded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.automatic ? "automatic, " : "operator's, ") << int(c.answer));
        TestDatabase::exec(QStringLiteral("DELETE FROM EVENJRN"));
        TestDatabase::exec(QStringLiteral("DELETE FROM DYNCAPT"));
        page.identify(QStringLiteral("А101АА"));
        zv::Messages::clear();
        if (c.automatic) {
            measurement.startedAutomatically();
            session.startCapture();
        } else {
            measurement.start();
        }
        cross(crossing({6000, 8000}, 4, 3));
        const QByteArray empty = zv::scale::makeTelegram(0, true, zv::scale::TelegramForm{});
        for (int i = 0; i < int(15 / zv::scale::ReadingInterval); ++i)
            session.receive(empty);
        cross(crossing({5000, 7000}, 4, 5));
        if (c.automatic)
            zv::Messages::queueAnswer(c.answer);
        measurement.end();
        const QStringList asked = zv::Messages::shownTexts().filter(QStringLiteral("несколько транспортных средств"));
        EXPECT_EQ(asked.size(), c.automatic ? 1 : 0) << zv::Messages::shownTexts().join('\n').toStdString();
        EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), c.recorded);
        const auto a = archive();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].outcome, QString::fromLatin1(c.outcome));
        if (measurement.state() == MeasurementState::RetryPending)
            measurement.discard();
    }
}

} // namespace

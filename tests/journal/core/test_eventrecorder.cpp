// Recording of weighings: pairing of empty and loaded weighings of one
// vehicle, the net weight, the interval question, the links and the document.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSqlQuery>

#include <deque>

#include "journal/core/capturearchive.h"
#include "journal/core/eventrecorder.h"
#include "journaltestdb.h"
#include "scale/core/simulator.h"
#include "store/core/datasetmodel.h"
#include "support/fixtures.h"

using namespace zv::journal;
using zvtest::JournalDatabase;
using zvtest::JournalRow;

namespace {

// Runs the event recorder against a test journal database and checks what each weighing leaves
// behind: journal rows, links, net weights, documents, the vehicle's stored empty weight, and the
// questions and windows the UI received. Each weighing builds a WeighingInput the way the weighing
// page would. It fixes the clock on this day and calls InsertRecordEven on a fresh EventRecorder
// with a scripted UI. RecorderTest's SetUp resets settings, user, vehicles, cargo, driver and
// clock before every test. Its `marked` field carries the MarkedRecordID returned by one weighing
// into the next, so a run of weighings behaves like one page session. The scenario table covers
// pairing; the single tests cover the new row, the interval setting, required fields, the marked
// record, store failures, grid refresh, text helpers and the dynamic capture archive.
const QDate Day(2026, 3, 2);
const QString Number1 = QStringLiteral("А123ВС");
const QString Number2 = QStringLiteral("В456ОР");
// Number1 and Number2 belong to vehicles 1 and 2 added in SetUp. No vehicle has UnknownNumber, so
// its events are stored with transport 0 and never pair.
const QString UnknownNumber = QStringLiteral("Х999ХХ");

// An error box with the prefix, directly followed by the engine's message.
bool errorShown(const QString &prefix, const QString &engineText)
{
    // Checks every message shown so far, not only the last. Matching the engine text only after
    // the prefix keeps a word inside the prefix itself from counting as the engine's message.
    for (const auto &m : zv::Messages::shown())
        if (m.kind == zv::ShownMessage::Error && m.text.startsWith(prefix)
            && m.text.mid(prefix.size()).contains(engineText))
            return true;
    return false;
}

// Stands in for the operator's dialogs. It answers interval questions from a queue and records
// every question and net window. When a window opens, it also records whether the net is already
// stored and whether a transaction is still open on the connection.
class ScriptedUi : public RecorderUi {
public:
    // Consumed front first, one answer per question. An empty queue at the end of a scenario means
    // every expected question was actually asked.
    std::deque<bool> answers;
    QStringList asked;
    std::vector<NetWeightInfo> shown;
    std::vector<bool> netInJournalWhileShown; // the shown net stored on a paired event while the window is open
    std::vector<bool> transactionWhileShown;  // a transaction open on the connection while the window is open
    int defaulted = 0;

    // An unexpected question fails the test and is answered No, so the recording goes on as if
    // declined.
    bool askIntervalExceeded(const QString &text) override
    {
        asked << text;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void showNetWeight(const NetWeightInfo &info) override
    {
        shown.push_back(info);
        // True when some paired event (RESFIELD_2 = 1) already holds this net text in RESFIELD_1
        // at the moment the window opens. The scenarios expect this to be true every time.
        netInJournalWhileShown.push_back(
            JournalDatabase::scalar("SELECT COUNT(*) FROM EVENJRN WHERE RESFIELD_2 = 1 AND RESFIELD_1 = '"
                                    + info.netText + "'")
                .toInt()
            > 0);
        // Sampled while the window is open; the scenarios expect no transaction to be open then.
        transactionWhileShown.push_back(zv::store::Database::inTransaction(zv::store::Database::connection()));
    }
    // Counts the calls; IntervalZeroBecomesSixtyOnce expects exactly one.
    void tareIntervalDefaulted(int) override { ++defaulted; }
};

// Gives every test a fresh journal database, the scripted UI and the `marked` carry-over, plus
// helpers that build and record a weighing.
class RecorderTest : public zvtest::CleanStateTest {
protected:
    // The interval is 60 minutes and weights are whole numbers. NumberDayView starts at 3 so
    // NewEventCarriesThePageValues can see the recording reset it to 0. User 7 becomes the
    // operator of new events. Vehicles 1 and 2 start with stored empty weights 6800 and 7500, and
    // the clock starts at 08:00.
    void SetUp() override
    {
        zv::settings().IntervalActualTare = 60;
        zv::settings().DecimalPoint = 0;
        zv::settings().NumberDayView = 3;
        zv::run().CurrUserID = 7;
        JournalDatabase::addVehicle(1, Number1, "6800");
        JournalDatabase::addVehicle(2, Number2, "7500");
        JournalDatabase::addCargo(1, "Щебень");
        JournalDatabase::addCargo(2, "Песок");
        JournalDatabase::addDriver(1, "Петров");
        zv::Clock::setFixed(QDateTime(Day, QTime(8, 0)));
    }

    // What the weighing page hands over after a measurement.
    WeighingInput input(const QString &number, int mode, double weight)
    {
        // The mode number sets the page's check boxes: isEmptyKind(mode) gives the empty box and
        // mode 2 or more the re-weighing box. By ModeAndEventTypeFollowTheCheckBoxes, 0 is loaded,
        // 1 empty, 2 loaded re-weighing and 3 empty re-weighing.
        WeighingInput in;
        in.stateNumber = number;
        // Looked up by the typed number; a number no vehicle carries converts to 0. Tests that
        // need another vehicle with the same number overwrite this field.
        in.CurrTranspID =
            JournalDatabase::scalar("SELECT ID_TRANSP FROM TRANSPORT WHERE STATENUMB = '" + number + "'").toInt();
        in.driver = "Петров Иван Иванович";
        in.CurrDriverID = 1;
        in.empty = isEmptyKind(mode);
        in.retry = mode >= 2;
        // Only loaded kinds get a cargo, so empty weighings also exercise the rule that cargo is
        // not required for them.
        if (!in.empty) {
            in.cargo = "Щебень";
            in.CurrCargoID = 1;
        }
        // The mark returned by the previous weighing, or one a test set directly, is handed back
        // as the page would.
        in.MarkedRecordID = marked;
        in.shiftDate = Day;
        in.WeightTotal = weight;
        return in;
    }

    // Fixes the clock on this day at the given time, so both the stored time and the interval to a
    // counterpart come from it. A new EventRecorder is built per call, so only the database and
    // `marked` connect one weighing to the next.
    RecordResult weigh(const QString &time, const WeighingInput &in)
    {
        zv::Clock::setFixed(QDateTime(Day, QTime::fromString(time, "hh:mm:ss")));
        EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
        RecordResult r = recorder.InsertRecordEven(in);
        // Remembered for the next call, which is how MarkIsUsedOnlyOnce sees the mark cleared.
        marked = r.MarkedRecordID;
        return r;
    }
    RecordResult weigh(const QString &time, const QString &number, int mode, double weight)
    {
        return weigh(time, input(number, mode, weight));
    }

    JournalDatabase db;
    ScriptedUi ui;
    int marked = 0;
};

// ---------------------------------------------------------------- scenarios

struct Step {
    // Seed steps write an event straight into the journal through zvtest::seedEvent. They bypass
    // the recorder, so they ask nothing, move no clock and leave the vehicle's stored empty weight
    // as it is.
    enum Kind { Weigh, Seed } kind;
    const char *time;
    const char *number; // state number typed (Weigh) or of the seeded event's vehicle
    int mode;
    double weight;
    // Besides the reply, 0 also makes the scenario expect a Declined outcome for this step; -1 and
    // 1 expect Recorded.
    int answer = -1; // the interval question: -1 not expected, 0 No, 1 Yes
    // Link given to a seeded event; Weigh steps ignore it.
    int seedLink = 0;
};

// Expected state of one journal row, in journal order. Link 1 is paired, 0 open, and -1 appears
// for an empty superseded by a later one. `document` tells whether the row's document number is
// found among the DOCUMENT rows. `transp` is 0 for an unknown number.
struct Row {
    int mode;
    int link;
    const char *net;
    bool document;
    int transp;
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
    std::vector<Row> journal;
    std::vector<const char *> questions;
    std::vector<const char *> windows; // "label|net box|cargo box"
    const char *emptyWeight1;          // W_EMPTYCAR of vehicle 1 afterwards
};

// One open empty at 08:00 and the loaded weighing at 09:30 give 01:30:00. This wording has "мин"
// with no dot, while the wording for several open empties below has "мин."; the scenarios check
// each exactly.
const char *QuestionOne90 = "Превышен временной интервал (установлен - 60 мин) между взвешиванием пустого ТС и "
                            "груженного (он соотавляет 01:30:00) , будем записывать вес ?";
// With empties at 06:00 and 06:10, the loaded weighing at 08:00 reports 01:50:00, measured from
// the nearer 06:10 empty.
const char *QuestionSeveral = "Превышен временной интервал (установлен - 60 мин.) между взвешиванием пустого ТС и "
                              "груженного (он соотавляет 01:50:00) , будем записывать вес ?";

const std::vector<Scenario> &scenarios()
{
    // The net is the loaded weight minus the vehicle's stored empty weight (W_EMPTYCAR), not minus
    // the empty event's weight. EmptyThenLoaded gives 20000 - 7000 = 13000 after the empty
    // weighing stored 7000. In TwoOpenEmptiesNearestWins the seeds leave 6800 stored, so the net
    // is 20000 - 6800 = 13200 although the linked empty weighed 7000. A difference of exactly 60
    // minutes asks nothing.
    static const std::vector<Scenario> list = {
        {"FirstLoadedWeighing",
         {{Step::Weigh, "08:00:00", "А123ВС", 0, 20000}},
         {{0, 0, "", false, 1}},
         {},
         {},
         "6800"},
        {"EmptyThenLoadedWithinInterval",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000}, {Step::Weigh, "08:30:00", "А123ВС", 0, 20000}},
         {{1, 1, "", false, 1}, {0, 1, "13000", true, 1}},
         {},
         {"Вес груза  ТС № А123ВС|13000|(Щебень)"},
         "7000"},
        {"EmptyThenLoadedBeyondIntervalAnsweredNo",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000}, {Step::Weigh, "09:30:00", "А123ВС", 0, 20000, 0}},
         {{1, 0, "", false, 1}},
         {QuestionOne90},
         {},
         "7000"},
        {"EmptyThenLoadedBeyondIntervalAnsweredYes",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000}, {Step::Weigh, "09:30:00", "А123ВС", 0, 20000, 1}},
         {{1, 1, "", false, 1}, {0, 1, "13000", true, 1}},
         {QuestionOne90},
         {"Вес груза  ТС № А123ВС|13000|(Щебень)"},
         "7000"},
        {"DifferenceEqualToIntervalAsksNothing",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000}, {Step::Weigh, "09:00:00", "А123ВС", 0, 20000}},
         {{1, 1, "", false, 1}, {0, 1, "13000", true, 1}},
         {},
         {"Вес груза  ТС № А123ВС|13000|(Щебень)"},
         "7000"},
        {"LoadedThenEmptyLaterThatDay",
         {{Step::Weigh, "08:00:00", "А123ВС", 0, 20000}, {Step::Weigh, "17:45:00", "А123ВС", 1, 7100}},
         {{0, 1, "12900", true, 1}, {1, 1, "", false, 1}},
         {},
         {"Вес груза  ТС № А123ВС|12900|(Щебень)"},
         "7100"},
        {"TwoOpenEmptiesNearestWins",
         {{Step::Seed, "07:00:00", "А123ВС", 1, 6900},
          {Step::Seed, "07:30:00", "А123ВС", 1, 7000},
          {Step::Weigh, "08:00:00", "А123ВС", 0, 20000}},
         {{1, 0, "", false, 1}, {1, 1, "", false, 1}, {0, 1, "13200", true, 1}},
         {},
         {"Вес груза  ТС № А123ВС|13200|(Щебень)"},
         "6800"},
        {"TwoOpenEmptiesBeyondIntervalSeveralWording",
         {{Step::Seed, "06:00:00", "А123ВС", 1, 6900},
          {Step::Seed, "06:10:00", "А123ВС", 1, 7000},
          {Step::Weigh, "08:00:00", "А123ВС", 0, 20000, 1}},
         {{1, 0, "", false, 1}, {1, 1, "", false, 1}, {0, 1, "13200", true, 1}},
         {QuestionSeveral},
         {"Вес груза  ТС № А123ВС|13200|(Щебень)"},
         "6800"},
        {"SecondEmptySupersedesSingleOpenEmpty",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000}, {Step::Weigh, "08:20:00", "А123ВС", 1, 7100}},
         {{1, -1, "", false, 1}, {1, 0, "", false, 1}},
         {},
         {},
         "7100"},
        {"EmptyWithTwoOpenEmptiesSupersedesNone",
         {{Step::Seed, "07:00:00", "А123ВС", 1, 6900},
          {Step::Seed, "07:30:00", "А123ВС", 1, 7000},
          {Step::Weigh, "08:00:00", "А123ВС", 1, 7100}},
         {{1, 0, "", false, 1}, {1, 0, "", false, 1}, {1, 0, "", false, 1}},
         {},
         {},
         "7100"},
        {"SupersedeOnlyTheSameVehicle",
         {{Step::Weigh, "08:00:00", "В456ОР", 1, 7400}, {Step::Weigh, "08:10:00", "А123ВС", 1, 7000}},
         {{1, 0, "", false, 2}, {1, 0, "", false, 1}},
         {},
         {},
         "7000"},
        {"ReweighingPairsOnlyWithReweighing",
         {{Step::Weigh, "08:00:00", "А123ВС", 0, 20000},
          {Step::Weigh, "08:10:00", "А123ВС", 3, 7000},
          {Step::Weigh, "08:20:00", "А123ВС", 2, 20500}},
         {{0, 0, "", false, 1}, {3, 1, "", false, 1}, {2, 1, "13500", true, 1}},
         {},
         {"Вес груза  ТС № А123ВС|13500|(Щебень)"},
         "7000"},
        {"PlainEmptyIgnoresOpenReweighing",
         {{Step::Weigh, "08:00:00", "А123ВС", 2, 20000}, {Step::Weigh, "08:10:00", "А123ВС", 1, 7000}},
         {{2, 0, "", false, 1}, {1, 0, "", false, 1}},
         {},
         {},
         "7000"},
        {"NegativeNet",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000}, {Step::Weigh, "08:30:00", "А123ВС", 0, 6500}},
         {{1, 1, "", false, 1}, {0, 1, "-500", true, 1}},
         {},
         {"Вес груза  ТС № А123ВС|-500|(Щебень)"},
         "7000"},
        {"OtherVehiclesEventsAreNoCounterparts",
         {{Step::Weigh, "08:00:00", "В456ОР", 1, 7400}, {Step::Weigh, "08:30:00", "А123ВС", 0, 20000}},
         {{1, 0, "", false, 2}, {0, 0, "", false, 1}},
         {},
         {},
         "6800"},
        {"PairedEventsAreNoCounterparts",
         {{Step::Weigh, "08:00:00", "А123ВС", 1, 7000},
          {Step::Weigh, "08:30:00", "А123ВС", 0, 20000},
          {Step::Weigh, "08:40:00", "А123ВС", 0, 21000}},
         {{1, 1, "", false, 1}, {0, 1, "13000", true, 1}, {0, 0, "", false, 1}},
         {},
         {"Вес груза  ТС № А123ВС|13000|(Щебень)"},
         "7000"},
        {"UnknownStateNumberNeverPairs",
         {{Step::Weigh, "07:00:00", "А123ВС", 1, 7000},
          {Step::Weigh, "07:30:00", "А123ВС", 0, 20000},
          {Step::Weigh, "08:00:00", "Х999ХХ", 1, 5000},
          {Step::Weigh, "08:30:00", "Х999ХХ", 0, 15000}},
         {{1, 1, "", false, 1}, {0, 1, "13000", true, 1}, {1, 0, "", false, 0}, {0, 0, "", false, 0}},
         {},
         {"Вес груза  ТС № А123ВС|13000|(Щебень)"},
         "7000"},
    };
    // A function-local static, so the reference handed to ValuesIn stays valid for the whole run.
    return list;
}

// Each scenario runs in its own RecorderTest fixture, so every one starts from SetUp's state.
class RecorderScenario : public RecorderTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(RecorderScenario, JournalAfterTheWeighings)
{
    // Steps run in order; a Seed step's event is already in the journal when the following Weigh
    // step looks for counterparts.
    const Scenario &s = GetParam();
    for (const Step &step : s.steps) {
        if (step.kind == Step::Seed) {
            // Seeded events need the vehicle id. Every seeded number in the table is a known
            // vehicle.
            const int transp =
                JournalDatabase::scalar(QStringLiteral("SELECT ID_TRANSP FROM TRANSPORT WHERE STATENUMB = '%1'")
                                            .arg(QString::fromUtf8(step.number)))
                    .toInt();
            zvtest::seedEvent(Day, step.time, transp, step.mode, QString::number(step.weight), step.seedLink);
            continue;
        }
        // Queued before the weighing so the scripted question finds its answer.
        if (step.answer >= 0)
            ui.answers.push_back(step.answer == 1);
        const RecordResult r = weigh(step.time, QString::fromUtf8(step.number), step.mode, step.weight);
        // Tagged with the step time so a failing step can be told apart from the others in a
        // scenario.
        EXPECT_EQ(r.outcome, step.answer == 0 ? RecordResult::Outcome::Declined : RecordResult::Outcome::Recorded)
            << step.time;
        EXPECT_EQ(r.saveButtonCaption, CaptionRecordMeasurement);
    }
    // Catches the opposite case to ScriptedUi's unexpected-question failure: an answer was queued,
    // but no question came.
    EXPECT_TRUE(ui.answers.empty()) << "a question expected was not asked";

    // Rows are compared position by position, so the journal order must match the order of the
    // steps.
    const auto rows = JournalDatabase::journal();
    const auto docs = JournalDatabase::documents();
    ASSERT_EQ(rows.size(), s.journal.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i + 1));
        EXPECT_EQ(rows[i].mode, s.journal[i].mode);
        EXPECT_EQ(rows[i].link, s.journal[i].link);
        EXPECT_EQ(rows[i].net, QString::fromUtf8(s.journal[i].net));
        EXPECT_EQ(rows[i].transp, s.journal[i].transp);
        // Every event gets a document number (see NewEventCarriesThePageValues), but a DOCUMENT
        // row exists only for some of them. Here that is the loaded event of each completed pair.
        const bool hasDoc = std::find(docs.begin(), docs.end(), rows[i].document) != docs.end();
        EXPECT_EQ(hasDoc, s.journal[i].document);
    }
    // Compared as a count as well, so a document belonging to no journal row is also caught.
    const size_t expectedDocs =
        std::count_if(s.journal.begin(), s.journal.end(), [](const Row &r) { return r.document; });
    EXPECT_EQ(docs.size(), expectedDocs) << "documents of events other than the loaded ones of pairs";

    QStringList questions;
    for (const char *q : s.questions)
        questions << QString::fromUtf8(q);
    EXPECT_EQ(ui.asked, questions);

    QStringList windows, expectedWindows;
    // Joined with "|" in the same form as the scenario strings, so label, net box and cargo box
    // are checked together.
    for (const NetWeightInfo &w : ui.shown)
        windows << w.labelText() + "|" + w.netBoxText() + "|" + w.cargoBoxText();
    for (const char *w : s.windows)
        expectedWindows << QString::fromUtf8(w);
    EXPECT_EQ(windows, expectedWindows);
    // The window shows the net weight the journal holds: the pair is stored
    // first, in the recording's transaction, and the window waits for the
    // operator with the database free for the other workstations.
    for (const bool stored : ui.netInJournalWhileShown)
        EXPECT_TRUE(stored) << "net shown before it was stored";
    for (const bool inTransaction : ui.transactionWhileShown)
        EXPECT_FALSE(inTransaction) << "the window shown inside the recording's transaction";

    // Every recorded empty weighing rewrites the vehicle's stored empty weight; seeded events and
    // loaded weighings leave it. An empty that is superseded or left unpaired still updates it.
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"),
              QString::fromUtf8(s.emptyWeight1));
}

// The scenario names become the test names, so they must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Pairing, RecorderScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the new row

TEST_F(RecorderTest, NewEventCarriesThePageValues)
{
    WeighingInput in = input(Number1, 0, 20000);
    in.comment = "через весовую 2";
    in.cargoProperties = "влажный";
    in.cargoType = "Навалочный";
    in.CurrCargoTypeID = 12;
    // The odd time 09:05:07 shows that seconds are kept in the stored time.
    const RecordResult r = weigh("09:05:07", in);
    ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    // A recorded loaded weighing asks the page to clear its cargo fields.
    EXPECT_TRUE(r.clearCargo);
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 1u);
    const JournalRow &e = rows[0];
    EXPECT_EQ(e.id, r.recordId);
    // In a clean database the first event gets id 1.
    EXPECT_EQ(e.id, 1);
    EXPECT_EQ(e.date, Day);
    EXPECT_EQ(e.time, "09:05:07");
    EXPECT_EQ(e.transp, 1);
    EXPECT_EQ(e.driver, 1);
    // The operator is the current user from SetUp, not a field of the input.
    EXPECT_EQ(e.operat, 7);
    EXPECT_EQ(e.cargo, 1);
    EXPECT_EQ(e.cargoType, 12);
    EXPECT_EQ(e.comment, "через весовую 2");
    EXPECT_EQ(e.props, "влажный");
    // 126 is the event type of a plain loaded weighing (see the mode table below).
    // NoCargoTypeGives105 shows that an empty cargo type text changes the stored cargo type to
    // 105.
    EXPECT_EQ(e.eventType, 126);
    EXPECT_EQ(e.weight, "20000");
    EXPECT_EQ(e.autoFix, 0);
    EXPECT_NE(e.document, 0) << "every event gets its own document number";
    // Recording resets NumberDayView from SetUp's 3 to 0.
    EXPECT_EQ(zv::settings().NumberDayView, 0);
}

struct ModeCase {
    bool empty, retry;
    int mode, eventType;
};

TEST_F(RecorderTest, ModeAndEventTypeFollowTheCheckBoxes)
{
    // Each case pairs the two check boxes with the mode and event type the row must get.
    const ModeCase cases[] = {
        {false, false, 0, 126}, {true, false, 1, 127}, {false, true, 2, 132}, {true, true, 3, 141}};
    int i = 0;
    for (const ModeCase &c : cases) {
        // The unknown number keeps the four weighings from pairing with one another, so each row
        // shows only its own mode.
        WeighingInput in = input(UnknownNumber, 0, 1000);
        in.empty = c.empty;
        in.retry = c.retry;
        in.cargo = c.empty ? "" : "Щебень";
        in.CurrCargoID = 2; // the empty kind never stores a cargo
        // Times 10:00:00 to 10:03:00, one minute apart.
        weigh(QStringLiteral("10:0%1:00").arg(i++), in);
    }
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[k].mode, cases[k].mode);
        EXPECT_EQ(rows[k].eventType, cases[k].eventType);
        // Empty kinds store cargo 0 even though CurrCargoID is 2.
        EXPECT_EQ(rows[k].cargo, cases[k].empty ? 0 : 2);
    }
}

TEST_F(RecorderTest, NoCargoTypeGives105)
{
    WeighingInput in = input(Number1, 0, 20000);
    in.cargoType = "";
    // The cargo type text decides; a stale id from an earlier choice is not stored.
    in.CurrCargoTypeID = 12; // left over from an earlier choice
    weigh("08:00:00", in);
    EXPECT_EQ(JournalDatabase::journal().at(0).cargoType, 105);
}

TEST_F(RecorderTest, WeightWithTwoDecimalsAndItsNet)
{
    // Tonnes with two decimals.
    zv::settings().DecimalPoint = 2;
    // With two decimals the weights are stored with two places (20.5 becomes "20.50"). The net is
    // 20.50 - 7.25 = 13.25. The empty weight 7.25 becomes the vehicle's new stored empty weight,
    // while W_EMPTY_TR reads "0".
    weigh("08:00:00", Number1, 1, 7.25);
    weigh("08:10:00", Number1, 0, 20.5);
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].weight, "7.25");
    EXPECT_EQ(rows[1].weight, "20.50");
    EXPECT_EQ(rows[1].net, "13.25");
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"), "7.25");
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTY_TR FROM TRANSPORT WHERE ID_TRANSP = 1"), "0");
}

TEST_F(RecorderTest, TwoVehiclesWithOneNumberKeepTheChosenOne)
{
    // The page chose the second vehicle with this number (by its tag or in
    // the search dialog); storing and pairing both follow that choice.
    JournalDatabase::addVehicle(3, Number1, "9000", "ЗИЛ");
    // Vehicle 3 shares Number1. Setting CurrTranspID to 3 overrides the lookup by number in
    // input(), and pairing follows that id.
    WeighingInput empty = input(Number1, 1, 9100);
    empty.CurrTranspID = 3;
    weigh("08:00:00", empty);
    WeighingInput loaded = input(Number1, 0, 21000);
    loaded.CurrTranspID = 3;
    const RecordResult r = weigh("08:20:00", loaded);
    EXPECT_TRUE(r.paired);
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].transp, 3);
    EXPECT_EQ(rows[1].transp, 3);
    // 21000 - 9100 = 11900, using vehicle 3's new stored empty weight. Vehicle 1's stays 6800.
    EXPECT_EQ(rows[1].net, "11900");
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 3"), "9100");
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"), "6800");
}

TEST_F(RecorderTest, PageVehicleWithAnotherNumberIsNotTaken)
{
    // The number typed names no vehicle although the page still holds one.
    WeighingInput in = input(UnknownNumber, 1, 7000);
    // The page still holds vehicle 1, but the typed number matches no vehicle. The event is stored
    // with transport 0, and vehicle 1's empty weight is left alone.
    in.CurrTranspID = 1;
    weigh("08:00:00", in);
    EXPECT_EQ(JournalDatabase::journal().at(0).transp, 0);
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"), "6800");
}

// ---------------------------------------------------------------- interval setting

TEST_F(RecorderTest, IntervalZeroBecomesSixtyOnce)
{
    // An interval of 0 is replaced by 60 with one message and one tareIntervalDefaulted call
    // across both weighings. The setting keeps 60 afterwards, so the 50-minute pair asks nothing.
    zv::settings().IntervalActualTare = 0;
    weigh("08:00:00", Number1, 1, 7000);
    weigh("08:50:00", Number1, 0, 20000); // within 60 minutes: no question
    const QString msg = "Не задан интервал актуальности тары, он будет установлен равный 60";
    EXPECT_EQ(zv::Messages::shownTexts().count(msg), 1);
    EXPECT_EQ(zv::settings().IntervalActualTare, 60);
    EXPECT_EQ(ui.defaulted, 1);
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(JournalDatabase::journal().at(1).net, "13000");
}

TEST_F(RecorderTest, IntervalQuestionUsesTheSetMinutes)
{
    // One second past a 10-minute interval is enough to ask; the text shows the set minutes and
    // the difference as 00:10:01.
    zv::settings().IntervalActualTare = 10;
    ui.answers.push_back(true);
    weigh("08:00:00", Number1, 1, 7000);
    weigh("08:10:01", Number1, 0, 20000);
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0], "Превышен временной интервал (установлен - 10 мин) между взвешиванием пустого ТС и "
                           "груженного (он соотавляет 00:10:01) , будем записывать вес ?");
}

// ---------------------------------------------------------------- required fields

struct CheckCase {
    // One case of CheckData: the input fields to set, the field that should get the focus, and the
    // exact messages expected in order.
    const char *name;
    bool empty;
    const char *cargo, *number;
    bool rfidUsed;
    const char *rfid, *driver;
    CheckField focus;
    std::vector<const char *> messages;
};

TEST_F(RecorderTest, MissingFieldsStopTheRecording)
{
    // The hint always comes last, after the missing-field messages.
    const char *hint = "Введите данные и нажмите кнопку \"Повторить запись в БД\"";
    const char *noCargo = "Не выбрано значение для поля \"Наименование груза\"";
    const char *noNumber = "Не выбрано значение для поля \"Гос. номер ТС\"";
    const char *noRfid = "Поле \"RFID\" должно быть заполнено";
    const char *noDriver = "Не выбрано значение для поля \"Водитель\"";
    // Messages follow the order cargo, number, RFID, driver, and the focus goes to the first
    // missing one; with everything missing it is Cargo. A cargo of blanks counts as missing. RFID
    // is checked only when rfidUsed is set. Empty kinds need no cargo.
    const CheckCase cases[] = {
        {"all missing", false, "", "", true, "", "", CheckField::Cargo, {noCargo, noNumber, noRfid, noDriver, hint}},
        {"empty needs no cargo", true, "", "А123ВС", false, "", "Петров", CheckField::None, {}},
        {"cargo of blanks", false, "  ", "А123ВС", false, "", "Петров", CheckField::Cargo, {noCargo, hint}},
        {"no number", false, "Щебень", "", false, "", "Петров", CheckField::StateNumber, {noNumber, hint}},
        {"tag required", false, "Щебень", "А123ВС", true, "", "Петров", CheckField::Rfid, {noRfid, hint}},
        {"tag not used", false, "Щебень", "А123ВС", false, "", "Петров", CheckField::None, {}},
        {"no driver", true, "", "А123ВС", true, "0A11", "", CheckField::Driver, {noDriver, hint}},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each case compares only its own messages.
        zv::Messages::clear();
        WeighingInput in = input(Number1, c.empty ? 1 : 0, 20000);
        in.cargo = c.cargo;
        in.stateNumber = c.number;
        in.rfidUsed = c.rfidUsed;
        in.rfid = c.rfid;
        in.driver = c.driver;
        // Called directly to compare messages and focus. Failing cases are then run through the
        // recorder as well.
        const CheckResult check = EventRecorder::CheckData(in);
        QStringList expected;
        for (const char *m : c.messages)
            expected << QString::fromUtf8(m);
        EXPECT_EQ(zv::Messages::shownTexts(), expected);
        EXPECT_EQ(check.ok, c.messages.empty());
        EXPECT_EQ(check.focus, c.focus);
        if (!check.ok) {
            // Through the recorder the same check fails with the same focus, and the save button
            // changes to the retry caption.
            const RecordResult r = weigh("08:00:00", in);
            EXPECT_EQ(r.outcome, RecordResult::Outcome::CheckFailed);
            EXPECT_EQ(r.focus, c.focus);
            EXPECT_EQ(r.saveButtonCaption, CaptionRetryRecording);
        }
    }
    // No case wrote a row, including the ones that passed CheckData and were never recorded.
    EXPECT_TRUE(JournalDatabase::journal().empty());
}

// ---------------------------------------------------------------- marked record

TEST_F(RecorderTest, ReweighingWithoutCounterpartReopensTheWithdrawnEvent)
{
    // The loaded event chosen for re-weighing: withdrawn, net "0".
    const int withdrawn = zvtest::seedEvent(Day, "07:00:00", 1, 0, "20000", -1, "0", 1);
    marked = withdrawn;
    // A loaded re-weighing pairs only with a re-weighing empty
    // (ReweighingPairsOnlyWithReweighing). Finding none, the recorder reopens the marked event,
    // setting its link to 0.
    const RecordResult r = weigh("08:00:00", Number1, 2, 20400);
    ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    EXPECT_EQ(JournalDatabase::journal().at(0).link, 0);
    EXPECT_EQ(r.MarkedRecordID, 0) << "the mark is used once";
}

TEST_F(RecorderTest, MarkIsUsedOnlyOnce)
{
    // An empty with link -1 is marked. The empty re-weighing at 07:30 finds no counterpart and
    // reopens it.
    const int empty = zvtest::seedEvent(Day, "07:00:00", 1, 1, "7000", -1);
    marked = empty;
    weigh("07:30:00", Number1, 3, 7050); // re-weighing empty, no counterpart: reopens the old empty
    EXPECT_EQ(JournalDatabase::journal().at(0).link, 0);
    EXPECT_EQ(marked, 0);
    // Another plain empty weighing supersedes the single open plain empty ...
    weigh("07:40:00", Number1, 1, 7100);
    // ... and a following weighing without counterpart must not reopen it.
    weigh("07:50:00", Number2, 0, 18000);
    EXPECT_EQ(JournalDatabase::journal().at(0).link, -1);
}

TEST_F(RecorderTest, EventOfCompletedPairIsNeverReopened)
{
    weigh("08:00:00", Number1, 1, 7000);
    // After a pair, the recorder returns the loaded event as the page's mark.
    weigh("08:30:00", Number1, 0, 20000); // pair; the page remembers the loaded event
    const int loaded = JournalDatabase::journal().at(1).id;
    EXPECT_EQ(marked, loaded);
    // This weighing has no counterpart and carries that mark, yet the pair keeps links 1 and its
    // net.
    weigh("09:00:00", Number2, 0, 18000); // no counterpart
    const auto rows = JournalDatabase::journal();
    EXPECT_EQ(rows.at(0).link, 1);
    EXPECT_EQ(rows.at(1).link, 1);
    EXPECT_EQ(rows.at(1).net, "13000");
}

// ---------------------------------------------------------------- failures

TEST_F(RecorderTest, NetThatCannotBeComputedLeavesBothEventsOpen)
{
    // An open empty exists, but the blank stored empty weight makes the net impossible to compute.
    // Both events stay open, no document or window appears, and the last message reports that a
    // value is not a number.
    zvtest::seedEvent(Day, "07:00:00", 1, 1, "7000");
    JournalDatabase::exec("UPDATE TRANSPORT SET W_EMPTYCAR = '' WHERE ID_TRANSP = 1");
    const RecordResult r = weigh("07:30:00", Number1, 0, 20000);
    EXPECT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    EXPECT_TRUE(r.netNotComputable);
    EXPECT_FALSE(r.paired);
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, 0);
    EXPECT_EQ(rows[1].link, 0);
    EXPECT_EQ(rows[1].net, "");
    EXPECT_EQ(rows[1].weight, "20000");
    EXPECT_TRUE(JournalDatabase::documents().empty());
    EXPECT_TRUE(ui.shown.empty());
    ASSERT_FALSE(zv::Messages::shown().isEmpty());
    EXPECT_TRUE(zv::Messages::shownTexts().last().contains("не является числом"));
}

TEST_F(RecorderTest, CorruptLoadedWeightLeavesBothEventsOpen)
{
    // "20 000" has an inner space, which parseWeightText rejects (see
    // WeightTextsAreNumbersOnlyWhenPlainDecimals). The pair stays open, but the new empty weight
    // 7000 is still stored on the vehicle.
    zvtest::seedEvent(Day, "07:00:00", 1, 0, "20 000");
    const RecordResult r = weigh("07:30:00", Number1, 1, 7000);
    EXPECT_TRUE(r.netNotComputable);
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, 0);
    EXPECT_EQ(rows[0].net, "");
    EXPECT_EQ(rows[1].link, 0);
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"), "7000");
}

TEST_F(RecorderTest, FailedInsertWritesNothingAndStillFinishes)
{
    // The earlier empty weighing would be superseded by this one; with the
    // new event missing it must stay open.
    zvtest::seedEvent(Day, "07:00:00", 1, 1, "6900");
    // A trigger makes every journal insert fail with the given engine text.
    JournalDatabase::refuse("no_insert", "BEFORE INSERT ON EVENJRN", "disk is full");
    const RecordResult r = weigh("08:00:00", Number1, 1, 7000);
    EXPECT_EQ(r.outcome, RecordResult::Outcome::WriteFailed);
    EXPECT_EQ(r.recordId, 0);
    // Unlike a refused total, a failed insert keeps the retry caption so the same measurement can
    // be sent again.
    EXPECT_EQ(r.saveButtonCaption, CaptionRetryRecording) << "the measurement is kept for another try";
    EXPECT_FALSE(r.hideAxleWindow);
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой InsEvenJrn (добавить запись в журнал):", "disk is full"));
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].link, 0);
    // Nothing of the recording stays: the seeded empty remains open and the vehicle keeps 6800.
    EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"), "6800");

    // Once the store takes rows again the same measurement is recorded.
    JournalDatabase::allow("no_insert", "EVENJRN");
    const RecordResult again = weigh("08:01:00", Number1, 1, 7000);
    EXPECT_EQ(again.outcome, RecordResult::Outcome::Recorded);
    EXPECT_EQ(again.saveButtonCaption, CaptionRecordMeasurement);
    const auto after = JournalDatabase::journal();
    ASSERT_EQ(after.size(), 2u);
    // Once inserts work, the same measurement supersedes the seeded empty, which gets -1.
    EXPECT_EQ(after[0].link, -1);
    EXPECT_EQ(after[1].weight, "7000");
}

// The store cuts a text to its column's width: a total that does not fit
// would be stored as another weight. No total the declared instrument can
// show comes near the column's width: such a total is refused, before
// anything is written, as more than the scale can weigh; the largest one it
// can show is recorded as it is.
TEST_F(RecorderTest, TotalWiderThanItsColumnIsRefusedBeforeAnythingIsWritten)
{
    // The width is read from the table definition, so the check follows the schema rather than a
    // copied number.
    int width = 0;
    for (const zv::store::ColumnDef &col : zv::store::findTable("EVENJRN")->columns)
        if (col.name == "WCARGO")
            width = col.size;
    ASSERT_EQ(width, 20);
    struct Case {
        const char *name;
        int decimals;
        int mode;
        double total;
        const char *stored; // WCARGO, nullptr when refused
    };
    // 1.2e20 prints as 21 digits and 1e19 as 20, which already equals the width and is refused.
    // 1e18 with two decimals prints as 19 digits plus ".00", 22 characters. An empty weighing is
    // refused the same way. 11 * 30090 = 330990 fits and is stored unchanged.
    const Case cases[] = {
        {"typed 1.2e20", 0, 0, 1.2e20, nullptr},
        {"twenty digits", 0, 0, 1e19, nullptr},
        {"two decimals push it over", 2, 0, 1e18, nullptr},
        {"empty weighing, vehicle weight too", 0, 1, 1.2e20, nullptr},
        {"eleven axles at Max + 9e", 0, 0, 11 * 30090, "330990"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty journal and the original stored empty weight, since an
        // earlier case may have changed both.
        JournalDatabase::exec("DELETE FROM EVENJRN");
        JournalDatabase::exec("UPDATE TRANSPORT SET W_EMPTYCAR = '6800' WHERE ID_TRANSP = 1");
        zv::Messages::clear();
        ui.shown.clear();
        zv::settings().DecimalPoint = c.decimals;
        // An open counterpart exists: a refusal must not touch it either.
        zvtest::seedEvent(Day, "07:50:00", 1, counterpartMode(c.mode), c.mode == 0 ? "7000" : "20000");
        const RecordResult r = weigh("08:00:00", Number1, c.mode, c.total);
        const auto rows = JournalDatabase::journal();
        if (c.stored) {
            EXPECT_EQ(r.outcome, RecordResult::Outcome::Recorded);
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1].weight, QString::fromUtf8(c.stored));
            // A stored total must stay strictly shorter than the column.
            EXPECT_LT(int(rows[1].weight.size()), width);
            continue;
        }
        EXPECT_EQ(r.outcome, RecordResult::Outcome::WriteFailed);
        EXPECT_EQ(r.recordId, 0);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].link, 0);
        EXPECT_EQ(JournalDatabase::scalar("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 1"), "6800");
        EXPECT_TRUE(ui.shown.empty());
        // Exactly one box, a warning rather than an error.
        ASSERT_EQ(zv::Messages::shown().size(), 1);
        EXPECT_EQ(zv::Messages::shown()[0].kind, zv::ShownMessage::Warning);
        EXPECT_TRUE(zv::Messages::shown()[0].text.contains(QStringLiteral("больше, чем могут показать весы")))
            << zv::Messages::shown()[0].text.toStdString();
        // The next vehicle is weighed as usual.
        EXPECT_EQ(r.saveButtonCaption, CaptionRecordMeasurement);
    }
}

// A net weight longer than its column is not cut either: the pair stays open
// with the procedure's error box.
TEST_F(RecorderTest, NetWiderThanItsColumnLeavesThePairOpen)
{
    // Written past the program (the recorder refuses such a weight).
    zvtest::seedEvent(Day, "08:00:00", 1, 1, "90000000000000000000");
    // The 20-digit empty weight makes the net 200 - 90000000000000000000 = -90000000000000000000,
    // 21 characters for a 20-character column.
    JournalDatabase::exec("UPDATE TRANSPORT SET W_EMPTYCAR = '90000000000000000000' WHERE ID_TRANSP = 1");
    const RecordResult r = weigh("08:10:00", Number1, 0, 200);
    EXPECT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    // The result still reports the computed net text even though nothing is stored.
    EXPECT_EQ(r.netText, "-90000000000000000000");
    EXPECT_FALSE(r.paired);
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой BVSPWNetto:", "-90000000000000000000"));
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, 0);
    EXPECT_EQ(rows[1].link, 0);
    EXPECT_EQ(rows[1].net, "");
    EXPECT_TRUE(JournalDatabase::documents().empty());
}

TEST_F(RecorderTest, FailedEmptyWeightUsesThePreviousOne)
{
    // An open loaded event with link 0 and no net. Updates to TRANSPORT are refused, so the new
    // empty weight cannot be stored.
    zvtest::seedEvent(Day, "07:00:00", 1, 0, "20000", 0, QString(), 1);
    JournalDatabase::refuse("no_update", "BEFORE UPDATE ON TRANSPORT", "locked");
    const RecordResult r = weigh("07:30:00", Number1, 1, 7000);
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой TrWEm:", "locked"));
    EXPECT_TRUE(r.paired);
    EXPECT_EQ(JournalDatabase::journal().at(0).net, "13200"); // 20000 - 6800
}

TEST_F(RecorderTest, FailedLinkLeavesNoHalfWrittenPair)
{
    // Event 1 is the open empty weighed here; the trigger below refuses only that row.
    weigh("08:00:00", Number1, 1, 7000);
    // The empty event refuses its mark; the net on the loaded one must not stay.
    JournalDatabase::refuse("no_link", "BEFORE UPDATE OF RESFIELD_2 ON EVENJRN", "row is locked", "NEW.ID_RECORD = 1");
    const RecordResult r = weigh("08:30:00", Number1, 0, 20000);
    // The loaded weighing itself is recorded. Its net 13000 is computed but undone along with the
    // failed link.
    EXPECT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    EXPECT_FALSE(r.paired);
    EXPECT_EQ(r.netText, "13000");
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой BVSPLinkW:", "row is locked"));
    const auto rows = JournalDatabase::journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, 0);
    EXPECT_EQ(rows[1].link, 0);
    EXPECT_EQ(rows[1].net, "");
    EXPECT_TRUE(JournalDatabase::documents().empty()) << "no document for a loaded event whose pair failed";

    // The pair completes with the next weighing once the store accepts it again.
    JournalDatabase::allow("no_link", "EVENJRN");
    // With the refusal lifted, a new empty pairs with the still-open loaded event: 20000 - 7100 =
    // 12900.
    weigh("08:40:00", Number1, 1, 7100);
    EXPECT_EQ(JournalDatabase::journal().at(1).net, "12900");
}

// The boxes of the recording's steps wait until its transaction has ended:
// on the file the write lock would otherwise wait for the operator, and
// every other workstation's recording with it.
TEST_F(RecorderTest, BoxesOfTheStepsAreShownAfterTheTransaction)
{
    // Static because the observer lambda captures nothing, and a captureless lambda can only reach
    // static storage.
    static std::vector<bool> inTransaction;
    inTransaction.clear();
    // Records, at each shown box, whether a transaction is open on the connection.
    zv::Messages::setObserver([](const zv::ShownMessage &) {
        inTransaction.push_back(zv::store::Database::inTransaction(zv::store::Database::connection()));
    });
    weigh("08:00:00", Number1, 1, 7000);
    JournalDatabase::refuse("no_link", "BEFORE UPDATE OF RESFIELD_2 ON EVENJRN", "row is locked", "NEW.ID_RECORD = 1");
    JournalDatabase::refuse("no_update", "BEFORE UPDATE ON TRANSPORT", "locked");
    // The empty at 08:00 would be superseded, but its link is refused; the vehicle update is
    // refused too. That gives two error boxes from one weighing.
    weigh("08:30:00", Number1, 1, 7100); // the superseding and the empty weight refused
    JournalDatabase::refuse("no_net", "BEFORE UPDATE OF RESFIELD_1 ON EVENJRN", "read only");
    // Pairing with a loaded weighing is refused at the net step.
    weigh("08:40:00", Number1, 0, 20000); // the pair refused
    zv::Messages::setObserver(nullptr);
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой BVSPLinkW:", "row is locked"));
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой TrWEm:", "locked"));
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой BVSPWNetto:", "read only"));
    // Exactly one net window across the three weighings, and it opened outside the transaction.
    ASSERT_EQ(ui.transactionWhileShown.size(), 1u);
    EXPECT_FALSE(ui.transactionWhileShown[0]);
    // At least the three error boxes were shown; the joined texts help when fewer appear.
    ASSERT_GE(inTransaction.size(), 3u) << zv::Messages::shownTexts().join('\n').toStdString();
    for (const bool open : inTransaction)
        EXPECT_FALSE(open) << "a box shown inside the recording's transaction";
    EXPECT_EQ(JournalDatabase::journal().size(), 3u) << "every weighing recorded";
}

TEST_F(RecorderTest, FailedNetOfEmptyKindStillMakesTheDocument)
{
    // An open loaded event, then an empty whose net update is refused.
    weigh("08:00:00", Number1, 0, 20000);
    JournalDatabase::refuse("no_net", "BEFORE UPDATE OF RESFIELD_1 ON EVENJRN", "read only");
    const RecordResult r = weigh("08:30:00", Number1, 1, 7000);
    EXPECT_FALSE(r.paired);
    EXPECT_TRUE(errorShown("Ошибка при работе с процедурой BVSPWNetto:", "read only"));
    const auto rows = JournalDatabase::journal();
    EXPECT_EQ(rows.at(0).link, 0);
    EXPECT_EQ(rows.at(1).link, 0);
    // The empty-kind pairing fails, yet the loaded event's document is still created. It is the
    // only one.
    EXPECT_EQ(JournalDatabase::documents(), std::vector<int>{rows.at(0).document});
}

TEST_F(RecorderTest, RepairedEventKeepsItsFilledDocument)
{
    // A pair whose links failed got a document; a later pair of the same
    // loaded event must not replace or duplicate it.
    weigh("08:00:00", Number1, 0, 20000);
    JournalDatabase::refuse("no_net", "BEFORE UPDATE OF RESFIELD_1 ON EVENJRN", "read only");
    weigh("08:30:00", Number1, 1, 7000);
    JournalDatabase::allow("no_net", "EVENJRN");
    const int doc = JournalDatabase::journal().at(0).document;
    // The document is edited by hand between the attempts.
    JournalDatabase::exec(QStringLiteral("UPDATE DOCUMENT SET NAME_PRODU = 'Щебень' WHERE ID_DOCUMEN = %1").arg(doc));
    weigh("08:40:00", Number1, 1, 7100);
    // The later empty completes the pair. The document stays single, and its edited name is not
    // overwritten.
    EXPECT_EQ(JournalDatabase::journal().at(0).link, 1);
    EXPECT_EQ(JournalDatabase::documents(), std::vector<int>{doc});
    EXPECT_EQ(JournalDatabase::scalar("SELECT NAME_PRODU FROM DOCUMENT"), "Щебень");
}

// ---------------------------------------------------------------- finishing

TEST_F(RecorderTest, FinishingLeavesTheGridsOnTheNewestRows)
{
    auto &dm = zv::store::TBVDMod1::instance();
    // The document query needs the day parameter before the recorder can refresh it.
    dm.BVQDoc.setParam("IN_DATE", Day); // as the program's start sets it
    weigh("08:00:00", Number1, 1, 7000);
    const RecordResult r = weigh("08:30:00", Number1, 0, 20000);
    // After the pair, the journal query stands on the new loaded event with its net, and the
    // document query stands on the new document.
    ASSERT_TRUE(dm.BVQWrEvJrn.active());
    EXPECT_EQ(dm.BVQWrEvJrn.fieldByName("ID_RECORD").asInt(), r.recordId);
    EXPECT_EQ(dm.BVQWrEvJrn.fieldByName("RESFIELD_1").asString(), "13000");
    ASSERT_TRUE(dm.BVQDoc.active());
    EXPECT_EQ(dm.BVQDoc.fieldByName("ID_DOCUMEN").asInt(), r.documentId);
    EXPECT_TRUE(r.hideAxleWindow);

    WeighingInput in = input(Number2, 0, 15000);
    // staticMode false is a dynamic measurement. The caption returns to starting a measurement,
    // and the axle window is left open.
    in.staticMode = false;
    const RecordResult dyn = weigh("08:40:00", in);
    EXPECT_EQ(dyn.saveButtonCaption, CaptionStartMeasurement);
    EXPECT_FALSE(dyn.hideAxleWindow);
}

// The day's grids after a recording: only the rows the recording touched are
// read again, and both queries then hold what a full re-read would show.
namespace {

// Fetches every row, then copies each cell by position, so two datasets compare as plain tables.
QVector<QVector<QVariant>> heldRows(zv::store::Dataset &q)
{
    QVector<QVector<QVariant>> rows;
    for (int r = 0, n = q.fetchAllRows(); r < n; ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < q.fieldCount(); ++c)
            row.append(q.rowValue(r, c));
        rows.append(row);
    }
    return rows;
}

// Builds a separate query with the same SQL and day, opened from scratch: what a full re-read
// would show now.
QVector<QVector<QVariant>> rereadRows(const zv::store::Dataset &q)
{
    zv::store::Dataset whole(zv::store::Dataset::Kind::Query, QStringLiteral("whole"));
    whole.sql().setText(q.sql().text());
    whole.declareParam(QStringLiteral("IN_DATE"), zv::store::ParamType::Date);
    whole.setParam(QStringLiteral("IN_DATE"), Day);
    whole.open();
    return heldRows(whole);
}

} // namespace

TEST_F(RecorderTest, GridsOfABusyDayFollowTheRecordingRowByRow)
{
    // A day already full of other vehicles' weighings, and twenty finished
    // weighings of the vehicle weighed below.
    JournalDatabase::addVehicle(3, QStringLiteral("Е777КХ"), "7000");
    // 150 linked events of vehicle 3 from 00:10, 20 seconds apart, alternating loaded and empty.
    // Then 20 of vehicle 1 from 01:00, one minute apart. Then a withdrawn loaded event of vehicle
    // 2.
    for (int i = 0; i < 150; ++i)
        zvtest::seedEvent(Day, QTime(0, 10).addSecs(i * 20).toString("hh:mm:ss"), 3, i % 2, "15000", 1);
    for (int i = 0; i < 20; ++i)
        zvtest::seedEvent(Day, QTime(1, 0).addSecs(i * 60).toString("hh:mm:ss"), 1, i % 2, "15000", 1);
    const int withdrawn = zvtest::seedEvent(Day, "07:00:00", 2, 0, "19000", -1, "0", 1);

    auto &dm = zv::store::TBVDMod1::instance();
    // Both grids are opened on the day and moved to their last row before any weighing.
    for (zv::store::Dataset *q : {&dm.BVQWrEvJrn, &dm.BVQDoc}) {
        q->setParam("IN_DATE", Day);
        q->open();
        q->last();
    }
    zv::store::DatasetModel journalGrid(&dm.BVQWrEvJrn);
    zv::store::DatasetModel documentGrid(&dm.BVQDoc);
    // Fatal mode stops the test on the first inconsistent model signal while the grids refresh.
    QAbstractItemModelTester journalTester(&journalGrid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester documentTester(&documentGrid, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // A new empty weight is shown on every row of the vehicle, so those are
    // read again; otherwise only the rows the recording wrote.
    constexpr int OwnRows = 4;
    constexpr int VehicleRows = 30;
    struct Step {
        const char *name;
        const char *time;
        QString number;
        int mode;
        double weight;
        int markedBefore; // the event chosen for re-weighing, 0 = the page's value
        int mostRowsRead;
    };
    const Step steps[] = {
        {"loaded, no counterpart", "08:00:00", Number1, 0, 20000, 0, OwnRows},
        {"empty completes the pair: net, links, document, new empty weight", "08:30:00", Number1, 1, 7000, 0,
         VehicleRows},
        {"re-weighing without counterpart reopens the withdrawn event", "09:00:00", Number2, 3, 7600, withdrawn,
         OwnRows},
        {"empty without counterpart, new empty weight", "10:00:00", Number1, 1, 7100, 0, VehicleRows},
        {"second empty supersedes the first, new empty weight", "10:10:00", Number1, 1, 7200, 0, VehicleRows},
        {"third empty at the same weight supersedes the second", "10:20:00", Number1, 1, 7200, 0, OwnRows},
        {"loaded pairs with the newest empty", "10:40:00", Number1, 0, 21000, 0, OwnRows},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.markedBefore)
            marked = s.markedBefore;
        // The read counters of both queries are summed before and after, so only this recording's
        // reads count.
        const qint64 readBefore = dm.BVQWrEvJrn.rowsRead() + dm.BVQDoc.rowsRead();
        const RecordResult r = weigh(s.time, s.number, s.mode, s.weight);
        ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);
        // A handful of rows, not the day's 170 and more.
        EXPECT_LE(dm.BVQWrEvJrn.rowsRead() + dm.BVQDoc.rowsRead() - readBefore, s.mostRowsRead);
        // The partial refresh must leave exactly what a full re-read gives, row by row.
        EXPECT_EQ(heldRows(dm.BVQWrEvJrn), rereadRows(dm.BVQWrEvJrn));
        EXPECT_EQ(heldRows(dm.BVQDoc), rereadRows(dm.BVQDoc));
        EXPECT_EQ(journalGrid.rowCount(), dm.BVQWrEvJrn.recordCount());
        EXPECT_EQ(documentGrid.rowCount(), dm.BVQDoc.recordCount());
        EXPECT_EQ(dm.BVQWrEvJrn.fieldByName("ID_RECORD").asInt(), r.recordId) << "the grid stands on the new event";
    }
    // Two pairs completed, at 08:30 and 10:40, so the day has two documents.
    EXPECT_EQ(documentGrid.rowCount(), 2);
    // The withdrawn event reopened at 09:00 must keep link 0 to the end.
    EXPECT_EQ(
        JournalDatabase::scalar(QStringLiteral("SELECT RESFIELD_2 FROM EVENJRN WHERE ID_RECORD = %1").arg(withdrawn))
            .toInt(),
        0);
}

// ---------------------------------------------------------------- texts

TEST(RecorderTexts, NetWeightText)
{
    // Whole values print without decimals. The floating difference 20000.1 - 7000.2 prints as
    // "12999.9", and 1e16 prints in full with no exponent.
    const std::pair<double, const char *> cases[] = {
        {13000, "13000"},
        {-500, "-500"},
        {0, "0"},
        {13000.25, "13000.25"},
        {20000.1 - 7000.2, "12999.9"},
        {0.5, "0.5"},
        {1e16, "10000000000000000"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(netWeightText(value), text) << value;
}

TEST(RecorderTexts, WeightTextsAreNumbersOnlyWhenPlainDecimals)
{
    // Surrounding blanks, a sign and a trailing dot are accepted. An empty text, letters, an
    // exponent, two dots, an inner space and a comma are rejected.
    const std::pair<const char *, bool> cases[] = {
        {"19620", true}, {"7000.25", true}, {" 5020 ", true}, {"-500", true},    {"12.", true},      {"", false},
        {"abc", false},  {"1e3", false},    {"1.2.3", false}, {"20 000", false}, {"7000,25", false},
    };
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(parseWeightText(text, nullptr), ok) << text;
}

TEST(RecorderTexts, TimeTexts)
{
    // timeText turns seconds into hh:mm:ss, for example 5400 into 01:30:00. secondsOfTimeText
    // accepts a one-digit hour and gives -1 for 25:00:00 and for an empty text.
    EXPECT_EQ(timeText(0), "00:00:00");
    EXPECT_EQ(timeText(5400), "01:30:00");
    EXPECT_EQ(timeText(86399), "23:59:59");
    EXPECT_EQ(secondsOfTimeText("9:05:07"), 9 * 3600 + 5 * 60 + 7);
    EXPECT_EQ(secondsOfTimeText("09:05:07"), 9 * 3600 + 5 * 60 + 7);
    EXPECT_EQ(secondsOfTimeText("25:00:00"), -1);
    EXPECT_EQ(secondsOfTimeText(""), -1);
}

TEST(RecorderTexts, NetWindowWithoutVehicleShowsOnlyTheLabel)
{
    // With no vehicle number, only the label is shown, ending in two spaces. Both boxes stay empty
    // even though net and cargo are set.
    NetWeightInfo info;
    info.netText = "100";
    info.cargoName = "Песок";
    EXPECT_EQ(info.labelText(), "Вес груза  ");
    EXPECT_EQ(info.netBoxText(), "");
    EXPECT_EQ(info.cargoBoxText(), "");
}

// ---------------------------------------------------------------- capture archive

// The telegram lines of a simulated three-axle crossing.
QStringList crossingCapture()
{
    // A simulated crossing at 4 km/h with 10 kg noise. Each reading becomes one trimmed telegram
    // line, the form the archive stores.
    QStringList lines;
    zv::scale::VehicleCrossing v;
    v.speedKmh = 4;
    v.noiseKg = 10;
    for (const zv::scale::SimReading &r : zv::scale::vehicleScenario(v).readings)
        lines << QString::fromLatin1(zv::scale::makeTelegram(r.kg, true, {}).trimmed());
    return lines;
}

TEST_F(RecorderTest, DynamicCaptureIsArchivedWithItsEventAndGivesItsWeightAgain)
{
    zv::scale::ProcessingSettings ps;
    // Three axles, to match the simulated crossing.
    ps.AxleCountToFind = 3;
    ps.NumberPointIntegral = 7;
    ps.KoffFactor = zv::scale::coefficientFactor(8);
    const QStringList lines = crossingCapture();
    const zv::scale::ProcessingResult processed = zv::scale::DataProcessing(lines, ps);
    ASSERT_EQ(processed.outcome, zv::scale::ProcessingOutcome::Recorded);

    // The processed total becomes the weighing's total, so the stored event and the archive
    // describe one measurement.
    WeighingInput in = input(Number1, 0, processed.total);
    in.staticMode = false;
    ArchivedCapture c;
    c.date = Day;
    c.time = QStringLiteral("09:00:00");
    c.outcome = QStringLiteral("recorded");
    c.settings = ps;
    c.lines = lines;
    in.capture = c;
    const RecordResult r = weigh("09:00:00", in);
    ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);

    QString error;
    // Read back by event id from the same connection the recorder used.
    const auto stored = readCaptureOfEvent(zv::store::Database::connection(), r.recordId, &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_EQ(stored->eventId, r.recordId);
    EXPECT_EQ(stored->lines, lines);
    EXPECT_EQ(stored->date, Day);
    EXPECT_EQ(settingsText(stored->settings), settingsText(ps));
    // Processing the archived lines with the archived settings must give the same total and text
    // as the original processing.
    const zv::scale::ProcessingResult again = zv::scale::DataProcessing(stored->lines, stored->settings);
    EXPECT_EQ(again.total, processed.total);
    EXPECT_EQ(again.totalText, processed.totalText);

    // An event without a dynamic measurement has none.
    EXPECT_FALSE(readCaptureOfEvent(zv::store::Database::connection(), r.recordId + 1, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(RecorderTest, DatabaseWithoutTheArchiveStillRecordsTheWeighing)
{
    // Without the archive table, recording still succeeds. The event is written, and the last
    // message reports that the capture was not archived.
    JournalDatabase::exec(QStringLiteral("DROP TABLE DYNCAPT"));
    WeighingInput in = input(Number1, 0, 21000);
    in.staticMode = false;
    ArchivedCapture c;
    c.lines = QStringList{QStringLiteral("0021000")};
    in.capture = c;
    const RecordResult r = weigh("09:00:00", in);
    EXPECT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    EXPECT_EQ(JournalDatabase::scalar("SELECT COUNT(*) FROM EVENJRN").toInt(), 1);
    ASSERT_FALSE(zv::Messages::shownTexts().isEmpty());
    EXPECT_TRUE(
        zv::Messages::shownTexts().last().startsWith(QStringLiteral("Измерение проезда не сохранено в архиве")));
}

TEST(CaptureArchiveSettings, SurviveTheirText)
{
    zv::scale::ProcessingSettings a;
    zv::scale::ProcessingSettings b;
    b.LimitWeight = 250;
    b.LimitLoad = 18000;
    b.DecimalPoint = 2;
    b.PlatformScalesWidth = 750;
    b.NumberPointIntegral = 9;
    b.KoffFactor = zv::scale::coefficientFactor(3);
    b.AxleCountToFind = 5;
    b.AutoMode = true;
    // Default settings and a fully changed set both survive a round trip through settingsText and
    // settingsFromText.
    for (const zv::scale::ProcessingSettings &s : {a, b}) {
        const zv::scale::ProcessingSettings back = settingsFromText(settingsText(s));
        EXPECT_EQ(back.LimitWeight, s.LimitWeight);
        EXPECT_EQ(back.LimitLoad, s.LimitLoad);
        EXPECT_EQ(back.DecimalPoint, s.DecimalPoint);
        EXPECT_EQ(back.PlatformScalesWidth, s.PlatformScalesWidth);
        EXPECT_EQ(back.NumberPointIntegral, s.NumberPointIntegral);
        EXPECT_EQ(back.KoffFactor, s.KoffFactor); // the same double, to the last digit
        EXPECT_EQ(back.AxleCountToFind, s.AxleCountToFind);
        EXPECT_EQ(back.AutoMode, s.AutoMode);
    }
    // A damaged text gives the defaults.
    EXPECT_EQ(settingsFromText(QStringLiteral("{not json")).AxleCountToFind, a.AxleCountToFind);
}

} // namespace

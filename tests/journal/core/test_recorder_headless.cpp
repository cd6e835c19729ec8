// The recorder in a program without windows (as zvtool runs it): nobody has
// installed message boxes and nothing is scripted. Messages go to stderr, a
// question gets its safe answer, and a full recording still pairs and links.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsvalues.h"
#include "journal/core/eventrecorder.h"
#include "journaltestdb.h"

using namespace zv::journal;
using zvtest::JournalDatabase;

namespace {

const QDate Day(2026, 3, 2);

class QuietUi : public RecorderUi {
public:
    // Only the net weight window is the caller's own; the interval question
    // keeps its default, which asks through Messages.
    void showNetWeight(const NetWeightInfo &info) override { shown.push_back(info); }
    std::vector<NetWeightInfo> shown;
};

class HeadlessRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(zv::Messages::scripted());
        ASSERT_FALSE(zv::Messages::hasSink());
        zv::settings().IntervalActualTare = 60;
        zv::settings().DecimalPoint = 0;
        zv::run().CurrUserID = 1;
        JournalDatabase::addVehicle(1, QStringLiteral("А123ВС"), QStringLiteral("6800"));
        JournalDatabase::addCargo(1, QStringLiteral("Щебень"));
        JournalDatabase::addDriver(1, QStringLiteral("Петров"));
    }
    void TearDown() override { zv::Clock::reset(); }

    WeighingInput input(bool empty, double weight) const
    {
        WeighingInput in;
        in.stateNumber = QStringLiteral("А123ВС");
        in.CurrTranspID = 1;
        in.driver = QStringLiteral("Петров Иван Иванович");
        in.CurrDriverID = 1;
        in.empty = empty;
        if (!empty) {
            in.cargo = QStringLiteral("Щебень");
            in.CurrCargoID = 1;
        }
        in.shiftDate = Day;
        in.WeightTotal = weight;
        return in;
    }
    RecordResult weigh(const QTime &at, const WeighingInput &in)
    {
        zv::Clock::setFixed(QDateTime(Day, at));
        EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
        return recorder.InsertRecordEven(in);
    }

    JournalDatabase db;
    QuietUi ui;
};

TEST_F(HeadlessRecorder, FailingCheckReportsOnStderrAndWritesNothing)
{
    WeighingInput in = input(false, 19620);
    in.stateNumber.clear();
    in.CurrTranspID = 0;
    ::testing::internal::CaptureStderr();
    const CheckResult check = EventRecorder::CheckData(in);
    const RecordResult r = weigh(QTime(8, 0), in);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(r.outcome, RecordResult::Outcome::CheckFailed);
    EXPECT_NE(err.find("information:"), std::string::npos) << err;
    EXPECT_TRUE(JournalDatabase::journal().empty());
}

TEST_F(HeadlessRecorder, FullRecordingPairsAndLinks)
{
    const RecordResult loaded = weigh(QTime(8, 0), input(false, 19620));
    const RecordResult empty = weigh(QTime(8, 30), input(true, 7300));
    ASSERT_EQ(loaded.outcome, RecordResult::Outcome::Recorded);
    ASSERT_EQ(empty.outcome, RecordResult::Outcome::Recorded);
    EXPECT_TRUE(empty.paired);
    EXPECT_EQ(empty.netText, QStringLiteral("12320"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_NE(empty.documentId, 0);
}

// The interval question without anybody to ask: the safe answer (No) keeps
// the weighing from being recorded.
TEST_F(HeadlessRecorder, UnansweredIntervalQuestionRecordsNothing)
{
    weigh(QTime(8, 0), input(true, 7300));
    ::testing::internal::CaptureStderr();
    const RecordResult r = weigh(QTime(10, 0), input(false, 19620));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.outcome, RecordResult::Outcome::Declined);
    EXPECT_NE(err.find("[No]"), std::string::npos) << err;
    EXPECT_EQ(JournalDatabase::journal().size(), 1u);
}

} // namespace

// Deliberately unscripted and without a widget application.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

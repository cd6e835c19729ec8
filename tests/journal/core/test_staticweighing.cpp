// Static axle-by-axle weighing: counters, axle rows in MEMD, the total, and
// the refusals that must leave everything as it was.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "journal/core/staticweighing.h"
#include "journaltestdb.h"
#include "support/fixtures.h"

using namespace zv::journal;
using zvtest::JournalDatabase;

namespace {

using Press = StaticWeighing::Press;

// Each test gets a fresh journal database and a StaticWeighing over the TBVDMod1 instance; `db` is
// declared before `w`, so the database is built before the weighing object and torn down after it.
class StaticWeighingTest : public zvtest::CleanStateTest {
protected:
    // Reads MEMD in insert order (`_rowid_`) as "axle/weight" strings, e.g. "1/5020", so tests can
    // compare both the sequence and the stored text.
    static QStringList axleRows()
    {
        QStringList rows;
        QSqlQuery q(zv::store::Database::connection());
        EXPECT_TRUE(q.exec("SELECT F1, F2 FROM MEMD ORDER BY _rowid_"));
        while (q.next())
            rows << q.value(0).toString() + "/" + q.value(1).toString();
        return rows;
    }
    // Renders both counters as "weighed/remaining": "0/3" means three axles are still to weigh,
    // and "/" means both fields are empty.
    QString counters() const { return w.weighedText() + "/" + w.remainingText(); }

    JournalDatabase db;
    StaticWeighing w{zv::store::TBVDMod1::instance()};
};

TEST_F(StaticWeighingTest, ThreeAxleVehicle)
{
    // Three presses at 5020, 7310 and 7290 give a total of 19620; only the third press returns
    // LastAxleWeighed.
    ASSERT_TRUE(w.chooseAxles(1)); // "3 (Три)"
    EXPECT_EQ(w.AxleCountChosen(), 3);
    EXPECT_EQ(counters(), "0/3");
    EXPECT_EQ(w.save("5020", true, true), Press::AxleWeighed);
    EXPECT_EQ(counters(), "1/2");
    EXPECT_EQ(w.save("7310", true, true), Press::AxleWeighed);
    EXPECT_EQ(counters(), "2/1");
    EXPECT_EQ(w.save("7290", true, true), Press::LastAxleWeighed);
    EXPECT_EQ(counters(), "3/0");
    EXPECT_EQ(w.WeightTotal(), 19620);
    EXPECT_EQ(w.LastWeightText(), "7290");
    EXPECT_EQ(axleRows(), QStringList({"1/5020", "2/7310", "3/7290"}));
    EXPECT_TRUE(zv::Messages::shown().isEmpty());
}

// The weight text is stored as typed, leading zeros included, while the total uses its numeric
// value: 4500.75 + 4500.75 = 9001.5.
TEST_F(StaticWeighingTest, WeightsAreTakenAsShown)
{
    ASSERT_TRUE(w.chooseAxles(0));
    w.save("0004500.75", true, true);
    w.save("4500.75", true, true);
    EXPECT_DOUBLE_EQ(w.WeightTotal(), 9001.5);
    EXPECT_EQ(axleRows(), QStringList({"1/0004500.75", "2/4500.75"}));
}

// A new choice drops the earlier axle rows and the total; index 0 gives two axles, so the counters
// read "0/2".
TEST_F(StaticWeighingTest, ChoosingAgainStartsOver)
{
    ASSERT_TRUE(w.chooseAxles(2));
    w.save("5000", true, true);
    w.save("6000", true, true);
    ASSERT_TRUE(w.chooseAxles(0));
    EXPECT_EQ(counters(), "0/2");
    EXPECT_EQ(w.WeightTotal(), 0);
    EXPECT_TRUE(axleRows().isEmpty());
    EXPECT_EQ(w.save("3000", true, true), Press::AxleWeighed);
    EXPECT_EQ(axleRows(), QStringList({"1/3000"}));
}

// `axisChosen` is passed as save's second argument; `windowClosed` and `allWeighed` only prepare
// the state before the refused press.
struct Refusal {
    const char *name;
    const char *weight;
    bool axisChosen;
    bool windowClosed;
    bool allWeighed;
    QString message;
};

// Each case starts from two axles with a 4000 row saved, or "2/0" once 4100 is added, and
// snapshots every observable before the refused save.
TEST_F(StaticWeighingTest, RefusedPressesChangeNothing)
{
    const Refusal cases[] = {
        {"empty weight", "", true, false, false, StaticWeighing::noWeightMessage()},
        {"typed text", "12a", true, false, false, StaticWeighing::notANumberMessage("12a")},
        {"two points", "1.2.3", true, false, false, StaticWeighing::notANumberMessage("1.2.3")},
        {"empty platform", "0000000", true, false, false, StaticWeighing::noAxleWeightMessage("0000000")},
        {"silent indicator", "0", true, false, false, StaticWeighing::noAxleWeightMessage("0")},
        {"negative reading", "-120", true, false, false, StaticWeighing::noAxleWeightMessage("-120")},
        {"no axle count", "5000", false, false, false, StaticWeighing::noAxleCountMessage()},
        {"counters emptied", "5000", true, true, false, StaticWeighing::noAxleCountMessage()},
        {"every axle weighed", "5000", true, false, true, StaticWeighing::noAxleCountMessage()},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w.chooseAxles(0));
        w.save("4000", true, true);
        if (c.allWeighed)
            w.save("4100", true, true);
        if (c.windowClosed)
            w.axleWindowClosed();
        const QString before = counters();
        const QStringList rowsBefore = axleRows();
        const double total = w.WeightTotal();
        const int next = w.NextAxleNo();
        // Clearing first means the single expected text must come from the refused press alone.
        zv::Messages::clear();
        EXPECT_EQ(w.save(c.weight, c.axisChosen, true), Press::Refused);
        EXPECT_EQ(zv::Messages::shownTexts(), QStringList{c.message});
        EXPECT_EQ(counters(), before);
        EXPECT_EQ(axleRows(), rowsBefore);
        EXPECT_EQ(w.WeightTotal(), total);
        EXPECT_EQ(w.NextAxleNo(), next);
    }
}

// Closing the axle window empties both counters but keeps the total and the next axle number (2).
TEST_F(StaticWeighingTest, ClosingTheWindowKeepsTheTotal)
{
    ASSERT_TRUE(w.chooseAxles(1));
    w.save("5020", true, true);
    w.axleWindowClosed();
    EXPECT_EQ(counters(), "/");
    EXPECT_EQ(w.WeightTotal(), 5020);
    EXPECT_EQ(w.NextAxleNo(), 2);
}

TEST_F(StaticWeighingTest, FailedAxleRowCountsNothing)
{
    ASSERT_TRUE(w.chooseAxles(0));
    // The trigger makes every MEMD insert fail, so the first save cannot write its row and must
    // leave the counters at "0/2" and the total at 0.
    JournalDatabase::refuse("no_axle", "BEFORE INSERT ON MEMD", "no space");
    EXPECT_EQ(w.save("5000", true, true), Press::WriteFailed);
    EXPECT_EQ(counters(), "0/2");
    EXPECT_EQ(w.WeightTotal(), 0);
    ASSERT_EQ(zv::Messages::shown().size(), 1);
    // Exactly one error is shown, and it carries the database's own failure text.
    EXPECT_EQ(zv::Messages::shown().at(0).kind, zv::ShownMessage::Error);
    EXPECT_TRUE(zv::Messages::shownTexts().at(0).contains("no space"));
}

} // namespace

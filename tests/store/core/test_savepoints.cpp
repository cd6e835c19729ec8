// The steps of one transaction (Savepoint): a step that ends well keeps its
// rows, one left without release() is undone alone, and the transaction goes
// on to commit the rest. A statement that failed unseen spoils a server's
// transaction: that step is undone even when released (the file's engine
// refuses the statement alone and keeps the step's other rows). On a server a step's release costs no statement while the
// transaction is sound, and many steps are let go in one; these cases hold
// either way (the store's tests also run on a server).
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <set>

#include "store/core/database.h"
#include "support/testdatabase.h"

using zv::store::Database;
using zv::store::Savepoint;
using zvtest::TempDatabase;
using zvtest::testsOnServer;

namespace {

class Steps : public ::testing::Test {
protected:
    void SetUp() override { TempDatabase::exec(QStringLiteral("CREATE TABLE ZVSTEPS (N INTEGER)")); }

    static void insert(int n) { Database::exec(QStringLiteral("INSERT INTO ZVSTEPS (N) VALUES (%1)").arg(n)); }

    // A statement the engine refuses, its error handled inside the step.
    static void failUnseen()
    {
        try {
            Database::exec(QStringLiteral("INSERT INTO ZVSTEPS (NO_SUCH_COLUMN) VALUES (1)"));
            ADD_FAILURE() << "the statement was not refused";
        } catch (const zv::store::DbError &) {
        }
    }

    static std::set<int> stored()
    {
        std::set<int> rows;
        QSqlQuery q(Database::connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT N FROM ZVSTEPS")));
        while (q.next())
            rows.insert(q.value(0).toInt());
        return rows;
    }

    TempDatabase db;
};

TEST_F(Steps, EachStepKeptOrUndoneAloneAcrossManySteps)
{
    struct Step {
        bool failsUnseen;
        bool released;
    };
    // More steps than a server is left to gather before they are let go.
    std::vector<Step> steps;
    for (int i = 0; i < 60; ++i)
        steps.push_back({i % 7 == 3, i % 5 != 4});

    Database::beginTransaction();
    insert(1000);
    std::set<int> expected{1000};
    for (int i = 0; i < int(steps.size()); ++i) {
        Savepoint step;
        insert(i);
        if (steps[i].failsUnseen)
            failUnseen();
        if (steps[i].released)
            step.release();
        if (steps[i].released && (!steps[i].failsUnseen || !testsOnServer()))
            expected.insert(i);
    }
    insert(2000);
    expected.insert(2000);
    Database::commit();
    EXPECT_EQ(stored(), expected);
}

TEST_F(Steps, NestedStepsAndALaterStepUndoneKeepEarlierOnes)
{
    Database::beginTransaction();
    {
        Savepoint outer;
        insert(1);
        {
            Savepoint kept;
            insert(2);
            kept.release();
        }
        {
            Savepoint spoilt;
            insert(3);
            failUnseen();
            spoilt.release(); // refused: undone when it goes
        }
        {
            Savepoint dropped;
            insert(4);
        }
        insert(5);
        outer.release();
    }
    {
        // A step after a released one, undone: the released one stays.
        Savepoint later;
        insert(6);
    }
    insert(7);
    Database::commit();
    const std::set<int> spoiltStep = testsOnServer() ? std::set<int>{} : std::set<int>{3};
    std::set<int> expected{1, 2, 5, 7};
    expected.insert(spoiltStep.begin(), spoiltStep.end());
    EXPECT_EQ(stored(), expected);

    // A transaction rolled back drops its released steps too, and the next
    // one starts afresh.
    Database::beginTransaction();
    {
        Savepoint step;
        insert(8);
        step.release();
    }
    Database::rollback();
    Database::beginTransaction();
    {
        Savepoint step;
        insert(9);
        step.release();
    }
    Database::commit();
    expected.insert(9);
    EXPECT_EQ(stored(), expected);
}

} // namespace

// The journal browser's rows on both engines when a filter selects more rows
// than one page of the grid: scrolling to the end shows every row once and
// in the order of arrival (the same on the file and on a server), while the
// count and the report run on the same connection between pages; rows
// deleted or added by another connection meanwhile.
#include <gtest/gtest.h>

#include <QDate>

#include "reports/core/conditionbuilder.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "reports/core/journalresultmodel.h"
#include "store/core/database.h"
#include "store/core/speedmarks.h"
#include "support/globalstate.h"
#include "support/pgserver.h"

using namespace zv::reports;
using zvtest::Engine;

namespace {

constexpr int Events = 2 * JournalResultModel::PageRows + 50;
constexpr int GrossColumn = 6; // WCARGO "Вес": the event's number here

FilterVocabulary vocabulary()
{
    FilterVocabulary v;
    v.fields = {{QStringLiteral("WCARGO"), QStringLiteral("Вес (брутто)"), QStringLiteral("EVENJRN")},
                {QStringLiteral("NameCargo"), QStringLiteral("Наименование груза"), QStringLiteral("CARGO")}};
    v.operations = {{QStringLiteral("BETWEEN"), IntervalOperation},
                    {QStringLiteral(">"), QStringLiteral("больше")},
                    {QStringLiteral("="), QStringLiteral("равно")}};
    v.joiners = {QStringLiteral("AND"), QStringLiteral("OR")};
    return v;
}

// Event i (1 to Events) arrives i-th, weighs i, has the identifier 1000 - i
// and an earlier date than the one before it: the order of arrival is none
// of the others. Cargo "Щебень" for every third, a net weight for six of
// seven.
QString eventValues(int i)
{
    const QDate date = QDate(2026, 12, 31).addDays(-i);
    const QString net = i % 7 ? QString::number(10 * (i % 7)) : QString();
    return QStringLiteral("(%1, '%2', '10:00:00', %3, '%4', '%5')")
        .arg(1000 - i)
        .arg(date.toString(Qt::ISODate))
        .arg(i % 3 == 0 ? 1 : 2)
        .arg(i)
        .arg(net);
}

void addEvents(int from, int to)
{
    QStringList rows;
    for (int i = from; i <= to; ++i)
        rows << eventValues(i);
    zv::store::Database::exec(
        QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_CARGO, WCARGO, RESFIELD_1) VALUES ")
        + rows.join(QLatin1Char(',')));
}

double netOf(int i) { return i % 7 ? 10.0 * (i % 7) : 0.0; }

// The events the grid shows, by their weight, scrolling to the end.
QList<int> scrollToEnd(JournalResultModel &m)
{
    while (m.canFetchMore({}))
        m.fetchMore({});
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, GrossColumn)).toInt();
    return out;
}

QList<int> reportRows(const std::optional<Condition> &c)
{
    const ReportRowSource rows = JournalReport::journalRows(c);
    QList<int> out;
    ReportRow row;
    while (true) {
        row.cells.clear();
        if (!rows(row))
            break;
        out << row.cells.value(3).toInt(); // the gross weight
    }
    return out;
}

class JournalPages : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
        zv::store::Database::exec(
            QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (1, 'Щебень'), (2, 'Песок')"));
        addEvents(1, Events);
    }
    void TearDown() override
    {
        closeReadOnlyConnection();
        zvtest::resetGlobalState();
    }

    std::optional<Condition> condition(const QList<ConditionRow> &rows)
    {
        if (rows.isEmpty())
            return std::nullopt;
        return buildCondition(rows, vocabulary());
    }

    zvtest::EngineDatabase db{GetParam()};
};

struct PagesCase {
    const char *name;
    QList<ConditionRow> rows;
    std::function<bool(int)> selects;
};

// Every row once, in the order of arrival, through the pages of the grid,
// with the count, the net sum and the report read on the same connection
// while the grid is half read; the report gets every row too.
TEST_P(JournalPages, ScrollingShowsEveryRowOnceInOrder)
{
    const int page = JournalResultModel::PageRows;
    const QList<PagesCase> cases = {
        {"whole journal", {}, [](int) { return true; }},
        {"exactly one page",
         {{"Вес (брутто)", IntervalOperation, "1", QString::number(page), ""}},
         [page](int i) { return i <= page; }},
        {"one row past a page",
         {{"Вес (брутто)", IntervalOperation, "1", QString::number(page + 1), ""}},
         [page](int i) { return i <= page + 1; }},
        // Without its own brackets the second row would lose the page's
        // bounds and show its rows on every page.
        {"either of two",
         {{"Вес (брутто)", IntervalOperation, "1", "150", "OR"}, {"Вес (брутто)", "больше", "300", "", ""}},
         [](int i) { return i <= 150 || i > 300; }},
        {"joined name",
         {{"Наименование груза", "равно", "Щебень", "", "OR"}, {"Вес (брутто)", "больше", "440", "", ""}},
         [](int i) { return i % 3 == 0 || i > 440; }},
        {"nothing", {{"Вес (брутто)", "больше", "100000", "", ""}}, [](int) { return false; }},
    };
    for (const PagesCase &pc : cases) {
        SCOPED_TRACE(pc.name);
        QList<int> expected;
        double net = 0;
        for (int i = 1; i <= Events; ++i)
            if (pc.selects(i)) {
                expected << i;
                net += netOf(i);
            }
        const auto c = condition(pc.rows);
        JournalResultModel m;
        m.open(c);
        EXPECT_EQ(m.rowCount(), std::min<int>(page, int(expected.size())));
        if (expected.size() > page) {
            EXPECT_TRUE(m.canFetchMore({}));
        }
        // The browser asks for the count and the sum right after the first
        // screen; the report may run before the grid is read to its end.
        const JournalTotals totals = JournalQuery::totals(c);
        EXPECT_EQ(totals.count, expected.size());
        EXPECT_DOUBLE_EQ(totals.netSum, net);
        // A server's opening counts the rows with their page keys.
        ASSERT_EQ(m.totals().has_value(), GetParam() == Engine::Server);
        if (m.totals()) {
            EXPECT_EQ(m.totals()->count, totals.count);
            EXPECT_DOUBLE_EQ(m.totals()->netSum, totals.netSum);
        }
        if (m.canFetchMore({}))
            m.fetchMore({});
        EXPECT_EQ(reportRows(c), expected);
        EXPECT_EQ(scrollToEnd(m), expected);
        EXPECT_FALSE(m.canFetchMore({}));
    }
}

// Another workstation deletes a row the grid has not reached yet and records
// a new one. The grid reads on to its end, each row once; the new row shows
// after the filter is set again, once.
TEST_P(JournalPages, RowsDeletedAndAddedMeanwhile)
{
    const auto c = condition({{"Вес (брутто)", "больше", "100", "", ""}});
    JournalResultModel m;
    m.open(c);
    ASSERT_TRUE(m.canFetchMore({}));
    zv::store::Database::exec(QStringLiteral("DELETE FROM EVENJRN WHERE WCARGO = '350'"));
    addEvents(Events + 1, Events + 1);

    QList<int> before;
    for (int i = 101; i <= Events; ++i)
        before << i;
    QList<int> after = before;
    after.removeOne(350);
    // The file's cursor reads the file as it was when it started; a server's
    // page reads the rows as they are.
    EXPECT_EQ(scrollToEnd(m), GetParam() == Engine::Sqlite ? before : after);

    after << Events + 1;
    m.open(c);
    EXPECT_EQ(scrollToEnd(m), after);
    EXPECT_EQ(JournalQuery::totals(c).count, after.size());
    EXPECT_EQ(reportRows(c), after);
}

// A dynamic weighing the operator recorded although an axle crossed faster
// than the weight is guaranteed for carries the mark of its archived
// crossing in the report, beside its weight; the others do not.
TEST_P(JournalPages, AWeighingRecordedOutsideThePermittedSpeedIsMarked)
{
    // Events of weights 5 and 6 (ID_RECORD 995, 994), weighed dynamically.
    zv::store::Database::exec(QStringLiteral("UPDATE EVENJRN SET AT_OP_AUTO = 2 WHERE ID_RECORD IN (995, 994)"));
    zv::store::Database::exec(QStringLiteral(
        "INSERT INTO DYNCAPT (ID_CAPT, ID_RECORD, DATE_CAPT, TIME_CAPT, OUTCOME, SETTINGS, LINES) VALUES "
        "(1, 995, '2026-12-26', '10:00:00', 'speed-question', '{}', '0001000\r\n'), "
        "(2, 994, '2026-12-25', '10:00:00', 'recorded', '{}', '0001000\r\n'), "
        "(3, 0, '2026-12-25', '10:00:00', 'speed-question', '{}', '0001000\r\n')"));
    const ReportRowSource rows = JournalReport::journalRows(std::nullopt);
    ReportRow row;
    QStringList marked;
    while (true) {
        row.cells.clear();
        if (!rows(row))
            break;
        if (row.cells.value(3).contains(QStringLiteral("скорость")))
            marked << row.cells.value(3);
    }
    EXPECT_EQ(marked, QStringList{QStringLiteral("5\n(скорость вне допуска)")});
    EXPECT_EQ(zv::store::fixationTextWithMark(2, true), QStringLiteral("Индикатор (динамика), скорость вне допуска"));
    EXPECT_EQ(zv::store::fixationTextWithMark(3, false), QStringLiteral("Индикатор (автомат)"));
    EXPECT_TRUE(zv::store::speedMarked(zv::store::Database::connection(), 995));
    EXPECT_FALSE(zv::store::speedMarked(zv::store::Database::connection(), 994));
    EXPECT_FALSE(zv::store::speedMarked(zv::store::Database::connection(), 0));
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalPages, zvtest::bothEngines(), zvtest::engineName);

} // namespace

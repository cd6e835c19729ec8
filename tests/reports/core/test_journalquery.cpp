// The filter on a real database: the built condition selects the events a
// user means (dates as dates, weights as numbers, apostrophes and SQL in
// values as data), count and net sum agree with the rows, and the journal
// query's connection cannot write.
#include <gtest/gtest.h>

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "reports/core/conditionbuilder.h"
#include "reports/core/filterrepository.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "reports/core/journalresultmodel.h"
#include "reportstestdb.h"
#include "store/core/database.h"
#include "store/core/passesrepository.h"
#include "support/fixtures.h"
#include "support/globalstate.h"

using namespace zv::reports;

namespace {

// Each test gets a fresh ReportsDatabase: the demo reference data plus events 1 to 7.
class JournalFilter : public zvtest::CleanStateTest {
protected:
    // Runs before the member db is destroyed, so the read-only connection used by the journal
    // query is closed while its database still exists.
    void TearDown() override { closeReadOnlyConnection(); }

    // Unlike the builder test, the vocabulary comes from the database, so the labels and
    // operations (e.g. "больше или равно") are those the demo data delivers. A refused row throws
    // ConditionError.
    std::optional<Condition> condition(const QList<ConditionRow> &rows)
    {
        return buildCondition(rows, FilterRepository::loadVocabulary());
    }
    // The journal query's event identifiers, sorted so that cases compare the set of selected
    // events, not the query's row order.
    static QList<int> ids(const std::optional<Condition> &c)
    {
        QSqlQuery q = JournalQuery::open(c);
        // Looked up by name, so the test does not depend on the column order of the journal query.
        const int id = q.record().indexOf(QStringLiteral("ID_RECORD"));
        QList<int> out;
        while (q.next())
            out << q.value(id).toInt();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Declared last, so it is constructed before each test body and holds the seven events the
    // cases trace against.
    zvtest::ReportsDatabase db;
};

struct FilterCase {
    const char *name;
    QList<ConditionRow> rows;
    // Ascending, to match the sorted output of ids().
    QList<int> ids;
};

// The filter fixture with one FilterCase per instance.
class FilterCases : public JournalFilter, public ::testing::WithParamInterface<FilterCase> {};

// The rows selected and the count the totals report must both agree with the expected events.
TEST_P(FilterCases, SelectTheMeantEvents)
{
    const auto c = condition(GetParam().rows);
    EXPECT_EQ(ids(c), GetParam().ids);
    const JournalTotals t = JournalQuery::totals(c);
    EXPECT_EQ(t.count, GetParam().ids.size());
}

// Traced on the seven events. Net weights are 12320, empty, 9500, 10000, 500, empty, 1200, so
// "меньше 10000" gives 3, 5, 7: event 4 is not below, and the empty ones are excluded. Gross 1000
// to 2000 leaves only event 7 (1500). 28.12.2025 to 03.01.2026 gives events 3 (31.12) and 4
// (02.01).
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterCases,
    ::testing::Values(
        FilterCase{"DatesAcrossYear", {{"Дата события", IntervalOperation, "28.12.2025", "03.01.2026", ""}}, {3, 4}},
        FilterCase{"OneMonth", {{"Дата события", IntervalOperation, "1.1.2026", "31.01.2026", ""}}, {4, 5}},
        FilterCase{"DateAfter", {{"Дата события", "больше", "15.01.2026", "", ""}}, {6}},
        // As texts "9500" > "10000" and "19620" lies between "1000" and "2000".
        FilterCase{"NetBelow10000", {{"Вес нетто", "меньше", "10000", "", ""}}, {3, 5, 7}},
        FilterCase{"GrossInterval", {{"Вес (брутто)", IntervalOperation, "1000", "2000", ""}}, {7}},
        // "не равно" is every event "равно" does not select, those without a
        // net weight included.
        FilterCase{"NetNotEqual", {{"Вес нетто", "не равно", "12320", "", ""}}, {2, 3, 4, 5, 6, 7}},
        FilterCase{"DateIntervalAndWeight",
                   {{"Дата события", IntervalOperation, "01.12.2025", "31.01.2026", "AND"},
                    {"Вес (брутто)", "больше", "1000", "", ""}},
                   {1, 2, 3, 4}},
        FilterCase{"Apostrophe", {{"Грузоотправитель", "равно", "ООО 'Ромашка'", "", ""}}, {3, 5}},
        FilterCase{"DriverFromList", {{"Водитель", "равно", "Ахмедов Рустам ", "", ""}}, {4}},
        FilterCase{"CargoOrDriver",
                   {{"Наименование груза", "равно", "Песок строительный", "", "OR"},
                    {"Водитель", "равно", "Кузнецов Дмитрий Сергеевич", "", ""}},
                   {1, 5, 7}},
        FilterCase{"SqlInValue", {{"Гос. номер ТС", "равно", "x' OR 1=1; DELETE FROM EVENJRN; --", "", ""}}, {}},
        FilterCase{
            "LikeOnShownDate", {{"Дата события", "похоже на (шаблон с % и _)", "%.12.2025", "", ""}}, {1, 2, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every operation means what it says for every kind of field, letter case
// ignored for Cyrillic as for Latin: the events the filter selects against the
// same test made here on the values as the journal shows them, read by a plain
// query without the engine's added functions.
TEST_F(JournalFilter, OperationsMeanWhatTheySayInAnyLetterCase)
{
    // An event without driver, cargo, vehicle or document.
    zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, "
                                              "RESFIELD_1) VALUES (8, '2026-03-01', '10:00:00', '100', '')"));
    // Expected results are computed from a plain query with LEFT JOINs, so events without driver,
    // cargo, vehicle or document still appear, with NULLs.
    QSqlQuery plain(zv::store::Database::connection());
    ASSERT_TRUE(plain.exec(QStringLiteral(
        "SELECT EJ.ID_RECORD, D.ID_DRIVER, D.LASTN_DRIV, D.FIRSN_DRIV, D.PATR_DRIV, C.NAMECARGO, T.STATENUMB, "
        "G.NAME_GR_OT, EJ.RESFIELD_1 FROM EVENJRN EJ LEFT JOIN DRIVER D ON D.ID_DRIVER = EJ.ID_DRIVER "
        "LEFT JOIN CARGO C ON C.ID_CARGO = EJ.ID_CARGO LEFT JOIN TRANSPORT T ON T.ID_TRANSP = EJ.ID_TRANSP "
        "LEFT JOIN DOCUMENT Doc ON Doc.ID_DOCUMEN = EJ.ID_DOCUMEN LEFT JOIN GR_OTPR G ON G.ID_GR_OTPR = "
        "Doc.ID_GR_OTPR")));
    // Field name -> event -> shown value (null: the event has none).
    QMap<QString, QMap<int, QString>> shown;
    // Every event's identifier, the universe that "не равно" is complemented against.
    QList<int> all;
    while (plain.next()) {
        const int id = plain.value(0).toInt();
        all << id;
        // The driver's name as the lists show it: the non-blank parts, trimmed and joined by one
        // space, so a driver without patronymic has two parts.
        QStringList name;
        for (int i = 2; i <= 4; ++i)
            if (!plain.value(i).toString().trimmed().isEmpty())
                name << plain.value(i).toString().trimmed();
        // A null ID_DRIVER means the event has no driver; a null string then never equals a value
        // but does satisfy "не равно".
        shown["Водитель"][id] = plain.value(1).isNull() ? QString() : name.join(' ');
        shown["Наименование груза"][id] = plain.value(5).toString();
        shown["Гос. номер ТС"][id] = plain.value(6).toString();
        shown["Грузоотправитель"][id] = plain.value(7).toString();
        shown["Вес нетто"][id] = plain.value(8).toString();
    }
    // Sorted to compare with ids().
    std::sort(all.begin(), all.end());
    const QString like = QStringLiteral("похоже на (шаблон с % и _)");
    // Letter-case variants of the same values, Cyrillic and Latin, for each operation and kind of
    // field.
    const struct {
        const char *field;
        QString operation;
        const char *value;
    } cases[] = {
        {"Водитель", "не равно", "Иванов Иван Иванович"},
        {"Водитель", "не равно", "иванов иван иванович"},
        {"Водитель", "равно", "АХМЕДОВ РУСТАМ"},
        {"Водитель", "не равно", "Ахмедов Рустам"},
        {"Наименование груза", like, "%Песок%"},
        {"Наименование груза", like, "%ПЕСОК%"},
        {"Наименование груза", like, "%песок%"},
        {"Наименование груза", "равно", "песок СТРОИТЕЛЬНЫЙ"},
        {"Наименование груза", "не равно", "ПЕСОК СТРОИТЕЛЬНЫЙ"},
        {"Гос. номер ТС", "равно", "а123вс71"},
        {"Гос. номер ТС", "не равно", "а123вс71"},
        {"Грузоотправитель", "не равно", "ооо 'ромашка'"},
        {"Вес нетто", "равно", "9500"},
        {"Вес нетто", "не равно", "9500"},
    };
    for (const auto &c : cases) {
        const QString field = QString::fromUtf8(c.field), value = QString::fromUtf8(c.value);
        QList<int> expected;
        // The expected selection is decided per event on its shown value.
        for (int id : all) {
            const QString v = shown[field][id];
            bool match = false;
            if (c.operation == like) {
                // Models the patterns used here, which have % only at the ends, as a
                // case-insensitive "contains": "%ПЕСОК%" becomes "песок" and is searched in the
                // lower-cased value. An event with no value never matches.
                match = !v.isNull() && v.toLower().contains(QString(value).remove('%').toLower());
            } else {
                // Net weights compare as numbers and a blank one equals nothing. Other fields
                // compare as lower-cased text, and a missing value equals nothing.
                const bool equal = field == QStringLiteral("Вес нетто")
                                       ? !v.trimmed().isEmpty() && v.toDouble() == value.toDouble()
                                       : !v.isNull() && v.toLower() == value.toLower();
                // "не равно" is the exact complement of "равно" over all events, so events lacking
                // the value are included.
                match = c.operation == QStringLiteral("равно") ? equal : !equal;
            }
            if (match)
                expected << id;
        }
        const std::string what = (field + ' ' + c.operation + ' ' + value).toStdString();
        // Each case must select some events but not all, so an operation that selected nothing or
        // everything cannot pass by chance.
        EXPECT_FALSE(expected.isEmpty()) << what;
        EXPECT_NE(expected, all) << what;
        // A one-row condition with no second value and no joining word.
        const auto got = condition({{field, c.operation, value, "", ""}});
        EXPECT_EQ(ids(got), expected) << what;
        EXPECT_EQ(JournalQuery::totals(got).count, expected.size()) << what;
    }
}

// Totals over the seven events, with and without a filter.
TEST_F(JournalFilter, CountAndNetSumOfTheRows)
{
    const JournalTotals all = JournalQuery::totals(std::nullopt);
    EXPECT_EQ(all.count, 7);
    // Events 2 and 6 have no net weight and add nothing: 12320 + 9500 + 10000 + 500 + 1200 =
    // 33520.
    EXPECT_DOUBLE_EQ(all.netSum, 12320 + 9500 + 10000 + 500 + 1200);
    const JournalTotals consignor =
        JournalQuery::totals(condition({{"Грузоотправитель", "равно", "ООО 'Ромашка'", "", ""}}));
    EXPECT_EQ(consignor.count, 2);
    // 9500 + 500 = 10000, formatted without a decimal part.
    EXPECT_EQ(formatWeightSum(consignor.netSum), QStringLiteral("10000"));
    // The dates of the first and the last row (the report's proposed name).
    EXPECT_EQ(all.first, QDate(2025, 11, 30));
    EXPECT_EQ(all.last, QDate(2026, 2, 1));
    EXPECT_EQ(consignor.first, QDate(2025, 12, 31));
    EXPECT_EQ(consignor.last, QDate(2026, 1, 15));
    // No event on that date: the dates stay invalid rather than taking a default.
    const JournalTotals none = JournalQuery::totals(condition({{"Дата события", "равно", "01.01.2000", "", ""}}));
    EXPECT_FALSE(none.first.isValid());
    // A fractional sum keeps its fraction, with a point.
    EXPECT_EQ(formatWeightSum(12320.5), QStringLiteral("12320.5"));
}

// A value holding SQL selects nothing and deletes nothing, and the read-only connection refuses
// writes outright.
TEST_F(JournalFilter, ValuesStayDataAndTheConnectionCannotWrite)
{
    // The value is bound, not spliced into the SQL, so the journal still holds seven events
    // afterwards.
    ids(condition({{"Гос. номер ТС", "равно", "x'; DELETE FROM EVENJRN; --", "", ""}}));
    EXPECT_EQ(zvtest::TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")), QStringLiteral("7"));
    // A direct query on the read-only connection: both statements must fail to execute.
    QSqlQuery q(readOnlyConnection());
    EXPECT_FALSE(q.exec(QStringLiteral("DELETE FROM EVENJRN")));
    EXPECT_FALSE(q.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '0'")));
    EXPECT_EQ(zvtest::TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")), QStringLiteral("7"));
}

// Enough events that the model needs more than one page.
TEST_F(JournalFilter, ResultModelReadsAPageAtATime)
{
    // The recursive CTE inserts identifiers 100 to 99 + 2·PageRows, that is 2·PageRows events,
    // beside the existing seven.
    zvtest::TempDatabase::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                                              "WHERE i < %1) INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, WCARGO) "
                                              "SELECT i, '2026-03-01', '100' FROM n")
                                   .arg(99 + 2 * JournalResultModel::PageRows));
    JournalResultModel m;
    // Opening reads only the first page; the rest comes through fetchMore.
    m.open(std::nullopt);
    EXPECT_EQ(m.rowCount(), JournalResultModel::PageRows);
    EXPECT_TRUE(m.canFetchMore({}));
    // Fetched until the model reports no more rows.
    while (m.canFetchMore({}))
        m.fetchMore({});
    // The seven demo events plus the 2·PageRows inserted above.
    EXPECT_EQ(m.rowCount(), 7 + 2 * JournalResultModel::PageRows);
    // The first event: date shown as the grid shows dates, names resolved.
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("20.12.2025"));
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QStringLiteral("10:00:00")); // the time column
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Время"));
    EXPECT_EQ(m.data(m.index(0, 3)).toString(), QStringLiteral("Песок строительный"));
    // Column 7 holds event 1's net weight, 12320.
    EXPECT_EQ(m.data(m.index(0, 7)).toString(), QStringLiteral("12320"));
    EXPECT_EQ(m.headerData(11, Qt::Horizontal).toString(), QStringLiteral("Ф.И.О. водителя"));
}

// The loaded vocabulary must reach every grid column, and the value lists must show names as they
// are stored.
TEST_F(JournalFilter, VocabularyCoversTheGridAndTheValueLists)
{
    const FilterVocabulary v = FilterRepository::loadVocabulary();
    // Every shown column of the result grid can be filtered.
    for (const char *shown : {"Вид события", "Дата события", "Наименование груза", "Тип груза", "Код груза",
                              "Вес (брутто)", "Вес нетто", "Гос. номер ТС", "RFID метка ТС", "Оператор", "Водитель",
                              "Грузоотправитель", "Грузополучатель", "Покупатель", "Поставщик"})
        EXPECT_NE(v.findField(QString::fromUtf8(shown)), nullptr) << shown;
    // Every field's table must map to a journal alias, or the builder could not join it.
    for (const FilterField &f : v.fields)
        EXPECT_FALSE(journalAlias(f.table).isEmpty()) << f.table.toStdString();
    // Asserted because the next line dereferences the result.
    ASSERT_NE(v.findOperation(IntervalOperation), nullptr);
    EXPECT_EQ(v.findOperation(QStringLiteral("равно"))->op, QStringLiteral("="));
    EXPECT_EQ(v.joiners, QStringList({"AND", "OR"}));

    // The drivers in the demo data's order, names trimmed: the one without patronymic has no
    // trailing space, while the DriverFromList case types one and still selects event 4.
    EXPECT_EQ(FilterRepository::valueList(*v.findField(QStringLiteral("Водитель"))),
              QStringList({"Иванов Иван Иванович", "Смирнов Алексей Петрович", "Кузнецов Дмитрий Сергеевич",
                           "Ахмедов Рустам"}));
    EXPECT_TRUE(FilterRepository::valueList(*v.findField(QStringLiteral("Код груза"))).contains("00-00000102"));
    // The stored name keeps single apostrophes; the SQL doubling applies only to the insert.
    EXPECT_TRUE(
        FilterRepository::valueList(*v.findField(QStringLiteral("Грузоотправитель"))).contains("ООО 'Ромашка'"));
}

} // namespace

namespace {

// The crossings without a weighing counted by the report's filter, on both
// engines: a condition on the date is said of the crossing's own
// date; one on anything else counts none and says why; without a filter the
// events' period is counted.
TEST_F(JournalFilter, CrossingsWithoutAWeighingByTheFilter)
{
    // Crossings are written through PassesRepository on the journal's own connection.
    const QSqlDatabase conn = zv::store::Database::connection();
    // Records a crossing that begins at the given time and ends five seconds later, linked to an
    // event when one is given.
    const auto pass = [&](QDate day, QTime at, int event) {
        const QDateTime begin(day, at);
        const int id = zv::store::PassesRepository::begin(conn, begin, QStringLiteral("9000"));
        zv::store::PassesRepository::end(conn, id, begin, begin.addSecs(5), QStringLiteral("9000"),
                                         QStringLiteral("fall"));
        if (event)
            zv::store::PassesRepository::linkToEvent(conn, event, begin, begin);
    };
    // Five crossings: one on 19.12, three on 20.12 with the 10:00 one recorded as event 1, and one
    // on 01.03.2026, after the journal's last event.
    pass(QDate(2025, 12, 19), QTime(11, 0), 0);
    pass(QDate(2025, 12, 20), QTime(8, 0), 0);
    pass(QDate(2025, 12, 20), QTime(10, 0), 1); // recorded
    pass(QDate(2025, 12, 20), QTime(15, 0), 0);
    pass(QDate(2026, 3, 1), QTime(11, 0), 0); // after the journal's last event
    // Counted over the journal's period, 30.11.2025 to 01.02.2026. Without a filter that period
    // gives 19.12 plus 08:00 and 15:00 on 20.12, which is 3; 01.03.2026 lies outside it.
    const auto count = [&](const std::optional<Condition> &c) {
        return JournalReport::unrecordedPassCounter(c)(QDate(2025, 11, 30), QDate(2026, 2, 1));
    };
    // A nullopt count marks a filter that cannot be said of a crossing, because it is on something
    // other than the date or is joined by OR.
    const struct {
        const char *name;
        QList<ConditionRow> rows;
        std::optional<qint64> count;
    } cases[] = {
        {"one day", {{"Дата события", "равно", "20.12.2025", "", ""}}, 2},
        {"from a day on", {{"Дата события", "больше или равно", "20.12.2025", "", ""}}, 3},
        {"between two days",
         {{"Дата события", "больше", "19.12.2025", "", "AND"}, {"Дата события", "меньше", "01.03.2026", "", ""}},
         2},
        {"a vehicle", {{"Гос. номер ТС", "равно", "А123ВС71", "", ""}}, std::nullopt},
        {"a date or a cargo",
         {{"Дата события", "равно", "20.12.2025", "", "OR"}, {"Наименование груза", "равно", "Щебень", "", ""}},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Condition> built;
        // Each filter must build; a refusal fails the case with its message.
        try {
            built = condition(c.rows);
        } catch (const ConditionError &e) {
            FAIL() << e.message().toStdString();
        }
        // The counter built for the condition is run over the journal's period.
        const PassCount n = count(built);
        EXPECT_EQ(n.count, c.count);
        // A note explains a missing count, so it is empty exactly when a count is given.
        EXPECT_EQ(n.note.isEmpty(), c.count.has_value()) << n.note.toStdString();
    }
    // No filter: the crossings of the events' period.
    EXPECT_EQ(count(std::nullopt).count, std::optional<qint64>(3));
}

} // namespace

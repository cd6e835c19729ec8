// The condition builder without windows or database: condition rows and the
// filter vocabulary in, SQL text with bound values and the memo lines out.
#include <gtest/gtest.h>

#include <QVariant>

#include "reports/core/conditionbuilder.h"
#include "support/testdatabase.h" // readable QString output

using namespace zv::reports;

namespace {

// The vocabulary `zvtool db init` delivers (the rows the cases use).
FilterVocabulary vocabulary()
{
    // Each field entry reads column, shown label, table; the cases address fields by the label
    // only, and the builder turns them into alias and column (EVENJRN becomes EJ, CARGO becomes C
    // in the expected SQL). The NOSUCHCOL row and the OPERATOR table are here only so that the
    // refused cases can name them.
    FilterVocabulary v;
    v.fields = {
        {"DATE_EVEN", "Дата события", "EVENJRN"},        {"WCARGO", "Вес (брутто)", "EVENJRN"},
        {"RESFIELD_1", "Вес нетто", "EVENJRN"},          {"MODE_EN_DP", "Режим взвешивания", "EVENJRN"},
        {"NAMECARGO", "Наименование груза", "CARGO"},    {"FIO_D", "Водитель", "DRIVER"},
        {"STATENUMB", "Гос. номер ТС", "TRANSPORT"},     {"NAME_GR_OT", "Грузоотправитель", "GR_OTPR"},
        {"LASTN_OPER", "Фамилия оператора", "OPERATOR"}, {"NOSUCHCOL", "Неизвестное поле", "EVENJRN"},
    };
    // Pairs of SQL operator and shown name, the interval taking IntervalOperation as its shown
    // name. The "; DROP" entry shows that an operation being listed is not enough:
    // OperatorOutsideTheDialect expects it refused with "не поддерживается".
    v.operations = {{"=", "равно"},
                    {"<>", "не равно"},
                    {">", "больше"},
                    {"<", "меньше"},
                    {"BETWEEN", IntervalOperation},
                    {"LIKE", "похоже на (шаблон с % и _)"},
                    {"; DROP", "опасная"}};
    // Only these words may join rows; a row ending in "AND 1=1 OR" is refused as absent from the
    // list.
    v.joiners = {"AND", "OR"};
    return v;
}

// One accepted filter: the rows typed in the dialog, and what the builder must give back for them.
struct BuildCase {
    const char *name;
    QList<ConditionRow> rows;
    // Compared as exact text, brackets and spacing included, so any change to the emitted SQL must
    // update every case.
    QString sql;
    // The bound values in the order of the placeholders in sql: weights as doubles, dates as
    // yyyy-mm-dd strings, texts unchanged.
    QVariantList params;
    // The memo's lines, one per row, with the row's joining word at the end of its line and values
    // quoted with apostrophes doubled.
    QStringList lines;
};

class BuildConditionTest : public ::testing::TestWithParam<BuildCase> {};

// Builds each case with the hand-made vocabulary and checks the SQL, the values one by one, and
// the memo.
TEST_P(BuildConditionTest, GivesSqlValuesAndMemoLines)
{
    const BuildCase &c = GetParam();
    const Condition got = buildCondition(c.rows, vocabulary());
    EXPECT_EQ(got.sql, c.sql);
    // Asserted rather than expected, because the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(got.params.size(), c.params.size());
    for (int i = 0; i < c.params.size(); ++i) {
        // The type is checked on its own so that a case fails when a weight is bound as text or a
        // date as anything but its string.
        EXPECT_EQ(got.params[i].typeId(), c.params[i].typeId()) << "value " << i;
        EXPECT_EQ(got.params[i], c.params[i]) << "value " << i;
    }
    EXPECT_EQ(got.lines, c.lines);
}

// Weights are stored as text: TRIM and NULLIF turn a blank one into NULL, and the REAL cast makes
// comparisons numeric, so "9500" lies below "10000".
const QString WeightExpr = QStringLiteral("CAST(NULLIF(TRIM(EJ.WCARGO), '') AS REAL)");
// A driver from the list is matched on three columns with three placeholders, in the order
// surname, first name, patronymic. COALESCE and TRIM let a missing patronymic match the empty
// third value. DriverNotEqual strips the outer brackets and wraps the rest in NOT COALESCE(...,
// FALSE), so a row whose comparison gives NULL still counts as not equal.
const QString DriverEqual =
    QStringLiteral("(D.LASTN_DRIV COLLATE ZVTEXT = ? AND TRIM(COALESCE(D.FIRSN_DRIV, '')) "
                   "COLLATE ZVTEXT = ? AND TRIM(COALESCE(D.PATR_DRIV, '')) COLLATE ZVTEXT = ?)");

// The name lambda turns each case's name into the test's suffix, so names must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildConditionTest,
    ::testing::Values(
        // Date interval with a joining word, then the weight above 1000: the
        // dates are dates (yyyy-mm-dd values), the weight a number.
        BuildCase{"DateIntervalAndWeight",
                  {{"Дата события", IntervalOperation, "01.12.2025", "31.01.2026", "AND"},
                   {"Вес (брутто)", "больше", "1000", "", ""}},
                  "(EJ.DATE_EVEN BETWEEN ? AND ?) AND (" + WeightExpr + " > ?)",
                  {QString("2025-12-01"), QString("2026-01-31"), 1000.0},
                  {"EVENJRN.DATE_EVEN BETWEEN '01.12.2025'  AND  '31.01.2026'  AND", "EVENJRN.WCARGO > 1000"}},
        BuildCase{"WeightInterval",
                  {{"Вес (брутто)", IntervalOperation, "1000", "2000", ""}},
                  "(" + WeightExpr + " BETWEEN ? AND ?)",
                  {1000.0, 2000.0},
                  {"EVENJRN.WCARGO BETWEEN 1000  AND  2000"}},
        // A driver chosen from the list: surname, first name and patronymic
        // equal; the other operations compare the whole name as the lists
        // show it, in the alphabet's order.
        BuildCase{"DriverFromList",
                  {{"Водитель", "равно", "Иванов Иван Иванович", "", ""}},
                  DriverEqual,
                  {QString("Иванов"), QString("Иван"), QString("Иванович")},
                  {" (DRIVER.LASTN_DRIV = 'Иванов') AND (DRIVER.FIRSN_DRIV = 'Иван') AND (DRIVER.PATR_DRIV = "
                   "'Иванович')"}},
        BuildCase{"DriverWithoutPatronymic",
                  {{"Водитель", "равно", "Ахмедов Рустам ", "", ""}},
                  DriverEqual,
                  {QString("Ахмедов"), QString("Рустам"), QString("")},
                  {" (DRIVER.LASTN_DRIV = 'Ахмедов') AND (DRIVER.FIRSN_DRIV = 'Рустам') AND (DRIVER.PATR_DRIV = '')"}},
        BuildCase{"DriverNotEqual",
                  {{"Водитель", "не равно", "Иванов Иван Иванович", "", ""}},
                  "(NOT COALESCE((" + DriverEqual.mid(1, DriverEqual.size() - 2) + "), FALSE))",
                  {QString("Иванов"), QString("Иван"), QString("Иванович")},
                  {" NOT (DRIVER.LASTN_DRIV = 'Иванов') AND (DRIVER.FIRSN_DRIV = 'Иван') AND (DRIVER.PATR_DRIV = "
                   "'Иванович')"}},
        BuildCase{
            "DriverAbove",
            {{"Водитель", "больше", "Иванов  Иван", "", ""}},
            "(TRIM(REPLACE(D.LASTN_DRIV || ' ' || COALESCE(D.FIRSN_DRIV, '') || ' ' || COALESCE(D.PATR_DRIV, ''), "
            "'  ', ' ')) COLLATE ZVTEXT > ?)",
            {QString("Иванов Иван")},
            {"DRIVER.FIO_D > 'Иванов  Иван'"}},
        // "не равно": every row "равно" does not select, empty values included.
        BuildCase{"TextNotEqual",
                  {{"Наименование груза", "не равно", "Песок", "", ""}},
                  "(NOT COALESCE(C.NAMECARGO COLLATE ZVTEXT = ?, FALSE))",
                  {QString("Песок")},
                  {"CARGO.NAMECARGO <> 'Песок'"}},
        BuildCase{"WeightNotEqual",
                  {{"Вес нетто", "не равно", "12320", "", ""}},
                  "(NOT COALESCE(CAST(NULLIF(TRIM(EJ.RESFIELD_1), '') AS REAL) = ?, FALSE))",
                  {12320.0},
                  {"EVENJRN.RESFIELD_1 <> 12320"}},
        BuildCase{"TextLike",
                  {{"Наименование груза", "похоже на (шаблон с % и _)", "%ПЕСОК%", "", ""}},
                  "(C.NAMECARGO LIKE ?)",
                  {QString("%ПЕСОК%")},
                  {"CARGO.NAMECARGO LIKE '%ПЕСОК%'"}},
        // An apostrophe is part of the value; the memo shows it doubled.
        BuildCase{"Apostrophe",
                  {{"Грузоотправитель", "равно", "ООО 'Ромашка'", "", ""}},
                  "(GrOt.NAME_GR_OT COLLATE ZVTEXT = ?)",
                  {QString("ООО 'Ромашка'")},
                  {"GR_OTPR.NAME_GR_OT = 'ООО ''Ромашка'''"}},
        // SQL typed into a value stays a value.
        BuildCase{"SqlInValue",
                  {{"Гос. номер ТС", "равно", "x' OR 1=1; DELETE FROM EVENJRN; --", "", "OR"},
                   {"Наименование груза", "равно", "(SELECT NAMECARGO FROM CARGO)", "", ""}},
                  "(T.STATENUMB COLLATE ZVTEXT = ?) OR (C.NAMECARGO COLLATE ZVTEXT = ?)",
                  {QString("x' OR 1=1; DELETE FROM EVENJRN; --"), QString("(SELECT NAMECARGO FROM CARGO)")},
                  {"TRANSPORT.STATENUMB = 'x'' OR 1=1; DELETE FROM EVENJRN; --'  OR",
                   "CARGO.NAMECARGO = '(SELECT NAMECARGO FROM CARGO)'"}},
        // Dates across a year boundary, one-digit day and month, ISO typed.
        BuildCase{"DatesAcrossYear",
                  {{"Дата события", IntervalOperation, "28.12.2025", "3.1.2026", ""}},
                  "(EJ.DATE_EVEN BETWEEN ? AND ?)",
                  {QString("2025-12-28"), QString("2026-01-03")},
                  {"EVENJRN.DATE_EVEN BETWEEN '28.12.2025'  AND  '3.1.2026'"}},
        // 9500 < 10000 as numbers; a comma is taken as the decimal separator.
        BuildCase{"WeightsAsNumbers",
                  {{"Вес нетто", "меньше", "10000", "", "AND"}, {"Вес нетто", "больше", "9499,5", "", ""}},
                  "(CAST(NULLIF(TRIM(EJ.RESFIELD_1), '') AS REAL) < ?) AND (CAST(NULLIF(TRIM(EJ.RESFIELD_1), '') AS "
                  "REAL) > ?)",
                  {10000.0, 9499.5},
                  {"EVENJRN.RESFIELD_1 < 10000  AND", "EVENJRN.RESFIELD_1 > 9499,5"}},
        BuildCase{"LikeOnDateComparesShownText",
                  {{"Дата события", "похоже на (шаблон с % и _)", "%.01.2026", "", ""}},
                  "(strftime('%d.%m.%Y', EJ.DATE_EVEN) LIKE ?)",
                  {QString("%.01.2026")},
                  {"EVENJRN.DATE_EVEN LIKE '%.01.2026'"}},
        BuildCase{"IntegerField",
                  {{"Режим взвешивания", "равно", "1", "", ""}},
                  "(EJ.MODE_EN_DP = ?)",
                  {1.0},
                  {"EVENJRN.MODE_EN_DP = 1"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A filter the builder must refuse by throwing ConditionError.
struct RefusedCase {
    const char *name;
    QList<ConditionRow> rows;
    // Rows count from 1 here; 0 marks a refusal of the whole list, as for NoRows.
    int row;              // the row the message names
    // Only a fragment, so a case survives rewording of the rest of the message.
    const char *contains; // part of the message
};

// Runs each refused case through the same vocabulary as the accepted ones.
class RefusedConditionTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedConditionTest, NamesTheRow)
{
    const RefusedCase &c = GetParam();
    // Any exception other than ConditionError escapes the try and fails the test as an error.
    try {
        buildCondition(c.rows, vocabulary());
        // Reached only when buildCondition returns, that is when the rows were accepted.
        FAIL() << "accepted";
    } catch (const ConditionError &e) {
        EXPECT_EQ(e.row(), c.row);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.contains))) << e.message().toStdString();
        // Only messages about a row carry the "Строка N " prefix; NoField, for example, must start
        // "Строка 2 " because its second row has no field.
        if (c.row > 0) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Строка %1 ").arg(c.row))) << e.message().toStdString();
        }
    }
}

// The cases cover an empty list, a joining word missing between rows, a joining word on the last
// row, an unknown field, column or table, and an operation that is missing, typed by hand or
// outside the dialect. They also cover a weight that is no number, an impossible date (31.02), an
// interval without its second value, a second value without an interval, and a blank value.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedConditionTest,
    ::testing::Values(
        RefusedCase{"NoRows", {}, 0, "не заданы"},
        RefusedCase{"MissingJoiningWord",
                    {{"Вес (брутто)", "больше", "1000", "", ""}, {"Вес нетто", "больше", "10", "", ""}},
                    1,
                    "Союз"},
        RefusedCase{"DriverWithoutOperation", {{"Водитель", "", "Иванов Иван Иванович", "", ""}}, 1, "Оператор"},
        RefusedCase{"JoiningWordOnLastRow", {{"Вес (брутто)", "больше", "1000", "", "AND"}}, 1, "последней"},
        RefusedCase{"UnknownJoiningWord",
                    {{"Вес (брутто)", "больше", "1000", "", "AND 1=1 OR"}, {"Вес нетто", "больше", "10", "", ""}},
                    1,
                    "отсутствует"},
        RefusedCase{"NoField", {{"Вес (брутто)", "больше", "1000", "", "OR"}, {"", "больше", "10", "", ""}}, 2, "Поле"},
        RefusedCase{"UnknownField", {{"Поле, которого нет", "равно", "1", "", ""}}, 1, "отсутствует в списке полей"},
        RefusedCase{"ColumnNotInTable", {{"Неизвестное поле", "равно", "1", "", ""}}, 1, "NOSUCHCOL"},
        RefusedCase{"TableNotInJournal", {{"Фамилия оператора", "равно", "Иванов", "", ""}}, 1, "OPERATOR"},
        RefusedCase{"NoOperation", {{"Вес (брутто)", "", "1000", "", ""}}, 1, "Оператор"},
        RefusedCase{"TypedOperation", {{"Вес (брутто)", "больше ли", "1000", "", ""}}, 1, "больше ли"},
        RefusedCase{"OperatorOutsideTheDialect", {{"Вес (брутто)", "опасная", "1000", "", ""}}, 1, "не поддерживается"},
        RefusedCase{"WeightNotANumber",
                    {{"Дата события", "равно", "01.01.2026", "", "AND"}, {"Вес (брутто)", "больше", "10 т", "", ""}},
                    2,
                    "не число"},
        RefusedCase{"SqlAsNumber", {{"Вес (брутто)", "больше", "(SELECT 1)", "", ""}}, 1, "не число"},
        RefusedCase{"NotADate", {{"Дата события", "равно", "31.02.2026", "", ""}}, 1, "не дата"},
        RefusedCase{
            "IntervalWithoutSecondValue", {{"Дата события", IntervalOperation, "01.01.2026", "", ""}}, 1, "\"до\""},
        RefusedCase{"SecondValueWithoutInterval", {{"Вес (брутто)", "равно", "1", "2", ""}}, 1, "Значение 2"},
        RefusedCase{"NoValue", {{"Гос. номер ТС", "равно", " ", "", ""}}, 1, "Значение 1"}),
    [](const auto &info) { return std::string(info.param.name); });

// Three rows touch two tables; aliases names each joined table once, in the order of first use.
TEST(BuildCondition, AliasesListTheJoinsOnce)
{
    const Condition c = buildCondition({{"Грузоотправитель", "равно", "А", "", "OR"},
                                        {"Грузоотправитель", "равно", "Б", "", "AND"},
                                        {"Дата события", "равно", "01.01.2026", "", ""}},
                                       vocabulary());
    // GrOt from the first row, repeated in the second and not listed again, then EJ from the date
    // row.
    EXPECT_EQ(c.aliases, QStringList({"GrOt", "EJ"}));
}

} // namespace

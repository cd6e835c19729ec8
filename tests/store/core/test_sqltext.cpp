// The rewriting of SQL texts before the engine sees them, as tables of texts:
// markers, typed dates, table names under an alias, and the texts that read
// a query's rows by their keys. Literals, quoted names and comments are never
// touched.
#include <gtest/gtest.h>

#include "store/core/sqltext.h"
#include "support/testdatabase.h"

using namespace zv::store;

namespace {

// One row of the marker table: the text as written, the text after bindMarkers, and the marker
// names in the order they occur. Names come out upper-cased (":b" gives "B"), and a marker used
// twice is listed twice.
struct MarkerCase {
    const char *name;
    const char *sql;
    const char *bound;
    QStringList names;
};

// A colon starts a marker only outside literals, quoted names and line comments. It must not
// directly follow a name character or a digit ("a:B", "1:C"), and must be followed by a letter or
// underscore (":1" stays). An unclosed literal runs to the end of the text, so the ":B" after its
// quote is kept.
const MarkerCase kMarkerCases[] = {
    {"NamedMarkersInOrder",
     "SELECT * FROM T WHERE A = :A AND B = :b",
     "SELECT * FROM T WHERE A = ? AND B = ?",
     {"A", "B"}},
    {"SameMarkerTwice", "SELECT :X + :x", "SELECT ? + ?", {"X", "X"}},
    {"MarkerWithUnderscoreAndDigits", "WHERE ID = :ID_2", "WHERE ID = ?", {"ID_2"}},
    {"InsideALiteral", "WHERE T = '10:00:00' AND C = ':A'", "WHERE T = '10:00:00' AND C = ':A'", {}},
    {"LiteralWithADoubledQuote", "WHERE A = 'it''s :X' AND B = :Y", "WHERE A = 'it''s :X' AND B = ?", {"Y"}},
    {"InsideAQuotedName", "SELECT \"a:B\" FROM T WHERE C = :C", "SELECT \"a:B\" FROM T WHERE C = ?", {"C"}},
    {"InAComment", "SELECT 1 -- :A\nWHERE B = :B", "SELECT 1 -- :A\nWHERE B = ?", {"B"}},
    {"ColonAfterAName", "SELECT a:B, 1:C", "SELECT a:B, 1:C", {}},
    {"ColonBeforeADigit", "SELECT :1", "SELECT :1", {}},
    {"UnclosedLiteral", "WHERE A = :A AND B = ':B", "WHERE A = ? AND B = ':B", {"A"}},
};

class BindMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(BindMarkers, TurnsMarkersIntoPlaceholders)
{
    const MarkerCase &c = GetParam();
    QStringList names;
    // bindMarkers returns the rewritten text and fills names through the pointer. The list starts
    // empty, so it must equal the expected names exactly, count included.
    EXPECT_EQ(sqltext::bindMarkers(QString::fromUtf8(c.sql), &names), QString::fromUtf8(c.bound));
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Texts, BindMarkers, ::testing::ValuesIn(kMarkerCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct SplitCase {
    const char *name;
    const char *sql;
    QStringList parts;
};

// Parts alternate unquoted and quoted, starting with an unquoted one. When the text ends inside or
// with a quoted part, an empty unquoted part closes the list. For example, "X = 'abc" gives "X =
// ", "'abc", "". A doubled quote or the other kind of quote does not end a literal.
const SplitCase kSplitCases[] = {
    {"NoQuotes", "SELECT 1", {"SELECT 1"}},
    {"LiteralAndName", "A 'b' C \"d\" E", {"A ", "'b'", " C ", "\"d\"", " E"}},
    {"DoubledQuoteStaysInTheLiteral", "X = 'it''s' ", {"X = ", "'it''s'", " "}},
    {"OtherQuoteInsideALiteral", "X = 'say \"hi\"'", {"X = ", "'say \"hi\"'", ""}},
    {"UnclosedLiteralRunsToTheEnd", "X = 'abc", {"X = ", "'abc", ""}},
};

class SplitQuoted : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitQuoted, SeparatesLiteralsAndGivesTheTextBackWhenJoined)
{
    const SplitCase &c = GetParam();
    const QStringList parts = sqltext::splitQuoted(QString::fromUtf8(c.sql));
    EXPECT_EQ(parts, c.parts);
    // Joining the parts with nothing between must give back the input, so splitting neither drops
    // nor adds a character.
    EXPECT_EQ(parts.join(QString()), QString::fromUtf8(c.sql));
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitQuoted, ::testing::ValuesIn(kSplitCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RewriteCase {
    const char *name;
    const char *sql;
    const char *expected;
};

// A day.month.year literal compared with a listed date column becomes year-month-day with
// two-digit fields: '5.3.2026' gives '2026-03-05'. Blanks inside the quotes are trimmed, while
// blanks outside them stay. The column must match as a whole name, in any letter case. A day that
// does not exist, or a literal already in stored form, is left as typed.
const RewriteCase kDateCases[] = {
    {"BetweenAsTheFilterWritesIt", "EVENJRN.DATE_EVEN BETWEEN  '01.02.2008'  AND  '29.02.2008'",
     "EVENJRN.DATE_EVEN BETWEEN  '2008-02-01'  AND  '2008-02-29'"},
    {"OneDigitDayAndMonth", "DATE_DOC = '5.3.2026'", "DATE_DOC = '2026-03-05'"},
    {"BlanksInsideTheLiteral", "DATE_EVEN >= ' 01.02.2008 '", "DATE_EVEN >= '2008-02-01'"},
    {"AnyLetterCase", "ej.date_even < '01.01.2020'", "ej.date_even < '2020-01-01'"},
    {"EveryComparison", "DATE_EVEN <> '02.01.2020' OR DATE_DOC <= '03.01.2020'",
     "DATE_EVEN <> '2020-01-02' OR DATE_DOC <= '2020-01-03'"},
    {"NoSuchDayStaysAsTyped", "DATE_EVEN = '31.02.2026'", "DATE_EVEN = '31.02.2026'"},
    {"NotADateColumn", "COMMENT = '01.02.2008'", "COMMENT = '01.02.2008'"},
    {"ColumnNameInsideALongerName", "XDATE_EVEN = '01.02.2008'", "XDATE_EVEN = '01.02.2008'"},
    {"StoredFormUntouched", "DATE_EVEN = '2008-02-01'", "DATE_EVEN = '2008-02-01'"},
};

class TypedDates : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(TypedDates, AreComparedInTheStoredForm)
{
    const RewriteCase &c = GetParam();
    // Only literals next to these columns are rewritten; with an empty list nothing is, as the
    // next test shows.
    const QStringList dateColumns{QStringLiteral("DATE_EVEN"), QStringLiteral("DATE_DOC")};
    EXPECT_EQ(sqltext::typedDatesToStored(QString::fromUtf8(c.sql), dateColumns), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedDates, ::testing::ValuesIn(kDateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TypedDatesWithoutDateColumns, LeaveTheTextAlone)
{
    EXPECT_EQ(sqltext::typedDatesToStored(QStringLiteral("DATE_EVEN = '01.02.2008'"), {}),
              QStringLiteral("DATE_EVEN = '01.02.2008'"));
}

// When the table has an alias, a qualifier naming the table becomes the alias, even with blanks
// before the dot. If the same table also appears without an alias, the bare name then names a
// table of its own and the text stays unchanged. Longer names and schema-qualified references stay
// too.
const RewriteCase kAliasCases[] = {
    {"TableNameBecomesTheAlias", "SELECT * FROM EVENJRN EJ WHERE EVENJRN.DATE_EVEN = 1",
     "SELECT * FROM EVENJRN EJ WHERE EJ.DATE_EVEN = 1"},
    {"AliasWithAs", "SELECT * FROM EVENJRN AS EJ WHERE evenjrn.MODE_EN_DP = 0",
     "SELECT * FROM EVENJRN AS EJ WHERE EJ.MODE_EN_DP = 0"},
    {"InAJoinCondition", "SELECT * FROM EVENJRN EJ LEFT JOIN TRANSPORT T ON T.ID_TRANSP = EVENJRN.ID_TRANSP",
     "SELECT * FROM EVENJRN EJ LEFT JOIN TRANSPORT T ON T.ID_TRANSP = EJ.ID_TRANSP"},
    {"BlanksBeforeTheDot", "SELECT * FROM EVENJRN EJ WHERE EVENJRN .WCARGO > 0",
     "SELECT * FROM EVENJRN EJ WHERE EJ.WCARGO > 0"},
    {"WithoutAliasUnchanged", "SELECT * FROM EVENJRN WHERE EVENJRN.ID_RECORD = 1",
     "SELECT * FROM EVENJRN WHERE EVENJRN.ID_RECORD = 1"},
    {"UsedWithAndWithoutAlias", "SELECT * FROM EVENJRN EJ JOIN EVENJRN ON 1 = 1 WHERE EVENJRN.ID_RECORD = 1",
     "SELECT * FROM EVENJRN EJ JOIN EVENJRN ON 1 = 1 WHERE EVENJRN.ID_RECORD = 1"},
    {"InsideALiteral", "SELECT * FROM EVENJRN EJ WHERE COMMENT = 'EVENJRN.X'",
     "SELECT * FROM EVENJRN EJ WHERE COMMENT = 'EVENJRN.X'"},
    {"LongerNameUnchanged", "SELECT * FROM EVENJRN EJ WHERE XEVENJRN.A = 1 AND S.EVENJRN.A = 2",
     "SELECT * FROM EVENJRN EJ WHERE XEVENJRN.A = 1 AND S.EVENJRN.A = 2"},
};

class TableNames : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(TableNames, AreTurnedIntoTheAliasOfTheText)
{
    const RewriteCase &c = GetParam();
    EXPECT_EQ(sqltext::tableNamesToAliases(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Texts, TableNames, ::testing::ValuesIn(kAliasCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KeyedTexts, IndexAfterTheTableReferenceAndKeysAfterTheTextsOwnMarkers)
{
    const QString sql = QStringLiteral("SELECT * FROM EVENJRN EJ WHERE EJ.DATE_EVEN = ?");
    // withIndex puts INDEXED BY with the quoted index name after the table reference, matching the
    // reference in any letter case. A reference absent from the text, as on the next line, gives
    // the text back unchanged.
    EXPECT_EQ(sqltext::withIndex(sql, QStringLiteral("evenjrn ej"), QStringLiteral("PK_EVENJRN")),
              QStringLiteral("SELECT * FROM EVENJRN EJ INDEXED BY \"PK_EVENJRN\" WHERE EJ.DATE_EVEN = ?"));
    EXPECT_EQ(sqltext::withIndex(sql, QStringLiteral("DOCUMENT D"), QStringLiteral("PK_DOCUMENT")), sql);
    // selectByKeys wraps the text as a subquery and appends one placeholder per key, three here.
    // The key placeholders come after the text's own markers, so their values are bound last.
    EXPECT_EQ(sqltext::selectByKeys(sql, QStringLiteral("ID_RECORD"), 3),
              QStringLiteral("SELECT * FROM (\n%1\n) WHERE \"ID_RECORD\" IN (?, ?, ?)").arg(sql));
    // An embedded double quote is doubled and the whole name enclosed in double quotes.
    EXPECT_EQ(sqltext::quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

} // namespace

// The journal report read back from its PDF: the heading, the seven column
// headings on every page, every filtered event exactly once and the net
// total of the printed rows.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "pdftext.h"
#include "reports/core/filterrepository.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "reportstestdb.h"
#include "support/globalstate.h"

using namespace zv::reports;

namespace {

class JournalReportPdf : public ::testing::Test {
protected:
    void SetUp() override { zvtest::resetGlobalState(); }
    void TearDown() override { closeReadOnlyConnection(); }

    // Sixty loaded weighings in March 2026 (gross 20001..20060, net 101..160)
    // and ten in April: the March report takes several pages.
    void addMonth()
    {
        zvtest::TempDatabase::exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
            "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, ID_CARGO, "
            "WCARGO, RESFIELD_1) SELECT 1000 + i, CASE WHEN i <= 60 THEN printf('2026-03-%02d', 1 + i % 31) "
            "ELSE '2026-04-10' END, '12:00:00', 126, 0, 1 + i % 4, 1 + i % 5, 20000 + i, 100 + i FROM n"));
    }
    std::optional<Condition> march()
    {
        return buildCondition(
            {{"Дата события", IntervalOperation, "01.03.2026", "31.03.2026", ""}}, FilterRepository::loadVocabulary());
    }
    static int countWord(const QList<QStringList> &pages, const QString &w)
    {
        int n = 0;
        for (const QStringList &p : pages)
            n += int(p.count(w));
        return n;
    }

    zvtest::ReportsDatabase db;
    QTemporaryDir dir;
};

TEST_F(JournalReportPdf, FilteredJournalOnSeveralPages)
{
    addMonth();
    const QString file = dir.filePath(QStringLiteral("march.pdf"));
    QString error;
    const ReportOutcome out = JournalReport::writePdf(file, march(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(out.rows, 60);
    EXPECT_GT(out.pages, 1);
    const double net = (101 + 160) * 60 / 2.0;
    EXPECT_DOUBLE_EQ(out.netTotal, net);
    // The same figure as the window's sum of the filter.
    EXPECT_EQ(formatWeightSum(JournalQuery::totals(march()).netSum), formatWeightSum(out.netTotal));

    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file);
    ASSERT_EQ(pages.size(), out.pages);
    EXPECT_EQ(pages[0].mid(0, 4), QStringList({"Отчет", "по", "журналу", "событий"}));
    EXPECT_EQ(countWord(pages, QStringLiteral("Отчет")), 1);
    for (int p = 0; p < pages.size(); ++p) {
        for (const QString &heading : JournalReport::headings())
            for (const QString &w : heading.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_TRUE(pages[p].contains(w)) << "page " << p + 1 << " lacks " << w.toStdString();
    }
    for (int i = 1; i <= 70; ++i)
        EXPECT_EQ(countWord(pages, QString::number(20000 + i)), i <= 60 ? 1 : 0) << 20000 + i;
    const QStringList &last = pages.last();
    const int at = int(last.indexOf(QStringLiteral("Суммарный")));
    ASSERT_GE(at, 0);
    EXPECT_EQ(last.mid(at, 4), QStringList({"Суммарный", "вес", "(нетто):", formatWeightSum(net)}));
}

TEST_F(JournalReportPdf, EmptyResultPrintsHeadingsAndZero)
{
    const QString file = dir.filePath(QStringLiteral("empty.pdf"));
    const auto none
        = buildCondition({{"Дата события", "равно", "01.01.2000", "", ""}}, FilterRepository::loadVocabulary());
    const ReportOutcome out = JournalReport::writePdf(file, none);
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(out.pages, 1);
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Грузополучатель")));
    const int at = int(pages[0].indexOf(QStringLiteral("Суммарный")));
    ASSERT_GE(at, 0);
    EXPECT_EQ(pages[0].value(at + 3), QStringLiteral("0"));
}

// The whole journal without a filter; a row without net weight adds nothing
// and an empty gross weight prints an empty cell.
TEST_F(JournalReportPdf, WholeJournalSumsNetWeightsOnly)
{
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '' WHERE ID_RECORD = 2"));
    const QString file = dir.filePath(QStringLiteral("all.pdf"));
    const ReportOutcome out = JournalReport::writePdf(file, std::nullopt);
    EXPECT_EQ(out.rows, 7);
    EXPECT_DOUBLE_EQ(out.netTotal, 12320 + 9500 + 10000 + 500 + 1200);
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(countWord(pages, QStringLiteral("7300")), 0);
    EXPECT_TRUE(pages.last().contains(QStringLiteral("33520")));
}

// A weight typed in keyboard entry is marked under its figure with the
// operator who typed it; a weight read from the indicator and one of an older
// event (not known) print the figure alone.
TEST_F(JournalReportPdf, TypedWeightIsMarkedWithItsOperator)
{
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE EVENJRN SET AT_OP_AUTO = 4 WHERE ID_RECORD = 3"));
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE EVENJRN SET AT_OP_AUTO = 1 WHERE ID_RECORD = 1"));
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE USERS SET LONGN_USER = 'Смирнова' WHERE ID_USER = 1"));
    const QString file = dir.filePath(QStringLiteral("typed.pdf"));
    JournalReport::writePdf(file, std::nullopt);
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file);
    ASSERT_FALSE(pages.isEmpty());
    // One mark for the one typed weight among seven rows, naming its operator.
    EXPECT_EQ(countWord(pages, QStringLiteral("(введён")), 1);
    EXPECT_EQ(countWord(pages, QStringLiteral("вручную:")), 1);
    EXPECT_EQ(countWord(pages, QStringLiteral("Смирнова)")), 1);
    EXPECT_EQ(countWord(pages, QStringLiteral("35000")), 1);
}

TEST_F(JournalReportPdf, CancelStopsTheLayout)
{
    zvtest::TempDatabase::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                              "i < 300) INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, WCARGO) "
                                              "SELECT 5000 + i, '2026-05-01', '1' FROM n"));
    const QString file = dir.filePath(QStringLiteral("cancel.pdf"));
    const ReportOutcome out = JournalReport::writePdf(file, std::nullopt, nullptr, [](qint64) { return false; });
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.rows, 100);
}

TEST_F(JournalReportPdf, UnwritableFileIsReported)
{
    QString error;
    JournalReport::writePdf(dir.filePath(QStringLiteral("no/such/dir/r.pdf")), std::nullopt, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("не может быть записан"))) << error.toStdString();
}

} // namespace

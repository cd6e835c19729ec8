// zvtool report: the journal report of a period as PDF from the command line,
// and its refusals.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "reports/core/journalquery.h"
#include "reportstestdb.h"
#include "support/fixtures.h"
#include "support/globalstate.h"
#include "support/pdfwords.h"
#include "support/process.h"

using zvtest::runTool;
using zvtest::ToolRun;

namespace {

// Puts the "report" subcommand in front of the given arguments and runs the tool at the build's
// ZVTOOL_PATH, returning its exit code and its captured output and error text.
ToolRun zvtool(const QStringList &args)
{
    return runTool(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("report")} + args);
}

// Each test gets its own reports database and temporary directory, and TearDown closes the reports
// read-only connection so the next test does not start with it.
class ZvtoolReport : public zvtest::CleanStateTest {
protected:
    void TearDown() override { zv::reports::closeReadOnlyConnection(); }
    zvtest::ReportsDatabase db;
    QTemporaryDir dir;
};

TEST_F(ZvtoolReport, PeriodAsPdf)
{
    const QString pdf = dir.filePath(QStringLiteral("period.pdf"));
    // Dates are given as dd.MM.yyyy, and the period spans the turn of the year.
    const ToolRun r = zvtool({"--pdf", pdf, "--db", db.path(), "--from", "28.12.2025", "--to", "03.01.2026"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("событий 2,"))) << r.out.toStdString();
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("35000")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("20000")));
    // 19620 belongs to an event outside the period, so it must not be printed.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("19620")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("19500"))); // 9500 + 10000
}

// Weight texts "nan" and "inf" from foreign data are no weights: the total
// counts the numbers only, as the window's own sum does.
TEST_F(ZvtoolReport, NonFiniteWeightTextsNeverReachTheTotal)
{
    // Each row takes MAX(ID_RECORD) + 1 as its ID and is dated 30.12.2025, inside the period, so
    // the count rises from 2 to 6 while the net total stays 19500.
    for (const char *net : {"nan", "inf", "-inf", "NaN"})
        db.exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, "
                               "ID_TRANSP, WCARGO, RESFIELD_1, RESFIELD_2) SELECT COALESCE(MAX(ID_RECORD), 0) + 1, "
                               "'2025-12-30', '11:00:00', 126, 0, 1, '1000', '%1', 1 FROM EVENJRN")
                    .arg(QLatin1String(net)));
    const QString pdf = dir.filePath(QStringLiteral("period.pdf"));
    const ToolRun r = zvtool({"--pdf", pdf, "--db", db.path(), "--from", "28.12.2025", "--to", "03.01.2026"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString line = r.out.section(QStringLiteral(" -> "), 0, 0); // without the file's path
    EXPECT_TRUE(line.contains(QStringLiteral("событий 6,"))) << r.out.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("19500"))) << r.out.toStdString();
    // Case-insensitive, so the "NaN" and "-inf" spellings are caught as well.
    EXPECT_FALSE(line.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << r.out.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << r.out.toStdString();
}

// Argument errors (a missing --pdf, an impossible date, --from after --to) must exit with 2. A
// database that is not there or a PDF that cannot be written must exit with 1.
TEST_F(ZvtoolReport, Refusals)
{
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    struct Case {
        QStringList args;
        int code;
        const char *says;
    } cases[] = {
        {{"--db", db.path()}, 2, "не указан параметр --pdf"},
        {{"--pdf", pdf, "--db", db.path(), "--from", "31.02.2026"}, 2, "не является датой"},
        {{"--pdf", pdf, "--db", dir.filePath("none")}, 1, "не найден"},
        {{"--pdf", dir.filePath("no/dir/r.pdf"), "--db", db.path()}, 1, "не может быть записан"},
        {{"--pdf", pdf, "--db", db.path(), "--from", "03.01.2026", "--to", "28.12.2025"}, 2, "позже --to"},
    };
    for (const Case &c : cases) {
        const ToolRun r = zvtool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // Every case that names a writable PDF uses this path, so none of the refused runs may leave a
    // partial file behind.
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace

// The journal report read back from its PDF: the heading, the seven column
// headings on every page, every filtered event exactly once and the net
// total of the printed rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/clock.h"
#include "base/paths.h"
#include "reports/core/filterrepository.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "reports/core/reportstestdb.h"
#include "store/core/passesrepository.h"
#include "support/fixtures.h"
#include "support/globalstate.h"
#include "support/pdfwords.h"

using namespace zv::reports;

namespace {

class JournalReportPdf : public zvtest::CleanStateTest {
protected:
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
        return buildCondition({{"Дата события", IntervalOperation, "01.03.2026", "31.03.2026", ""}},
                              FilterRepository::loadVocabulary());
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
    const auto none =
        buildCondition({{"Дата события", "равно", "01.01.2000", "", ""}}, FilterRepository::loadVocabulary());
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
    // 7300 remains only as the tare of event 1 (19620 - 12320), not as a gross.
    EXPECT_EQ(countWord(pages, QStringLiteral("7300")), 1);
    EXPECT_TRUE(pages.last().contains(QStringLiteral("33520")));
}

// Read through the words' boxes: the heading names the period and the
// filter in words, the gross, tare and net of each event stand under their
// headings in kilograms, the total sums the net column, every page says
// "стр. N из M", and no word crosses the margins, another word or its cell
// (a long word is broken, not cut).
TEST_F(JournalReportPdf, HeadingColumnsAndPageNumbersByTheirPlaces)
{
    addMonth();
    // A cargo whose name is one long word, on one event of March.
    zvtest::TempDatabase::exec(
        QStringLiteral("UPDATE CARGO SET NAMECARGO = "
                       "'Щебеньгранитныйфракциипятьдвадцатьмытыйсортированный' WHERE ID_CARGO = 1"));
    const QString file = dir.filePath(QStringLiteral("boxes.pdf"));
    const ReportOutcome out = JournalReport::writePdf(file, march());
    const QList<zvtest::PdfPage> pages = zvtest::pdfPages(file);
    ASSERT_EQ(pages.size(), out.pages);
    ASSERT_GT(out.pages, 1);

    auto lineOf = [](const zvtest::PdfPage &page, const QString &first) {
        // The words on the line of the first word equal to `first`.
        QStringList line;
        for (const auto &w : page.words)
            if (w.text == first) {
                for (const auto &v : page.words)
                    if (std::abs(v.top - w.top) < 1.0 && v.left >= w.left)
                        line << v.text;
                break;
            }
        return line.join(QLatin1Char(' '));
    };
    EXPECT_EQ(lineOf(pages[0], QStringLiteral("Период:")), QStringLiteral("Период: с 01.03.2026 по 31.03.2026"));
    EXPECT_EQ(lineOf(pages[0], QStringLiteral("Отбор:")),
              QStringLiteral("Отбор: Дата события значение в интевале (от и до) \"01.03.2026\" и \"31.03.2026\""));

    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const zvtest::PdfPage &page = pages[p];
        EXPECT_EQ(lineOf(page, QStringLiteral("стр.")), QStringLiteral("стр. %1 из %2").arg(p + 1).arg(out.pages));
        // Column edges from the heading words' boxes: each value lies under
        // its heading.
        for (const auto &w : page.words) {
            EXPECT_GE(w.left, 5.0 - 0.1) << w.text.toStdString();
            EXPECT_LE(w.right, page.width - 5.0 + 0.1) << w.text.toStdString();
            EXPECT_GE(w.top, 10.0 - 0.1) << w.text.toStdString();
            EXPECT_LE(w.bottom, page.height - 10.0 + 0.1) << w.text.toStdString();
            for (const auto &v : page.words) {
                if (&v == &w)
                    continue;
                const bool overlap = w.left < v.right - 0.1 && v.left < w.right - 0.1 && w.top < v.bottom - 0.1
                                     && v.top < w.bottom - 0.1;
                EXPECT_FALSE(overlap) << w.text.toStdString() << " over " << v.text.toStdString();
            }
        }
    }
    // Event 1001: gross 20001, net 101, tare 19900, on one line in the order
    // of the headings, each under its heading.
    const zvtest::PdfPage &first = pages[0];
    auto find = [&](const QString &text, double nearTop = -1) -> const zvtest::PdfWord * {
        for (const auto &w : first.words)
            if (w.text == text && (nearTop < 0 || std::abs(w.top - nearTop) < 3.0))
                return &w;
        return nullptr;
    };
    const auto *gross = find(QStringLiteral("20001"));
    ASSERT_TRUE(gross);
    const auto *tare = find(QStringLiteral("19900"), gross->top);
    const auto *net = find(QStringLiteral("101"), gross->top);
    ASSERT_TRUE(tare && net);
    const auto *hGross = find(QStringLiteral("Брутто,"));
    const auto *hTare = find(QStringLiteral("Тара,"));
    const auto *hNet = find(QStringLiteral("Нетто,"));
    ASSERT_TRUE(hGross && hTare && hNet);
    EXPECT_LT(hGross->right, hTare->left);
    EXPECT_LT(hTare->right, hNet->left);
    EXPECT_LT(std::abs((gross->left + gross->right) - (hGross->left + hGross->right)) / 2, 6.0);
    EXPECT_LT(std::abs((tare->left + tare->right) - (hTare->left + hTare->right)) / 2, 6.0);
    EXPECT_LT(std::abs((net->left + net->right) - (hNet->left + hNet->right)) / 2, 6.0);
    // The date and the time of the event.
    EXPECT_TRUE(find(QStringLiteral("12:00:00"), gross->top));
    // The long cargo name is printed whole, broken over lines of its cell.
    QString cargo;
    for (const auto &p : pages)
        for (const auto &w : p.words)
            if (w.text.startsWith(QStringLiteral("Щебень")) || w.text.contains(QStringLiteral("сортированный")))
                cargo += w.text;
    EXPECT_TRUE(cargo.contains(QStringLiteral("Щебень"))) << cargo.toStdString();
    // The total: the sum of the net column, in kilograms.
    const QStringList last = lineOf(pages.last(), QStringLiteral("Суммарный")).split(QLatin1Char(' '));
    EXPECT_EQ(last, QStringList({"Суммарный", "вес", "(нетто):", formatWeightSum(out.netTotal), "кг"}));
}

// Without a filter the heading says the whole journal is printed.
TEST_F(JournalReportPdf, WholeJournalNamedInTheHeading)
{
    const QString file = dir.filePath(QStringLiteral("whole.pdf"));
    JournalReport::writePdf(file, std::nullopt);
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file);
    ASSERT_FALSE(pages.isEmpty());
    const QString text = pages[0].join(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(QStringLiteral("Период: с 30.11.2025 по 01.02.2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Отбор: нет (весь журнал)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("стр. 1 из 1"))) << text.toStdString();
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
    const ReportOutcome out =
        JournalReport::writePdf(file, std::nullopt, nullptr, [](const ReportStep &) { return false; });
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.rows, 100);
}

// The progress goes through every stage of a report, in order, and a cancel
// at any of them leaves no file under the name.
TEST_F(JournalReportPdf, ProgressThroughEveryStageAndCancelAtAnyOfThem)
{
    zvtest::TempDatabase::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                              "i < 250) INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, WCARGO) "
                                              "SELECT 5000 + i, '2026-05-01', '1' FROM n"));
    QList<ReportStep> steps;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    const ReportOutcome done = JournalReport::writePdf(whole, std::nullopt, nullptr, [&](const ReportStep &s) {
        steps << s;
        return true;
    });
    ASSERT_FALSE(done.cancelled);
    ASSERT_GT(done.pages, 1);
    ASSERT_FALSE(steps.isEmpty());
    for (int i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i - 1].stage, steps[i].stage) << i;
    QList<qint64> drawn;
    for (const ReportStep &s : steps) {
        if (s.stage == ReportStep::LayingOut)
            EXPECT_EQ(s.total, done.rows);
        if (s.stage == ReportStep::Drawing) {
            EXPECT_EQ(s.total, done.pages);
            drawn << s.done;
        }
    }
    QList<qint64> everyPage;
    for (int page = 1; page <= done.pages; ++page)
        everyPage << page;
    EXPECT_EQ(drawn, everyPage);
    EXPECT_EQ(steps.last().stage, ReportStep::Finishing);

    for (const ReportStep::Stage stage :
         {ReportStep::Reading, ReportStep::LayingOut, ReportStep::Drawing, ReportStep::Finishing}) {
        SCOPED_TRACE(int(stage));
        const QString file = dir.filePath(QStringLiteral("cancel-%1.pdf").arg(int(stage)));
        const ReportOutcome out =
            JournalReport::writePdf(file, std::nullopt, nullptr, [&](const ReportStep &s) { return s.stage != stage; });
        EXPECT_TRUE(out.cancelled);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("cancel-*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(JournalReportPdf, UnwritableFileIsReported)
{
    QString error;
    JournalReport::writePdf(dir.filePath(QStringLiteral("no/such/dir/r.pdf")), std::nullopt, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("не может быть записан"))) << error.toStdString();
}

} // namespace

namespace {

// The summary counts the crossings of the platform without a weighing in
// the report's period: one unrecorded, one whose event was deleted; one
// recorded and one outside the period are not counted.
TEST_F(JournalReportPdf, CountsThePassesWithoutAWeighingOfItsPeriod)
{
    const QSqlDatabase conn = zv::store::Database::connection();
    const auto pass = [&](QDate day, int event) {
        const QDateTime begin(day, QTime(11, 0));
        const int id = zv::store::PassesRepository::begin(conn, begin, QStringLiteral("9000"));
        zv::store::PassesRepository::end(conn, id, begin, begin.addSecs(5), QStringLiteral("9000"),
                                         QStringLiteral("fall"));
        if (event)
            zv::store::PassesRepository::linkToEvent(conn, event, begin, begin);
    };
    pass(QDate(2025, 12, 5), 0);
    pass(QDate(2025, 12, 6), 1);
    pass(QDate(2026, 1, 20), 999);
    pass(QDate(2026, 3, 1), 0); // after the last event of the journal
    const QString file = dir.filePath(QStringLiteral("passes.pdf"));
    JournalReport::writePdf(file, std::nullopt);
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file);
    ASSERT_FALSE(pages.isEmpty());
    const QString text = pages.last().join(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(JournalReport::passesLabel() + QStringLiteral(" 2"))) << text.toStdString();
}

} // namespace

namespace {

// The words of a page as one text, and the top of the first word equal to `w`
// (-1 when it is not on the page).
QString pageText(const zvtest::PdfPage &page)
{
    QStringList words;
    for (const auto &w : page.words)
        words << w.text;
    return words.join(QLatin1Char(' '));
}

double topOf(const zvtest::PdfPage &page, const QString &word)
{
    for (const auto &w : page.words)
        if (w.text == word)
            return w.top;
    return -1;
}

// The heading names the site from [Set Site] Name= and the time of printing,
// between the title and the period; the summary ends with the signature
// line, under the total. Without a name the site's place is a line to fill
// in by hand.
TEST_F(JournalReportPdf, TheSiteThePrintingTimeAndTheSignatureLine)
{
    QTemporaryDir program;
    zv::Paths::setProgramDir(program.path());
    zv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)));
    addMonth();
    const struct {
        const char *ini;
        QString site;
    } cases[] = {
        {"[Set Site]\r\nName=Карьер   Северный\r\n", QStringLiteral("Объект: Карьер Северный")},
        {"[Set Mode]\r\n", QStringLiteral("Объект: ______________________________")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        QFile ini(program.filePath(QStringLiteral("belvor.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.ini);
        ini.close();
        const QString file = dir.filePath(QStringLiteral("site.pdf"));
        JournalReport::writePdf(file, march());
        const QList<zvtest::PdfPage> pages = zvtest::pdfPages(file);
        ASSERT_GE(pages.size(), 2);
        const zvtest::PdfPage &first = pages.first();
        const QString text = pageText(first);
        EXPECT_TRUE(text.contains(c.site + QStringLiteral(" Дата печати: 14.12.2026 09:05"))) << text.toStdString();
        const double title = topOf(first, QStringLiteral("Отчет")), site = topOf(first, QStringLiteral("Объект:")),
                     period = topOf(first, QStringLiteral("Период:"));
        EXPECT_LT(title, site);
        EXPECT_LT(site, period);
        // Only on the first page; the signature line only on the last, under the total.
        for (const zvtest::PdfPage &p : pages.mid(1))
            EXPECT_EQ(topOf(p, QStringLiteral("Объект:")), -1);
        const zvtest::PdfPage &last = pages.last();
        EXPECT_TRUE(pageText(last).contains(JournalReport::signatureLine())) << pageText(last).toStdString();
        EXPECT_GT(topOf(last, QStringLiteral("Ответственный")), topOf(last, QStringLiteral("Суммарный")));
        EXPECT_EQ(topOf(first, QStringLiteral("Ответственный")), -1);
    }
    zv::Paths::setProgramDir(QString());
}

// The crossings without a weighing follow the report's filter: a filter on
// the date counts those of its dates (not those of the events' period, nor
// those outside it); a filter on anything a crossing does not have counts
// none and says why.
TEST_F(JournalReportPdf, TheCrossingsWithoutAWeighingFollowTheFilter)
{
    addMonth();
    const QSqlDatabase conn = zv::store::Database::connection();
    const auto pass = [&](QDate day, int event) {
        const QDateTime begin(day, QTime(11, 0));
        const int id = zv::store::PassesRepository::begin(conn, begin, QStringLiteral("9000"));
        zv::store::PassesRepository::end(conn, id, begin, begin.addSecs(5), QStringLiteral("9000"),
                                         QStringLiteral("fall"));
        if (event)
            zv::store::PassesRepository::linkToEvent(conn, event, begin, begin);
    };
    pass(QDate(2026, 2, 28), 0);    // before the filter's dates
    pass(QDate(2026, 3, 1), 0);     // the filter's first day
    pass(QDate(2026, 3, 15), 1001); // recorded: not counted
    pass(QDate(2026, 3, 31), 0);    // the filter's last day, after the last event of March
    pass(QDate(2026, 4, 1), 0);     // after
    const auto summary = [&](const std::optional<Condition> &condition) {
        const QString file = dir.filePath(QStringLiteral("passes-filter.pdf"));
        JournalReport::writePdf(file, condition);
        return pageText(zvtest::pdfPages(file).value(-1 + int(zvtest::pdfPages(file).size())));
    };
    QString text = summary(march());
    EXPECT_TRUE(text.contains(JournalReport::passesLabel() + QStringLiteral(" 2 "))) << text.toStdString();

    const auto vehicle = buildCondition({{"Дата события", IntervalOperation, "01.03.2026", "31.03.2026", "AND"},
                                         {"Гос. номер ТС", "равно", "А123ВС71", "", ""}},
                                        FilterRepository::loadVocabulary());
    text = summary(vehicle);
    EXPECT_TRUE(text.contains(JournalReport::passesLabel() + QStringLiteral(" не считаются"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("лишь дата и время"))) << text.toStdString();
}

} // namespace

// The journal of a period as a workbook, read back from its XML parts.
#include <QDir>
#include <QFile>

#include "exchange/core/exchangeerror.h"
#include "exchange/core/journalworkbook.h"
#include "exchangefixture.h"
#include "xlsxreader.h"

using namespace zv::exchange;

namespace {

class JournalWorkbookTest : public zvtest::ExchangeFixture {
protected:
    QString out(const QString &name = QStringLiteral("journal.xlsx")) const { return exchangeDir + '/' + name; }
    QStringList leftovers() const
    {
        return QDir(exchangeDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Excel's serial day number of a date (1900 date system).
double serial(const QDate &d) { return QDate(1899, 12, 30).daysTo(d); }

TEST_F(JournalWorkbookTest, TheSheetHasItsLayoutAndOneTypedRowPerNetWeight)
{
    const QDate d1(2026, 3, 5), d2(2026, 3, 6);
    addEvent(1, d1, QStringLiteral("9:05:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    addEvent(2, d1, QStringLiteral("09:30:10"), 1, 1, 0, QStringLiteral("7300"), QString()); // no net weight
    addEvent(3, d2, QStringLiteral("14:00:00"), 2, 2, 1, QStringLiteral("25000"), QStringLiteral("17000"));
    addEvent(4, d2.addDays(1), QStringLiteral("08:00:00"), 2, 2, 1, QStringLiteral("1"),
             QStringLiteral("1")); // outside

    // The second row's weight was typed in keyboard entry, the first read.
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE EVENJRN SET AT_OP_AUTO = 1 WHERE ID_RECORD = 1"));
    zvtest::TempDatabase::exec(QStringLiteral("UPDATE EVENJRN SET AT_OP_AUTO = 4 WHERE ID_RECORD = 3"));

    const WorkbookResult r = exportJournalWorkbook(out(), d1, d2, 0);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(leftovers(), QStringList{"journal.xlsx"});

    const zvtest::XlsxSheet s = zvtest::readXlsx(out());
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.name, QStringLiteral("Отчет"));
    // Widths as Excel stores them: the characters plus the cell padding.
    const double widths[] = {15, 10, 15, 15, 15, 30, 15, 15, 15, 15};
    for (int c = 1; c <= 10; ++c)
        EXPECT_NEAR(s.widths.value(c), widths[c - 1] + 0.71, 0.01) << "column " << c;

    // Row 1: empty, bold, blue, 14 points. Row 2: the bold headings.
    ASSERT_TRUE(s.rowStyles.contains(1));
    const zvtest::XlsxStyle &row1 = s.styles.value(s.rowStyles[1]);
    EXPECT_TRUE(row1.font.bold);
    EXPECT_EQ(row1.font.size, 14);
    EXPECT_EQ(row1.font.color, QStringLiteral("FF0000FF"));
    EXPECT_FALSE(s.rows.contains(1));
    ASSERT_TRUE(s.rowStyles.contains(2));
    EXPECT_TRUE(s.styles.value(s.rowStyles[2]).font.bold);
    const QStringList headings{
        "Дата",       "Время",     "Гос. номер ТС", "Гос. номер прицепа", "Код груза", "Наименование груза",
        "Вес брутто", "Вес нетто", "Водитель",      "Фиксация веса"};
    for (int c = 1; c <= 10; ++c) {
        EXPECT_EQ(s.text(2, c), headings[c - 1]);
        EXPECT_TRUE(s.styleOf(2, c).font.bold) << c;
    }

    // Rows 3 and 4 without a gap: dates, times and weights as values.
    EXPECT_EQ(s.rows.keys(), (QList<int>{2, 3, 4}));
    const zvtest::XlsxCell *date = s.cell(3, 1);
    ASSERT_TRUE(date);
    EXPECT_TRUE(date->isNumber());
    EXPECT_EQ(date->value.toDouble(), serial(d1));
    EXPECT_EQ(s.styleOf(3, 1).numFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_TRUE(s.cell(3, 2)->isNumber());
    EXPECT_NEAR(s.cell(3, 2)->value.toDouble(), (9 * 3600 + 5 * 60) / 86400.0, 1e-9);
    EXPECT_EQ(s.styleOf(3, 2).numFormat, QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(s.text(3, 3), QStringLiteral("А123ВС71"));
    EXPECT_FALSE(s.cell(3, 3)->isNumber());
    EXPECT_EQ(s.text(3, 4), QStringLiteral("АК456771"));
    EXPECT_EQ(s.text(3, 5), QStringLiteral("00-00000102")); // a code stays text
    EXPECT_FALSE(s.cell(3, 5)->isNumber());
    EXPECT_EQ(s.text(3, 6), QStringLiteral("Песок строительный"));
    EXPECT_TRUE(s.cell(3, 7)->isNumber());
    EXPECT_EQ(s.cell(3, 7)->value.toDouble(), 19620);
    EXPECT_EQ(s.styleOf(3, 7).numFormat, QStringLiteral("0"));
    EXPECT_EQ(s.cell(3, 8)->value.toDouble(), 12320);
    EXPECT_EQ(s.text(3, 9), QStringLiteral("Иванов Иван Иванович"));
    // The weighing without a trailer leaves column 4 empty.
    EXPECT_EQ(s.cell(4, 1)->value.toDouble(), serial(d2));
    EXPECT_EQ(s.cell(4, 4), nullptr);
    EXPECT_EQ(s.text(4, 6), QStringLiteral("Щебень гранитный фр. 5-20"));
    EXPECT_EQ(s.text(4, 9), QStringLiteral("Петров Пётр "));
    // Only the typed weight is marked.
    EXPECT_EQ(s.cell(3, 10), nullptr);
    EXPECT_EQ(s.text(4, 10), QStringLiteral("введён вручную"));
}

TEST_F(JournalWorkbookTest, WeightsKeepTheDecimalPlacesOfTheSettingAndOddTextsStayText)
{
    const QDate d(2026, 3, 5);
    addEvent(1, d, QStringLiteral("10:00:00"), 1, 1, 2, QStringLiteral("19.62"), QStringLiteral("12.30"));
    addEvent(2, d, QStringLiteral("25:00"), 1, 1, 2, QStringLiteral("1 9"), QStringLiteral("0"));
    exportJournalWorkbook(out(), d, d, 2);
    const zvtest::XlsxSheet s = zvtest::readXlsx(out());
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.cell(3, 7)->value.toDouble(), 19.62);
    EXPECT_EQ(s.styleOf(3, 8).numFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.cell(3, 8)->value.toDouble(), 12.3);
    // Not a time, not a number: written as they stand rather than lost.
    EXPECT_EQ(s.text(4, 2), QStringLiteral("25:00"));
    EXPECT_FALSE(s.cell(4, 2)->isNumber());
    EXPECT_EQ(s.text(4, 7), QStringLiteral("1 9"));
    EXPECT_EQ(s.cell(4, 8)->value.toDouble(), 0); // a superseded weighing's "0" is a net weight
}

TEST_F(JournalWorkbookTest, AnEmptyPeriodGivesTheHeadingsOnlyAndAReversedOneIsRefused)
{
    const QDate d(2026, 3, 5);
    addEvent(1, d, QStringLiteral("10:00:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    EXPECT_EQ(exportJournalWorkbook(out(), d.addDays(1), d.addDays(3), 0).written, 0);
    const zvtest::XlsxSheet s = zvtest::readXlsx(out());
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.rows.keys(), QList<int>{2});
    EXPECT_TRUE(s.rowStyles.contains(1));

    try {
        exportJournalWorkbook(out(QStringLiteral("reversed.xlsx")), d, d.addDays(-1), 0);
        ADD_FAILURE() << "a reversed period was written";
    } catch (const ExchangeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Начало периода (05.03.2026) позже его окончания (04.03.2026)"));
    }
    EXPECT_THROW(exportJournalWorkbook(exchangeDir + QStringLiteral("/no/such/dir.xlsx"), d, d, 0), ExchangeError);
    EXPECT_EQ(leftovers(), QStringList{"journal.xlsx"});
}

TEST_F(JournalWorkbookTest, AStoppedTransferLeavesTheOldFileAndNoOther)
{
    const QDate d(2026, 3, 5);
    zv::store::Database::beginTransaction();
    for (int i = 1; i <= 2000; ++i)
        addEvent(i, d, QStringLiteral("10:00:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    zv::store::Database::commit();
    QFile old(out());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the workbook of last month");
    old.close();
    qint64 lastTotal = 0;
    const WorkbookResult r = exportJournalWorkbook(out(), d, d, 0, [&](qint64 done, qint64 total) {
        lastTotal = total;
        return done < 1000;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(lastTotal, 2000);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the workbook of last month"));
    old.close();
    EXPECT_EQ(leftovers(), QStringList{"journal.xlsx"});

    // Carried through, it replaces the old file.
    EXPECT_EQ(exportJournalWorkbook(out(), d, d, 0, [](qint64, qint64) { return true; }).written, 2000);
    EXPECT_EQ(zvtest::readXlsx(out()).rows.size(), 2001);
}

// Foreign data: "inf" and "nan" weight texts stay texts (a number cell of
// them is refused by spreadsheet readers); a text longer than a cell holds
// refuses the export naming its row and column, leaving nothing behind.
// The workbook follows the process's umask like every other file.
TEST_F(JournalWorkbookTest, ForeignValuesStayReadableAndATooLongTextNamesItsRow)
{
    const QDate d(2026, 3, 5);
    addEvent(1, d, QStringLiteral("10:00:00"), 1, 1, 2, QStringLiteral("inf"), QStringLiteral("nan"));
    addEvent(2, d, QStringLiteral("10:05:00"), 1, 1, 2, QStringLiteral("-INF"), QStringLiteral("12320"));
    exportJournalWorkbook(out(), d, d, 0);
    const zvtest::XlsxSheet s = zvtest::readXlsx(out());
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_FALSE(s.cell(3, 7)->isNumber());
    EXPECT_EQ(s.text(3, 7), QStringLiteral("inf"));
    EXPECT_FALSE(s.cell(3, 8)->isNumber());
    EXPECT_EQ(s.text(3, 8), QStringLiteral("nan"));
    EXPECT_EQ(s.text(4, 7), QStringLiteral("-INF"));
    EXPECT_EQ(s.cell(4, 8)->value.toDouble(), 12320);
    EXPECT_EQ(QFileInfo(out()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::ReadGroup | QFileDevice::ReadOther);

    zvtest::TempDatabase::exec(
        QStringLiteral("UPDATE CARGO SET NAMECARGO = '%1' WHERE ID_CARGO = 2").arg(QString(40000, QLatin1Char('x'))));
    try {
        exportJournalWorkbook(out(QStringLiteral("long.xlsx")), d, d, 0);
        ADD_FAILURE() << "a text longer than a cell was written";
    } catch (const ExchangeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Строка 3 книги, столбец \"Наименование груза\"")))
            << e.message().toStdString();
    }
    EXPECT_EQ(leftovers(), QStringList{"journal.xlsx"});
}

TEST(JournalWorkbookName, IsMadeOfThePeriod)
{
    EXPECT_EQ(defaultWorkbookName(QDate(2026, 3, 1), QDate(2026, 3, 31)),
              QStringLiteral("Журнал 01.03.2026-31.03.2026.xlsx"));
    EXPECT_EQ(defaultWorkbookName(QDate(2026, 3, 5), QDate(2026, 3, 5)), QStringLiteral("Журнал 05.03.2026.xlsx"));
}

} // namespace

namespace {

// The export tells which events it left out and why: each named by date,
// time and vehicle, up to MaxNamedLeftOut of them, the rest counted; a
// period without such events says only how many were written.
TEST_F(JournalWorkbookTest, TheSummaryNamesTheEventsLeftOutAndWhy)
{
    const QDate d(2026, 3, 5);
    addEvent(1, d, QStringLiteral("09:05:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    addEvent(2, d, QStringLiteral("09:30:10"), 2, 1, 0, QStringLiteral("8000"), QString());
    WorkbookResult r = exportJournalWorkbook(out(), d, d, 0);
    ASSERT_EQ(r.leftOut.size(), 1);
    EXPECT_TRUE(r.leftOut[0].startsWith(QStringLiteral("05.03.2026 09:30:10"))) << r.leftOut[0].toStdString();
    EXPECT_TRUE(r.leftOut[0].endsWith(QStringLiteral("В777ОР71"))) << r.leftOut[0].toStdString();
    const QString one = workbookSummary(r);
    EXPECT_TRUE(one.startsWith(QStringLiteral("Выгружено 1 из 2 событий: ") + r.leftOut[0]
                               + QStringLiteral(" не выгружены, потому что")))
        << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("нет веса нетто"))) << one.toStdString();

    // Many left out: the first ones named, the others counted.
    for (int i = 0; i < MaxNamedLeftOut + 3; ++i)
        addEvent(10 + i, d, QStringLiteral("10:%1:00").arg(i, 2, 10, QLatin1Char('0')), 1, 1, 0, QStringLiteral("7300"),
                 QString());
    r = exportJournalWorkbook(out(), d, d, 0);
    EXPECT_EQ(r.skipped, MaxNamedLeftOut + 4);
    EXPECT_EQ(r.leftOut.size(), MaxNamedLeftOut);
    const QString many = workbookSummary(r);
    EXPECT_TRUE(many.startsWith(QStringLiteral("Выгружено 1 из %1 событий: ").arg(MaxNamedLeftOut + 5)))
        << many.toStdString();
    EXPECT_TRUE(many.contains(QStringLiteral(" и еще 4 не выгружены"))) << many.toStdString();

    // Nothing left out: no reason to give.
    zvtest::TempDatabase::exec(QStringLiteral("DELETE FROM EVENJRN WHERE RESFIELD_1 = ''"));
    r = exportJournalWorkbook(out(), d, d, 0);
    EXPECT_EQ(workbookSummary(r), QStringLiteral("Выгружено 1 из 1 событий."));
}

} // namespace

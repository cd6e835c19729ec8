// The accounting export file of a weighing: names with the day's running
// number, the exact bytes of the line, and an export that fails leaving
// neither a file nor a gap in the numbers.
#include <QDir>
#include <QFile>

#include <unistd.h>

#include "base/clock.h"
#include "base/cp1251.h"
#include "exchange/core/accountingexport.h"
#include "exchange/core/exchangeerror.h"
#include "exchangefixture.h"

using namespace zv::exchange;
using zvtest::TempDatabase;

namespace {

class AccountingExportTest : public zvtest::ExchangeFixture {
protected:
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList files() const
    {
        return QDir(exchangeDir).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static QString counter(const QDate &day)
    {
        return TempDatabase::scalar(
            QStringLiteral("SELECT NUMBER_W FROM NUMBERW WHERE DATE_W = '%1'").arg(day.toString(Qt::ISODate)));
    }
};

TEST_F(AccountingExportTest, TheDaysFilesAreNumberedAndTheNextDayStartsAgain)
{
    const QDate day(2026, 3, 5);
    addEvent(10, day, QStringLiteral("23:50:04"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    zv::Clock::setFixed(QDateTime(day, QTime(23, 55)));
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << exportWeighing(10, exchangeDir).fileName;
    EXPECT_EQ(names, (QStringList{"05.03.2026_1.xls", "05.03.2026_2.xls", "05.03.2026_3.xls"}));
    // The same weighing twice: identical contents under consecutive numbers.
    EXPECT_EQ(contents(QDir(exchangeDir).filePath(names[0])), contents(QDir(exchangeDir).filePath(names[1])));
    EXPECT_EQ(counter(day), QStringLiteral("3"));

    // After midnight: the name carries the new date, the line the weighing's own.
    zv::Clock::advanceSeconds(10 * 60);
    const ExportedFile next = exportWeighing(10, exchangeDir);
    EXPECT_EQ(next.fileName, QStringLiteral("06.03.2026_1.xls"));
    EXPECT_EQ(next.path, QDir(exchangeDir).filePath(QStringLiteral("06.03.2026_1.xls")));
    EXPECT_TRUE(contents(next.path).startsWith("05.03.2026\t23:50:04\t"));
    EXPECT_EQ(counter(day), QStringLiteral("3"));
    EXPECT_EQ(counter(day.addDays(1)), QStringLiteral("1"));
    EXPECT_EQ(exportedMessage(next, exchangeDir),
              QStringLiteral("Файл - 06.03.2026_1.xls записан в каталог ") + exchangeDir);
}

TEST_F(AccountingExportTest, TheLineHasNineFieldsInWindows1251EndingInCrLf)
{
    const struct {
        const char *what;
        ExportRow row;
        QString expected;
    } cases[] = {
        {"with a trailer",
         {QDate(2026, 3, 5), "9:05:00", "А123ВС71", "АК456771", "00-00000102", "Песок строительный", "19620", "12320",
          "Иванов Иван Иванович"},
         "05.03.2026\t9:05:00\tА123ВС71\tАК456771\t00-00000102\tПесок строительный\t19620\t12320\tИванов Иван "
         "Иванович"},
        {"without a trailer: two TABs follow each other",
         {QDate(2026, 3, 5), "09:05:00", "В777ОР71", "", "00-1", "Щебень", "19.62", "12.32", "Петров Пётр "},
         "05.03.2026\t09:05:00\tВ777ОР71\t\t00-1\tЩебень\t19.62\t12.32\tПетров Пётр "},
        {"TAB, CR and LF inside values become blanks",
         {QDate(2026, 3, 5), "09:05:00", "A\t1", "", "00\r\n1", "Песок\nмытый", "1", "2", "Иванов\tИ."},
         "05.03.2026\t09:05:00\tA 1\t\t00  1\tПесок мытый\t1\t2\tИванов И."},
        {"empty last field",
         {QDate(2026, 3, 5), "09:05:00", "А1", "", "", "", "1", "2", ""},
         "05.03.2026\t09:05:00\tА1\t\t\t\t1\t2\t"},
    };
    for (const auto &c : cases) {
        const QByteArray line = exportLine(c.row);
        EXPECT_EQ(line, zv::toCp1251(c.expected) + "\r\n") << c.what;
        EXPECT_EQ(line.count('\t'), 8) << c.what;
        EXPECT_EQ(line.count('\n'), 1) << c.what;
        EXPECT_EQ(line.count('\r'), 1) << c.what;
    }
    // Cyrillic as single Windows-1251 bytes: "А" is 0xC0, "я" 0xFF.
    EXPECT_TRUE(exportLine({QDate(2026, 1, 2), "", "Ая", "", "", "", "", "", ""}).contains(QByteArray("\t\xC0\xFF\t")));
}

TEST_F(AccountingExportTest, TheFileHoldsTheJournalRowWithItsNames)
{
    const QDate day(2026, 3, 5);
    zv::Clock::setFixed(QDateTime(day, QTime(12, 0)));
    // The driver's name is the parts that are there, one blank between them.
    const struct {
        int driver;
        const char *name;
    } drivers[] = {{2, "Петров Пётр"}, {1, "Иванов Иван Иванович"}, {0, ""}};
    int id = 11;
    for (const auto &d : drivers) {
        addEvent(id, day, QStringLiteral("10:00:00"), 2, d.driver, 1, QStringLiteral("25000"), QStringLiteral("17000"));
        const ExportedFile f = exportWeighing(id++, exchangeDir);
        EXPECT_EQ(
            contents(f.path),
            zv::toCp1251(QStringLiteral("05.03.2026\t10:00:00\tВ777ОР71\t\t00-00000101\tЩебень гранитный фр. 5-20\t"
                                        "25000\t17000\t")
                         + QString::fromUtf8(d.name))
                + "\r\n")
            << d.name;
    }
}

TEST_F(AccountingExportTest, AFailedExportLeavesNoFileAndNoCounterStep)
{
    const QDate day(2026, 3, 5);
    addEvent(10, day, QStringLiteral("10:00:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    addEvent(12, day, QStringLiteral("10:30:00"), 1, 1, 0, QStringLiteral("7300"), QString());
    zv::Clock::setFixed(QDateTime(day, QTime(12, 0)));

    // The folder cannot be written into (a file where the folder should be
    // is refused by the folder check; a folder without the right to write
    // needs an unprivileged user): nothing is left, no number taken.
    const QString notWritable = exchangeDir + QStringLiteral("/ro");
    ASSERT_TRUE(QDir().mkpath(notWritable));
    QFile::setPermissions(notWritable, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) {
        try {
            exportWeighing(10, notWritable);
            ADD_FAILURE() << "export into a folder without the right to write succeeded";
        } catch (const ExchangeError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("не записан в каталог"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("нет прав на запись"))) << e.message().toStdString();
        }
        EXPECT_EQ(counter(day), QString());
        EXPECT_TRUE(QDir(notWritable).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    QFile::setPermissions(notWritable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir(notWritable).removeRecursively());

    // No net weight, no folder, an empty setting: a message, no number taken.
    const struct {
        int event;
        QString folder;
        QString says;
    } refused[] = {
        {12, exchangeDir, NoNetWeightMessage},
        {0, exchangeDir, NoNetWeightMessage},
        {999, exchangeDir, QStringLiteral("В журнале нет события с номером 999")},
        {10, QString(), QStringLiteral("\"Path1C\" раздела \"Set 1C\"")},
        {10, exchangeDir + QStringLiteral("/missing"), QStringLiteral("\"Path1C\" раздела \"Set 1C\"")},
    };
    for (const auto &r : refused) {
        try {
            exportWeighing(r.event, r.folder);
            ADD_FAILURE() << "exported event " << r.event << " into " << r.folder.toStdString();
        } catch (const ExchangeError &e) {
            EXPECT_TRUE(e.message().contains(r.says)) << e.message().toStdString();
        }
    }
    EXPECT_EQ(counter(day), QString());
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();

    // A file of the same name left from before (an unread export, a
    // counter behind the folder) is never replaced: the export takes the
    // next free number, and the counter follows it.
    QFile old(QDir(exchangeDir).filePath(QStringLiteral("05.03.2026_1.xls")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an unread export of another weighing");
    old.close();
    ASSERT_TRUE(QDir(exchangeDir).mkdir(QStringLiteral("05.03.2026_3.xls"))); // a name taken by a folder
    EXPECT_EQ(exportWeighing(10, exchangeDir).fileName, QStringLiteral("05.03.2026_4.xls"));
    EXPECT_EQ(contents(old.fileName()), QByteArray("an unread export of another weighing"));
    EXPECT_EQ(counter(day), QStringLiteral("4"));
    EXPECT_EQ(exportWeighing(10, exchangeDir).fileName, QStringLiteral("05.03.2026_5.xls"));
    EXPECT_EQ(files(), (QStringList{"05.03.2026_1.xls", "05.03.2026_3.xls", "05.03.2026_4.xls", "05.03.2026_5.xls"}));
}

} // namespace

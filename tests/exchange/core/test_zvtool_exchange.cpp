// The exchange commands of zvtool, run as processes on a test database.
#include <QFile>
#include <QProcess>

#include "base/cp1251.h"
#include "base/inifile.h"
#include "exchange/core/cargosync.h"
#include "exchangefixture.h"
#include "support/process.h"
#include "xlsxreader.h"

using zvtest::TempDatabase;

using zvtest::runTool;
using zvtest::ToolRun;

namespace {

// Each call starts the built zvtool binary as a separate process, so it opens the database on its
// own; SetUp closes the test's connection before any run.
ToolRun zvtool(const QStringList &args) { return runTool(QStringLiteral(ZVTOOL_PATH), args); }

class ZvtoolExchangeTest : public zvtest::ExchangeFixture {
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        // Two weighings on 05.03.2026. Event 1 has a net weight of 12320 and can be exported.
        // Event 2 has a gross weight of 7300 and no net weight, so the exports refuse it or leave
        // it out.
        addEvent(1, QDate(2026, 3, 5), QStringLiteral("09:05:00"), 1, 1, 2, QStringLiteral("19620"),
                 QStringLiteral("12320"));
        addEvent(2, QDate(2026, 3, 5), QStringLiteral("09:30:00"), 1, 1, 0, QStringLiteral("7300"), QString());
        // The tool opens the database itself.
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::close();
    }
    // Points each command at the fixture's database; a run built without these arguments does not
    // see the test data.
    QStringList dbArgs() const { return {QStringLiteral("--db"), db.path()}; }
};

TEST_F(ZvtoolExchangeTest, Export1CWritesTheFileOrSaysWhyNot)
{
    ToolRun r = zvtool(QStringList{"export-1c", "--event", "1", "--dir", exchangeDir} + dbArgs());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The name is built from the date of the run, not the event's date, and ends in _1, the first
    // number of that day.
    const QString name = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("_1.xls");
    EXPECT_EQ(r.out, QStringLiteral("Файл - ") + name + QStringLiteral(" записан в каталог ") + exchangeDir + '\n');
    QFile f(exchangeDir + '/' + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exported line begins with the event's own date and time, separated by a tab.
    EXPECT_TRUE(f.readAll().startsWith("05.03.2026\t09:05:00\t"));

    // Event 2 has no net weight, so the command fails with exit 1 and names the weight; leaving
    // out --event is a usage error, which exits with 2.
    r = zvtool(QStringList{"export-1c", "--event", "2", "--dir", exchangeDir} + dbArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Вес груза"))) << r.err.toStdString();
    EXPECT_EQ(zvtool(QStringList{"export-1c", "--dir", exchangeDir} + dbArgs()).code, 2);

    // A number that names no event is said as such, not as the window's hint.
    r = zvtool(QStringList{"export-1c", "--event", "999", "--dir", exchangeDir} + dbArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("нет события с номером 999"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Указатель"))) << r.err.toStdString();
}

TEST_F(ZvtoolExchangeTest, SyncCargoPrintsWhatChangesAndADryRunChangesNothing)
{
    QFile items(exchangeDir + QStringLiteral("/items.txt"));
    ASSERT_TRUE(items.open(QIODevice::WriteOnly));
    // Windows-1251 with CRLF line ends. The second name has a comma inside its quotes, which must
    // stay part of the name, and the third line has no quotes, so it is skipped.
    items.write(zv::toCp1251(QStringLiteral("\"00-00000101\",\"Щебень новый\"\r\n\"00-9\",\"Гравий, фр. 5-20\"\r\n"
                                            "мусор\r\n")));
    items.close();

    ToolRun r = zvtool(QStringList{"sync-cargo", items.fileName(), "--dry-run"} + dbArgs());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Прочитано строк: 3 (Windows-1251), позиций: 2\n"
                                    "пропущена строка 3: код и наименование не заключены в кавычки\n"
                                    "переименован 1 [00-00000101] \"Щебень гранитный фр. 5-20\" -> \"Щебень новый\"\n"
                                    "добавлен     3 [00-9] \"Гравий, фр. 5-20\"\n"
                                    "Было бы: переименовано 1, добавлено 1, без изменений 0, пропущено 1\n"));
    // The table still has its two rows, which shows that the dry run wrote nothing.
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM CARGO")), QStringLiteral("2"));

    r = zvtool(QStringList{"sync-cargo", items.fileName()} + dbArgs());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\nпереименовано 1, добавлено 1, без изменений 0, пропущено 1\n")))
        << r.out.toStdString();
    // After the real run, cargo 1 is renamed and cargo 3 is added under the code 00-9.
    EXPECT_EQ(TempDatabase::column(QStringLiteral("SELECT NAMECARGO FROM CARGO ORDER BY ID_CARGO")),
              (QStringList{"Щебень новый", "Песок строительный", "Гравий, фр. 5-20"}));
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM MEMCARGO")), QStringLiteral("2"));

    QFile utf16(exchangeDir + QStringLiteral("/utf16.txt"));
    ASSERT_TRUE(utf16.open(QIODevice::WriteOnly));
    // Eight bytes: a UTF-16LE byte order mark, then a quote, 1 and a quote as two-byte characters.
    // The tool refuses the file and names the encoding it expects.
    utf16.write("\xFF\xFE\"\0001\0\"\0", 8);
    utf16.close();
    r = zvtool(QStringList{"sync-cargo", utf16.fileName()} + dbArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Windows-1251"))) << r.err.toStdString();
}

TEST_F(ZvtoolExchangeTest, ExportXlsxWritesThePeriod)
{
    const QString out = exchangeDir + QStringLiteral("/j.xlsx");
    // --from is given as dd.MM.yyyy and --to in ISO form, and both are accepted.
    ToolRun r =
        zvtool(QStringList{"export-xlsx", "--from", "01.03.2026", "--to", "2026-03-31", "--out", out} + dbArgs());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral("Записано взвешиваний: 1 в ") + out + QStringLiteral(" (без веса нетто не вошло: 1)\n"));
    EXPECT_EQ(zvtest::readXlsx(out).text(3, 3), QStringLiteral("А123ВС71"));
    // The event left out is named on stderr, with the reason.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Выгружено 1 из 2 событий: 05.03.2026 09:30:00"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("не выгружены, потому что у них нет веса нетто"))) << r.err.toStdString();

    // A reversed period exits with 2 and names the problem; no .part file is left beside the
    // output.
    r = zvtool(QStringList{"export-xlsx", "--from", "31.03.2026", "--to", "01.03.2026", "--out", out} + dbArgs());
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("позже"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".part")));
    // 31.02.2026 is not a date; it is refused with exit 2 even without --db.
    EXPECT_EQ(zvtool(QStringList{"export-xlsx", "--from", "31.02.2026", "--to", "01.03.2026", "--out", out}).code, 2);
}

TEST_F(ZvtoolExchangeTest, Demo1CSetsTheFolderAndWritesASampleItemFile)
{
    const QString ini = exchangeDir + QStringLiteral("/belvor.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has only the Set Mode section, so demo-1c must add Path1C and keep ModeIndex.
    f.write("[Set Mode]\r\nModeIndex=0\r\n");
    f.close();
    ToolRun r = zvtool({"demo-1c", ini, exchangeDir + QStringLiteral("/demo")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    zv::IniFile settings(ini);
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.readString(QStringLiteral("Set 1C"), QStringLiteral("Path1C")),
              exchangeDir + QStringLiteral("/demo"));
    EXPECT_EQ(settings.readString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")), QStringLiteral("0"));
    // The sample file reads back as Windows-1251, with four items and no skipped lines.
    const auto items = zv::exchange::readNomenclatureFile(exchangeDir + QStringLiteral("/demo/Перенос.txt"));
    EXPECT_EQ(items.encoding, QStringLiteral("Windows-1251"));
    EXPECT_EQ(items.items.size(), 4);
    EXPECT_TRUE(items.skipped.isEmpty());
}

} // namespace

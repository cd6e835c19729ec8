// The cargo reference synchronisation: reading the accounting system's item
// lines, loading them into the scratch list and bringing CARGO into line.
#include <QFile>
#include <QRandomGenerator>

#include "base/cp1251.h"
#include "exchange/core/cargosync.h"
#include "exchange/core/exchangeerror.h"
#include "exchangefixture.h"

using namespace zv::exchange;
using zvtest::TempDatabase;

namespace {

class CargoSyncTest : public zvtest::ExchangeFixture {
protected:
    // Every call that keeps the default name writes over the same file, because WriteOnly
    // truncates it. The QFile closes as it leaves scope, so the whole content is on disk before
    // the caller reads the returned path.
    QString writeFile(const QByteArray &bytes, const QString &name = QStringLiteral("Перенос.txt"))
    {
        QFile f(exchangeDir + QLatin1Char('/') + name);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QStringList cargo()
    {
        // Each row comes out as "id|code|name", ordered by id, so whole tables compare as one
        // list.
        return TempDatabase::column(
            QStringLiteral("SELECT ID_CARGO || '|' || CODCARGO || '|' || NAMECARGO FROM CARGO ORDER BY ID_CARGO"));
    }
    static QStringList memCargo()
    {
        // Ordered by row id, so the list follows the order in which rows were stored, duplicates
        // included.
        return TempDatabase::column(QStringLiteral("SELECT F1 || '|' || F2 FROM MEMCARGO ORDER BY _rowid_"));
    }
};

TEST(CargoLine, ReadsTheQuotedFormAndRefusesEverythingElse)
{
    // One character past the code width, to reach CodeTooLong.
    const QString longCode(cargoCodeWidth() + 1, QLatin1Char('7'));
    // One character past the name width, built from a single repeated character, to reach
    // NameTooLong.
    const QString longName(cargoNameWidth() + 1, QChar(0x0416));
    // The table shows that a trailing CR or trailing blanks are dropped, while a leading blank
    // before the first quote is refused. Blanks inside the quotes are kept, quotes inside the name
    // stay as they are, and a comma inside the code makes the line unquoted.
    const struct {
        QString line;
        LineProblem problem;
        QString code, name;
    } cases[] = {
        {R"("00-00000101","Щебень")", LineProblem::None, "00-00000101", "Щебень"},
        {R"("7","Песок, мытый, фр. 0-5")", LineProblem::None, "7", "Песок, мытый, фр. 0-5"},
        {"\"7\",\"Песок\"\r", LineProblem::None, "7", "Песок"},
        {"\"7\",\"Песок\"   ", LineProblem::None, "7", "Песок"},
        {R"("7","Бетон "Прочный"")", LineProblem::None, "7", "Бетон \"Прочный\""},
        {R"(" 7 ","Песок")", LineProblem::None, " 7 ", "Песок"},
        {"", LineProblem::Blank, "", ""},
        {"   \t", LineProblem::Blank, "", ""},
        {"7,Песок", LineProblem::NotQuoted, "", ""},
        {R"( "7","Песок")", LineProblem::NotQuoted, "", ""},
        {R"("7",Песок)", LineProblem::NotQuoted, "", ""},
        {R"("7","Песок)", LineProblem::NotQuoted, "", ""},
        {R"("7,5","Песок")", LineProblem::NotQuoted, "", ""},
        {R"("7",")", LineProblem::NotQuoted, "", ""},
        {R"(",")", LineProblem::NotQuoted, "", ""},
        {R"("7")", LineProblem::NoComma, "", ""},
        {R"("Песок")", LineProblem::NoComma, "", ""},
        {R"("","Песок")", LineProblem::EmptyCode, "", ""},
        {R"("7","")", LineProblem::EmptyName, "", ""},
        {R"("7","  ")", LineProblem::EmptyName, "", ""},
        {"\"" + longCode + "\",\"Песок\"", LineProblem::CodeTooLong, "", ""},
        {"\"7\",\"" + longName + "\"", LineProblem::NameTooLong, "", ""},
    };
    // A refused line must also leave code and name empty, so callers cannot take half a line.
    for (const auto &c : cases) {
        const ParsedLine p = parse1CLine(c.line);
        EXPECT_EQ(p.problem, c.problem) << c.line.toStdString();
        EXPECT_EQ(p.code, c.code) << c.line.toStdString();
        EXPECT_EQ(p.name, c.name) << c.line.toStdString();
    }
}

// Eight lines give five items and three skips. The blank line is 3, the unquoted one 5 and the
// code-only one 6. Both 00-00000504 lines are kept as items.
TEST_F(CargoSyncTest, AWindows1251FileRenamesAddsAndSkipsWhatDoesNotFollowTheForm)
{
    const QString text = QStringLiteral("\"00-00000101\",\"Щебень гранитный фракции 5-20\"\r\n"  // renamed
                                        "\"00-00000102\",\"Песок строительный\"\r\n"             // unchanged
                                        "\r\n"                                                   // blank
                                        "\"00-00000501\",\"Керамзит, фракция 10-20, навал\"\r\n" // new, commas
                                        "00-00000502;Цемент\r\n"                                 // malformed
                                        "\"00-00000503\"\r\n"                                    // only a code
                                        "\"00-00000504\",\"Цемент М500\"\r\n"                    // new
                                        "\"00-00000504\",\"Цемент М500 Д0\"\r\n");               // same code again
    // The bytes are Windows-1251 and are reported as such. The final CRLF does not count as a
    // ninth line.
    const NomenclatureFile file = readNomenclatureFile(writeFile(zv::toCp1251(text)));
    EXPECT_EQ(file.encoding, QStringLiteral("Windows-1251"));
    EXPECT_EQ(file.lines, 8);
    ASSERT_EQ(file.items.size(), 5);
    ASSERT_EQ(file.skipped.size(), 3);
    // Skipped lines carry 1-based numbers, matching the lines of the text.
    EXPECT_EQ(file.skipped[0].lineNo, 3);
    EXPECT_EQ(file.skipped[1].lineNo, 5);
    EXPECT_EQ(file.skipped[2].lineNo, 6);
    EXPECT_EQ(importMessage(file),
              QStringLiteral("Из справочника \"Номенклатура\" перенесено 5 записей\nПропущено строк: 3\n"
                             "строка 3: пустая строка\n"
                             "строка 5: код и наименование не заключены в кавычки\n"
                             "строка 6: нет запятой между кодом и наименованием"));

    // The scratch list keeps file order and both items with the same code.
    fillMemCargo(file.items);
    EXPECT_EQ(memCargo(), (QStringList{"00-00000101|Щебень гранитный фракции 5-20", "00-00000102|Песок строительный",
                                       "00-00000501|Керамзит, фракция 10-20, навал", "00-00000504|Цемент М500",
                                       "00-00000504|Цемент М500 Д0"}));
    // A scratch row without both values (left by an older version) is never matched.
    TempDatabase::exec(QStringLiteral("INSERT INTO MEMCARGO (F1, F2) VALUES ('00-00000102', ''), ('', 'Без кода')"));

    // The two rows missing a code or a name are counted in `incomplete` and are not returned.
    int incomplete = 0;
    const auto items = readMemCargo(&incomplete);
    EXPECT_EQ(incomplete, 2);
    // Dry run: the same answer, nothing stored.
    const SyncResult planned = synchronise(items, false);
    // The dry run has left CARGO as it was.
    EXPECT_EQ(cargo(), (QStringList{"1|00-00000101|Щебень гранитный фр. 5-20", "2|00-00000102|Песок строительный"}));
    const SyncResult r = synchronise(items, true);
    // 00-00000504 twice: one new cargo with the name of its last item.
    EXPECT_EQ(r.renamed, 1);
    // 101 is renamed, 501 and 504 are added once each, and 102 with the other 504 item count as
    // unchanged: 1 + 2 + 2 gives the five items read.
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.unchanged, 2);
    EXPECT_EQ(planned.renamed, r.renamed);
    EXPECT_EQ(planned.added, r.added);
    EXPECT_EQ(cargo(), (QStringList{"1|00-00000101|Щебень гранитный фракции 5-20", "2|00-00000102|Песок строительный",
                                    "3|00-00000501|Керамзит, фракция 10-20, навал", "4|00-00000504|Цемент М500 Д0"}));
    // Changes come in item order. The added 504 gets id 4, after the new 501 took 3.
    ASSERT_EQ(r.changes.size(), 3);
    EXPECT_EQ(r.changes[0].kind, CargoChange::Rename);
    EXPECT_EQ(r.changes[0].oldName, QStringLiteral("Щебень гранитный фр. 5-20"));
    EXPECT_EQ(r.changes[2].kind, CargoChange::Add);
    EXPECT_EQ(r.changes[2].id, 4);
    EXPECT_EQ(r.changes[2].name, QStringLiteral("Цемент М500 Д0"));
    // The same file once more changes nothing, and says so.
    const SyncResult rerun = synchronise(items, true);
    // A second run over the same items finds all five unchanged, although the first 504 item's
    // name differs from the stored one.
    EXPECT_EQ(rerun.renamed, 0);
    EXPECT_EQ(rerun.added, 0);
    EXPECT_EQ(rerun.unchanged, 5);
    EXPECT_TRUE(rerun.changes.isEmpty());

    // Again: nothing changes; identifiers follow the largest one, not the count.
    TempDatabase::exec(QStringLiteral("INSERT INTO CARGO VALUES (40, 'Металлолом', '00-00000401')"));
    // After the row with id 40, CARGO has five rows but the new id is 41: the largest id plus one,
    // not the count plus one.
    const SyncResult again = synchronise({{0, "00-00000504", "Цемент М500 Д0"}, {0, "00-9", "Гравий"}}, true);
    EXPECT_EQ(again.unchanged, 1);
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT ID_CARGO FROM CARGO WHERE CODCARGO = '00-9'")), "41");
    // The message lists renamed, added, skipped and unchanged, in that order.
    EXPECT_EQ(syncMessage(again), QStringLiteral("Синхронизация справочника \"Виды грузов\" завершена.\n"
                                                 "Переименовано: 0\nДобавлено: 1\nПропущено: 0\nБез изменений: 1"));
}

TEST_F(CargoSyncTest, Utf8FilesAreReadAsUtf8AndOtherTextIsRefused)
{
    const QByteArray utf8 = QStringLiteral("\"00-1\",\"Щебень\"\n\"00-2\",\"Песок, мытый\"\n").toUtf8();
    // UTF-8 is recognised both with and without the byte order mark, and the mark never ends up in
    // the first code.
    for (const QByteArray &bytes : {utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
        const NomenclatureFile f = readNomenclatureFile(writeFile(bytes));
        EXPECT_EQ(f.encoding, QStringLiteral("UTF-8"));
        ASSERT_EQ(f.items.size(), 2);
        EXPECT_EQ(f.items[0].code, QStringLiteral("00-1")); // no byte order mark in the first code
        EXPECT_EQ(f.items[1].name, QStringLiteral("Песок, мытый"));
    }
    // Plain ASCII is the same in both.
    EXPECT_EQ(readNomenclatureFile(writeFile("\"1\",\"Sand\"")).items.size(), 1);

    // The string is 12 UTF-16 units, so 24 bytes follow the little-endian mark.
    const QByteArray utf16 =
        QByteArray("\xFF\xFE")
        + QByteArray(reinterpret_cast<const char *>(QStringLiteral("\"1\",\"Щебень\"").utf16()), 24);
    // A UTF-8 mark followed by Windows-1251 bytes is refused rather than read under either
    // encoding.
    const QByteArray brokenAfterBom =
        QByteArray("\xEF\xBB\xBF\"1\",\"") + zv::toCp1251(QStringLiteral("Щебень")) + "\"";
    // All three are refused with a message naming Windows-1251: the UTF-16 text, the broken text
    // after the mark, and ten bytes holding a NUL.
    for (const QByteArray &bytes : {utf16, brokenAfterBom, QByteArray("\"1\",\"a\0b\"", 10)}) {
        try {
            readNomenclatureFile(writeFile(bytes));
            ADD_FAILURE() << "read " << bytes.toHex().toStdString();
        } catch (const ExchangeError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Windows-1251"))) << e.message().toStdString();
        }
    }
    EXPECT_THROW(readNomenclatureFile(exchangeDir + QStringLiteral("/none.txt")), ExchangeError);
}

// Line ends of every kind, control characters, and files that are no item
// list at all.
TEST_F(CargoSyncTest, LineEndsOfEveryKindControlCharactersAndForeignData)
{
    const QString items[] = {QStringLiteral("\"00-1\",\"Щебень фракции 5-20\""),
                             QStringLiteral("\"00-2\",\"Гравий речной\""), QStringLiteral("\"00-3\",\"Песок\"")};
    // CRLF, LF and CR alone each split the three items into three lines, with no end after the
    // last one.
    for (const char *eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(eol).toHex().toStdString());
        const QString text = items[0] + QLatin1String(eol) + items[1] + QLatin1String(eol) + items[2];
        const NomenclatureFile f = readNomenclatureFile(writeFile(zv::toCp1251(text)));
        EXPECT_EQ(f.lines, 3);
        ASSERT_EQ(f.items.size(), 3);
        EXPECT_EQ(f.items[0].name, QStringLiteral("Щебень фракции 5-20"));
        EXPECT_EQ(f.items[1].name, QStringLiteral("Гравий речной"));
        EXPECT_TRUE(f.skipped.isEmpty());
    }
    // An ESC and other control characters become blanks, counted.
    const NomenclatureFile f = readNomenclatureFile(
        writeFile(zv::toCp1251(QStringLiteral("\"00-\x1b[2J\",\"Песок\x07\tмытый\"\r\n\"00-5\",\"Глина\"\r\n"))));
    ASSERT_EQ(f.items.size(), 2);
    // ESC, BEL and the TAB inside the name each become one blank, giving three replacements.
    EXPECT_EQ(f.items[0].code, QStringLiteral("00- [2J"));
    EXPECT_EQ(f.items[0].name, QStringLiteral("Песок  мытый"));
    EXPECT_EQ(f.controlsReplaced, 3);
    EXPECT_TRUE(importMessage(f).contains(QStringLiteral("Управляющих символов заменено пробелами: 3")));

    // Binary data without a NUL byte is no text of the accounting system.
    QByteArray binary;
    // A fixed seed gives the same data on each run.
    QRandomGenerator rng(28);
    while (binary.size() < 4096) {
        // Bytes run from 1 to 255 and are never zero, so this refusal cannot rest on a NUL byte.
        const char c = char(rng.bounded(1, 256));
        binary += c;
    }
    EXPECT_THROW(readNomenclatureFile(writeFile(binary)), ExchangeError);
    // Neither is a file beyond the stated size: refused without reading it all.
    const QString big = writeFile(QByteArray());
    {
        QFile out(big);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Resizing makes the file one byte past the limit without writing any content. The block
        // closes it before it is read.
        ASSERT_TRUE(out.resize(MaxNomenclatureBytes + 1));
    }
    try {
        readNomenclatureFile(big);
        ADD_FAILURE() << "read a file beyond the limit";
    } catch (const ExchangeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("больше 64 МБ"))) << e.message().toStdString();
    }
}

TEST_F(CargoSyncTest, AnEngineErrorLeavesCargoAsItWas)
{
    // Makes the engine refuse any insert into CARGO whose code is BAD.
    TempDatabase::refuse("REFUSE_BAD", "BEFORE INSERT ON CARGO", "refused by the engine", "NEW.CODCARGO = 'BAD'");
    const QStringList before = cargo();
    const QVector<NomenclatureItem> items{{1, "00-00000101", "Новое имя"}, {2, "00-7", "Новый"}, {3, "BAD", "Плохой"}};
    // The rename and the good add come before the refused insert. Even so, CARGO afterwards equals
    // its earlier state, so the whole run is undone together.
    EXPECT_THROW(synchronise(items, true), zv::store::DbError);
    EXPECT_EQ(cargo(), before);
    // The store goes on working afterwards.
    EXPECT_EQ(synchronise({items[0]}, true).renamed, 1);
}

// Random lines: nothing crashes, and whatever is taken is exactly the quoted
// form; nothing of a malformed line reaches the scratch list.
TEST_F(CargoSyncTest, RandomLinesNeverStoreAMalformedItem)
{
    // A fixed seed, and an alphabet heavy in quotes, commas, blanks, TAB, CR, LF and a no-break
    // space, aim most lines at the parser's edges.
    QRandomGenerator rng(20261212);
    const QString alphabet = QStringLiteral("\"\"\",,, \t\r\n0123-Аяz\\;'Ё\u00A0");
    QString text;
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        QString line;
        // Lines are 0 to 13 characters long, plus the opening quote on about half of them.
        const int len = rng.bounded(14);
        // Half the lines start as the accounting system writes them.
        if (rng.bounded(2))
            line = QStringLiteral("\"");
        for (int k = 0; k < len; ++k)
            line += alphabet[rng.bounded(int(alphabet.size()))];
        const ParsedLine p = parse1CLine(line);
        if (p.ok()) {
            ++taken;
            EXPECT_FALSE(p.code.contains(QLatin1Char(','))) << line.toStdString();
            EXPECT_FALSE(p.code.trimmed().isEmpty());
            EXPECT_FALSE(p.name.trimmed().isEmpty());
            QString bare = line;
            while (!bare.isEmpty() && (bare.endsWith(' ') || bare.endsWith('\t') || bare.endsWith('\r')))
                bare.chop(1);
            // An accepted line, stripped of its trailing blanks, TABs and CRs, must rebuild
            // exactly as the quoted code and name.
            EXPECT_EQ(bare, "\"" + p.code + "\",\"" + p.name + "\"") << line.toStdString();
        } else {
            EXPECT_TRUE(p.code.isEmpty() && p.name.isEmpty()) << line.toStdString();
        }
        text += line + QLatin1Char('\n');
    }
    // At least one line must have been accepted, or the checks above proved nothing.
    EXPECT_GT(taken, 0);
    // The lines can hold CR and LF themselves, so the text splits differently from the lines
    // generated. Later counts therefore rely on f.items, not on `taken`.
    const NomenclatureFile f = parseNomenclature(text);
    fillMemCargo(f.items);
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM MEMCARGO")).toInt(), f.items.size());
    // No stored row may have a blank or missing value, or a comma in the code.
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM MEMCARGO WHERE TRIM(F1) = '' OR TRIM(F2) = '' "
                                                  "OR F1 IS NULL OR F2 IS NULL OR F1 LIKE '%,%'")),
              QStringLiteral("0"));
    // Starting at -1 shows that readMemCargo sets the count itself.
    int incomplete = -1;
    const auto back = readMemCargo(&incomplete);
    EXPECT_EQ(incomplete, 0);
    const SyncResult r = synchronise(back, true);
    EXPECT_EQ(r.skipped, 0);
    // Every item falls into exactly one of added, renamed or unchanged.
    EXPECT_EQ(r.added + r.renamed + r.unchanged, back.size());
}

} // namespace

// The cargo document's data: the checks before saving as a table of cases,
// a full save and its reading back, saving over a document that is gone,
// and the look-ups of parties and document types by name.
#include <gtest/gtest.h>

#include "documents/core/documentrepository.h"
#include "support/fixtures.h"
#include "support/testdatabase.h"

using zv::documents::DocumentInput;
using zv::documents::DocumentRepository;
using zv::documents::Party;
using zvtest::TempDatabase;

namespace {

// Returns input that passes every check, with ids that match the rows SetUp inserts; each test
// changes one field and expects the rest to stay valid.
DocumentInput filled()
{
    DocumentInput in;
    in.date = QDate(2026, 3, 2);
    in.time = QStringLiteral("08:30:00");
    in.cargo = QStringLiteral("Песок");
    in.cargoCode = QStringLiteral("0042");
    in.net = QStringLiteral("12320");
    in.gross = QStringLiteral("19620");
    in.numberNak = QStringLiteral("000123");
    in.numberDov = QStringLiteral("Д-5");
    in.comment = QStringLiteral("первый рейс");
    in.edIzm = QStringLiteral("кг");
    in.upakov = QStringLiteral("навал");
    in.kolvo = QStringLiteral("3");
    in.kolvoMest = QStringLiteral("2");
    // A comma as the decimal separator is accepted, and it is stored as 450.5, as the round trip
    // shows.
    in.price = QStringLiteral("450,5");
    in.summa = QStringLiteral("5550.16");
    in.numSklad = QStringLiteral("17");
    in.grOtprId = 1;
    in.grPolId = 1;
    in.pokupId = 3;
    in.docTypeId = 2;
    return in;
}

class DocumentData : public zvtest::CleanStateTest {
protected:
    // Inserts one row into each look-up table and document 7 with only its key, date and time, so
    // each save updates an existing row rather than adding one.
    void SetUp() override
    {
        TempDatabase::exec(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (1, 'АО Карьер')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO GR_POL (ID_GR_POL, NAME_GR_PL) VALUES (1, 'СтройБетон')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO POKUP (ID_POKUP, NAME_POKUP) VALUES (3, 'Элеватор')"));
        TempDatabase::exec(QStringLiteral("INSERT INTO DOCTYPES (ID_DOCTYPE, NAMEDOC) VALUES (2, 'ТТН')"));
        TempDatabase::exec(QStringLiteral(
            "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC) VALUES (7, '2026-03-02', '08:30:00')"));
    }
    static QString row()
    {
        // Joins every stored column with '|' so that a single string compare covers the whole row.
        // PRICE and SUMMA are cast to REAL so that they read back as 450.5 and 5550.16.
        return TempDatabase::value(
                   QStringLiteral("SELECT NAME_PRODU || '|' || COD_PRODUC || '|' || WCARGO || '|' || DOC_FIELD1 "
                                  "|| '|' || NUMBER_NAK || '|' || NUMBER_DOV || '|' || COMMENT || '|' || EDIZM "
                                  "|| '|' || UPAKOV || '|' || KOLVO || '|' || KOLVO_MEST || '|' || CAST(PRICE AS REAL) || '|' "
                                  "|| CAST(SUMMA AS REAL) || '|' || NUM_SKLAD || '|' || ID_GR_OTPR || '|' || ID_GR_POL || '|' "
                                  "|| ID_POKUP || '|' || ID_DOCTYPE || '|' || DATE_DOC || '|' || TIME_DOC "
                                  "FROM DOCUMENT WHERE ID_DOCUMEN = 7"))
            .toString();
    }
    TempDatabase db;
    DocumentRepository repo{zv::store::TBVDMod1::instance()};
};

TEST_F(DocumentData, SaveChecks)
{
    struct Case {
        const char *what;
        // A pointer to the one member of DocumentInput that the case overwrites.
        QString DocumentInput::*field;
        const char *value;
        const char *blamed; // objectName of the field, "" when the save goes through
        const char *says;
    } cases[] = {
        {"no cargo", &DocumentInput::cargo, "", "CBCargo", "Поле \"Наименвание товара (груза)\" должно быть заполнено"},
        {"blank cargo", &DocumentInput::cargo, "   ", "CBCargo", "Наименвание товара"},
        {"no net weight", &DocumentInput::net, "", "EditWeight", "Поле \"Вес груза (нетто)\" должно быть заполнено"},
        {"no gross weight", &DocumentInput::gross, "", "EditWeightBr",
         "Поле \"Вес груза (брутто)\" должно быть заполнено"},
        {"quantity not a number", &DocumentInput::kolvo, "12,3,2", "EditKolvo", "Поле \"Количество\": \"12,3,2\""},
        {"quantity with decimals (12,32 т)", &DocumentInput::kolvo, "12,32", "", ""},
        {"packages not whole", &DocumentInput::kolvoMest, "3,5", "EditKolMest", "Поле \"Количество мест\": \"3,5\""},
        {"packages not a number", &DocumentInput::kolvoMest, "два", "EditKolMest", "Поле \"Количество мест\""},
        {"price not a number", &DocumentInput::price, "12р", "EditPrice", "Поле \"Цена\""},
        {"sum not a number", &DocumentInput::summa, "1e", "EditSumma", "Поле \"Сумма\""},
        {"store card not whole", &DocumentInput::numSklad, "17a", "EditNumSklad", "Номер по складской карточке"},
        {"price with a comma", &DocumentInput::price, "450,5", "", ""},
        {"empty optional number", &DocumentInput::kolvo, "", "", ""},
    };
    for (const Case &c : cases) {
        DocumentInput in = filled();
        // Each case starts from the valid input and overwrites one field through the member
        // pointer, so only that field can be at fault. For example, "12,32" passes as a quantity
        // because decimals are allowed, while "3,5" fails as a package count, which must be whole.
        in.*c.field = QString::fromUtf8(c.value);
        const auto problem = zv::documents::checkDocument(in);
        // An empty blamed name means the check must find nothing.
        if (!*c.blamed) {
            EXPECT_FALSE(problem.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(problem.has_value()) << c.what;
        // The field is reported as the objectName of the form's widget, so the form can move the
        // focus to it.
        EXPECT_EQ(problem->field, QString::fromLatin1(c.blamed)) << c.what;
        EXPECT_TRUE(problem->message.contains(QString::fromUtf8(c.says)))
            << c.what << ": " << problem->message.toStdString();
        // A refused save stores nothing.
        const QString before = row();
        // The same input given to save must also be refused, and the row compared before and after
        // shows that nothing was written.
        EXPECT_TRUE(repo.save(7, in).has_value()) << c.what;
        EXPECT_EQ(row(), before) << c.what;
    }
    // Only the first missing field is reported.
    DocumentInput in = filled();
    in.cargo.clear();
    in.gross.clear();
    // Cargo and gross are both empty, yet only CBCargo is reported, because cargo is checked first
    // and the check stops at the first fault.
    EXPECT_EQ(zv::documents::checkDocument(in)->field, "CBCargo");
}

TEST_F(DocumentData, SaveRoundTripKeepsWhatEmptyBoxesDoNotTouch)
{
    ASSERT_FALSE(repo.save(7, filled()).has_value());
    EXPECT_EQ(row(), "Песок|0042|12320|19620|000123|Д-5|первый рейс|кг|навал|3|2|450.5|5550.16|17|1|1|3|2|2026-03-02|"
                     "08:30:00");
    // load resolves the stored party and document-type ids back to the names inserted in SetUp.
    const auto stored = repo.load(7);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->grOtpr, "АО Карьер");
    EXPECT_EQ(stored->grPol, "СтройБетон");
    EXPECT_EQ(stored->pokup, "Элеватор");
    EXPECT_EQ(stored->docType, "ТТН");
    EXPECT_EQ(stored->kolvo, "3");
    EXPECT_EQ(stored->cargoCode, "0042"); // "Изменить документ" shows it

    // A later save with the buyer cleared and the optional boxes empty keeps
    // the values stored before; the required ones are written.
    DocumentInput again;
    again.cargo = QStringLiteral("Щебень");
    again.net = QStringLiteral("11000");
    again.gross = QStringLiteral("18000");
    // This input fills only cargo, net and gross. The code 0042, the party ids 1|1|3|2 and the
    // numbers saved before remain in the row, while the three required values are replaced.
    ASSERT_FALSE(repo.save(7, again).has_value());
    EXPECT_EQ(row(), "Щебень|0042|11000|18000|000123|Д-5|первый рейс|кг|навал|3|2|450.5|5550.16|17|1|1|3|2|2026-03-02|"
                     "08:30:00");
}

// A text longer than its column is refused with a message naming the field
// (as the reference editors do) and nothing is stored; one that fits is
// stored whole. A quantity with decimals is stored and read back as typed.
TEST_F(DocumentData, LongTextsAreRefusedAndDecimalQuantitiesKept)
{
    ASSERT_FALSE(repo.save(7, filled()).has_value());
    const QString before = row();
    const struct {
        QString DocumentInput::*field;
        int length;
        const char *blamed;
        const char *says;
    } cases[] = {
        {&DocumentInput::numberNak, 39, "EditNumNakl",
         "Поле \"№ накладной\" может содержать не более 30 символов, "
         "введено 39"},
        {&DocumentInput::comment, 260, "EditComm",
         "Поле \"Комментарий\" может содержать не более 250 символов, "
         "введено 260"},
        {&DocumentInput::numberDov, 31, "EditNumDover", "не более 30"},
        {&DocumentInput::cargoCode, 31, "EditCodCargo", "не более 30"},
        {&DocumentInput::cargo, 151, "CBCargo", "не более 150"},
        {&DocumentInput::upakov, 51, "CBUpakov", "не более 50"},
    };
    for (const auto &c : cases) {
        DocumentInput in = filled();
        // The value is a run of one Cyrillic letter, one more than the column allows, for example
        // 39 for the 30 of the waybill number. The message reports 39, so length is counted in
        // characters, not in encoded bytes.
        in.*c.field = QString(c.length, QChar(0x0416));
        const auto problem = repo.save(7, in);
        ASSERT_TRUE(problem.has_value()) << c.blamed;
        EXPECT_EQ(problem->field, QString::fromLatin1(c.blamed));
        EXPECT_TRUE(problem->message.startsWith(QString::fromUtf8(c.says))
                    || problem->message.contains(QString::fromUtf8(c.says)))
            << problem->message.toStdString();
        // Refused saves leave the row exactly as the valid save wrote it.
        EXPECT_EQ(row(), before) << c.blamed;
    }
    DocumentInput in = filled();
    // Exactly 30 characters fit and are stored whole; "12,32" is stored as the number 12.32 and
    // read back as "12.32".
    in.numberNak = QString(30, QChar(0x0416));
    in.kolvo = QStringLiteral("12,32");
    in.edIzm = QStringLiteral("т");
    ASSERT_FALSE(repo.save(7, in).has_value());
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT NUMBER_NAK FROM DOCUMENT WHERE ID_DOCUMEN = 7")),
              in.numberNak);
    EXPECT_DOUBLE_EQ(TempDatabase::value(QStringLiteral("SELECT KOLVO FROM DOCUMENT WHERE ID_DOCUMEN = 7")).toDouble(),
                     12.32);
    EXPECT_EQ(repo.load(7)->kolvo, "12.32");
}

TEST_F(DocumentData, SavingADocumentThatIsGoneSaysSo)
{
    // Document 99 does not exist. The save reports that it was not found and does not insert a
    // row, so the table still holds only document 7.
    const auto problem = repo.save(99, filled());
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->message.contains(QStringLiteral("не найден"))) << problem->message.toStdString();
    EXPECT_EQ(TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT")).toInt(), 1);
    // Key 0 is refused in the same way.
    EXPECT_TRUE(repo.save(0, filled()).has_value());
    EXPECT_FALSE(repo.load(99).has_value());
}

TEST_F(DocumentData, LookUps)
{
    // Party names are matched on the whole name without regard to letter case, so "ао КАРЬЕР"
    // finds id 1; a prefix such as "АО Карь" finds nothing.
    EXPECT_EQ(repo.partyId(Party::GrOtpr, QStringLiteral("ао КАРЬЕР")), 1);
    EXPECT_EQ(repo.partyId(Party::GrPol, QStringLiteral("стройбетон")), 1);
    EXPECT_EQ(repo.partyId(Party::Pokup, QStringLiteral("Элеватор")), 3);
    EXPECT_FALSE(repo.partyId(Party::GrOtpr, QStringLiteral("АО Карь")).has_value());
    // Party::Post finds nothing here because SetUp inserts no row into its table.
    EXPECT_FALSE(repo.partyId(Party::Post, QStringLiteral("Элеватор")).has_value());
    EXPECT_EQ(repo.docTypeId(QStringLiteral("ТТН")), 2);
    EXPECT_FALSE(repo.docTypeId(QStringLiteral("ттн")).has_value()) << "document types keep their letter case";
    // names returns every stored name of the chosen list; GR_OTPR holds only the one party.
    EXPECT_EQ(repo.names(zv::documents::DocumentList::GrOtpr), QStringList{QStringLiteral("АО Карьер")});
}

} // namespace

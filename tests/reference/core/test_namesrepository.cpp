// Name lists of the reference books (drivers, cargo, cargo types): the names
// in the list's order and the identifier of a typed name.
#include "store/core/storefixture.h"

#include "reference/core/namesrepository.h"

using zv::reference::NamesRepository;

namespace {

// Each test starts from the database that StoreTest::SetUp prepares, so the base SetUp must run
// before these inserts can reach the tables: three drivers, three cargo rows and one cargo type.
class NamesRepositoryTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        sql("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (1, 'Петров', 'Пётр', "
            "'Петрович')");
        sql("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (2, 'Иванов', 'Иван', "
            "'Иванович')");
        // Driver 3 has an empty first name and patronymic, and the names test expects "Сидоров  "
        // with two blanks, so the three parts are joined with one space each even when a part is
        // empty.
        sql("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV, PATR_DRIV) VALUES (3, 'Сидоров', '', '')");
        // Cargo stays in the table's own order.
        sql("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (7, 'Щебень', '102')");
        // Cargo ids 7, 3, 9 are inserted out of id order, and rows 7 and 9 differ only by letter
        // case; the lookup test uses this pair to show that the first listed row (7) wins.
        sql("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (3, 'Песок строительный', '101')");
        sql("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (9, 'ЩЕБЕНЬ', '103')");
        sql("INSERT INTO CARGOTYPES (ID_CARGOTY, NAMECARGOT) VALUES (1, 'Сыпучий')");
    }
};

TEST_F(NamesRepositoryTest, NamesInTheOrderOfEachList)
{
    // Drivers come back sorted by full name (Иванов before Петров), while cargo keeps the table's
    // order, so each list has its own ordering.
    EXPECT_EQ(NamesRepository::drivers(dm()).names(),
              (QStringList{"Иванов Иван Иванович", "Петров Пётр Петрович", "Сидоров  "}));
    EXPECT_EQ(NamesRepository::cargo(dm()).names(), (QStringList{"Щебень", "Песок строительный", "ЩЕБЕНЬ"}));
    // The built-in type 105 of the new database is listed by name with the others.
    const QStringList types = NamesRepository::cargoTypes(dm()).names();
    EXPECT_TRUE(types.contains("Сыпучий"));
    // Tying the list's size to the table's row count shows that no cargo type is dropped or listed
    // twice.
    EXPECT_EQ(types.size(), scalar("SELECT COUNT(*) FROM CARGOTYPES").toInt());
}

TEST_F(NamesRepositoryTest, IdOfANameIgnoresLetterCaseOnly)
{
    struct Case {
        const char *name;
        // A pointer to the factory lets one loop run cases against the drivers, cargo and
        // cargo-type lists alike.
        NamesRepository (*list)(zv::store::TBVDMod1 &);
        const char *text;
        int id; // -1: none
    };
    const Case cases[] = {
        {"driver as listed", &NamesRepository::drivers, "Петров Пётр Петрович", 1},
        {"driver in capitals", &NamesRepository::drivers, "ИВАНОВ ИВАН ИВАНОВИЧ", 2},
        {"driver without first name", &NamesRepository::drivers, "сидоров  ", 3},
        {"part of a name", &NamesRepository::drivers, "Петров", -1},
        {"cargo: the first of two names equal but for case", &NamesRepository::cargo, "щебень", 7},
        {"cargo", &NamesRepository::cargo, "Песок строительный", 3},
        {"cargo with a trailing blank", &NamesRepository::cargo, "Щебень ", -1},
        {"cargo type", &NamesRepository::cargoTypes, "СЫПУЧИЙ", 1},
        {"empty text", &NamesRepository::cargo, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh repository is built for each case. The expected ids show that the match folds
        // letter case but does not trim blanks or take part of a name: "Петров" and "Щебень " both
        // give -1.
        const std::optional<int> id = c.list(dm()).idOfName(QString::fromUtf8(c.text));
        EXPECT_EQ(id.value_or(-1), c.id);
    }
}

TEST_F(NamesRepositoryTest, ReopenShowsRowsAddedElsewhere)
{
    NamesRepository cargo = NamesRepository::cargo(dm());
    cargo.open();
    sql("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (10, 'Гравий', '104')");
    // Calling open on a list that is already open does not read the table again; only reopen picks
    // up the row inserted after the first read.
    cargo.open(); // open already: the rows read before stand
    EXPECT_FALSE(cargo.idOfName("Гравий"));
    cargo.reopen();
    EXPECT_EQ(cargo.idOfName("гравий").value_or(-1), 10);
    // The new cargo comes last because cargo keeps the table's order.
    EXPECT_EQ(cargo.names().last(), "Гравий");
}

TEST_F(NamesRepositoryTest, EngineErrorsReachTheCaller)
{
    // Closing everything after dropping DRIVER forces the next read to query the missing table.
    // open, names and idOfName each raise DbError instead of giving an empty list or no id.
    sql("DROP TABLE DRIVER");
    dm().closeAll();
    NamesRepository drivers = NamesRepository::drivers(dm());
    EXPECT_THROW(drivers.open(), zv::store::DbError);
    EXPECT_THROW(drivers.names(), zv::store::DbError);
    EXPECT_THROW(drivers.idOfName("Петров Пётр Петрович"), zv::store::DbError);
}

} // namespace

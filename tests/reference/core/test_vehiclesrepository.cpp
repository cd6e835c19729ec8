// Vehicles as the weighing page and the recording ask for them: exact lookups
// by state number and tag, the list of numbers and tags, single vehicles.
#include "store/core/storefixture.h"

#include "reference/core/vehiclesrepository.h"

using zv::reference::VehicleRecord;
using zv::reference::VehiclesRepository;

namespace {

class VehiclesRepositoryTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        sql("INSERT INTO MODEL (ID_MODEL, NAMEMODEL, W_EMPTYMOD, MAXW_MODEL) VALUES (5, 'КАМАЗ-6520', 12000, 33000)");
        const QString ts = "INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, W_EMPTYCAR, "
                           "W_EMPTY_TR, ID_MODEL, IDRF) VALUES ";
        // Listed by NAMETRANSP: Бортовой (3, then 4), Самосвал (1), Тягач (2).
        sql(ts + "(1, 'Самосвал', 'А123ВС71', '', '10000', '0', 5, 'TAG-001')");
        sql(ts + "(2, 'Тягач', 'М456ОР71', 'АК123471', '7900', '7000', 0, 'TAG-002')");
        sql(ts + "(3, 'Бортовой', 'К789ЕН50', '', '4050', '0', 99, '')");
        sql(ts + "(4, 'Бортовой', 'К789ЕН50', '', '4300', '0', 0, '')");
    }
    VehiclesRepository repo{dm()};
};

TEST_F(VehiclesRepositoryTest, LookupsCompareExactlyAndTakeTheFirstMatch)
{
    struct Case {
        const char *name;
        bool byNumber;
        const char *text;
        int id; // 0: none found
    };
    const Case cases[] = {
        {"number", true, "А123ВС71", 1},
        {"number in another letter case", true, "а123вс71", 0},
        {"number with a blank", true, "А123ВС71 ", 0},
        {"two vehicles share a number", true, "К789ЕН50", 3},
        {"tag", false, "TAG-002", 2},
        {"tag in another letter case", false, "tag-002", 0},
        // An empty field names no vehicle, although two have no tag.
        {"empty tag", false, "", 0},
        {"empty number", true, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        const std::optional<VehicleRecord> v = c.byNumber ? repo.findByStateNumber(text) : repo.findByRfid(text);
        EXPECT_EQ(v.has_value(), c.id != 0);
        EXPECT_EQ(v ? v->id : 0, c.id);
        // The lookup query stays open on what was found: the vehicle grid shows it.
        EXPECT_TRUE(dm().BVQTsEv.active());
        EXPECT_EQ(dm().BVQTsEv.recordCount(), c.id == 0 ? 0 : (c.id == 3 ? 2 : 1));
    }
}

TEST_F(VehiclesRepositoryTest, LookupGivesTheFieldsThePageShows)
{
    const auto withTrailer = repo.findByStateNumber("М456ОР71");
    ASSERT_TRUE(withTrailer);
    EXPECT_EQ(withTrailer->stateNumber, "М456ОР71");
    EXPECT_EQ(withTrailer->rfid, "TAG-002");
    EXPECT_EQ(withTrailer->trailerNumber, "АК123471");
    EXPECT_EQ(withTrailer->name, "Тягач");
    EXPECT_EQ(withTrailer->emptyWeight, "7900");

    const auto withModel = repo.findByRfid("TAG-001");
    ASSERT_TRUE(withModel);
    EXPECT_EQ(withModel->stateNumber, "А123ВС71");
    EXPECT_EQ(withModel->trailerNumber, "");
    EXPECT_EQ(withModel->modelName, "КАМАЗ-6520");

    // A model that is gone leaves the vehicle found, with an empty model name.
    const auto dangling = repo.findByStateNumber("К789ЕН50");
    ASSERT_TRUE(dangling);
    EXPECT_EQ(dangling->modelName, "");
}

TEST_F(VehiclesRepositoryTest, ListHoldsNumbersAndTagsInNameOrderAndFollowsAReopen)
{
    auto listed = repo.listedIdentifiers();
    EXPECT_EQ(listed.stateNumbers, (QStringList{"К789ЕН50", "К789ЕН50", "А123ВС71", "М456ОР71"}));
    EXPECT_EQ(listed.tags, (QStringList{"", "", "TAG-001", "TAG-002"}));

    sql("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, IDRF) VALUES (5, 'Автобус', 'Е001КХ77', 'TAG-5')");
    repo.openList(); // open already: the list read earlier stands
    EXPECT_EQ(repo.listedIdentifiers().stateNumbers.size(), 4);
    repo.reopenList();
    listed = repo.listedIdentifiers();
    EXPECT_EQ(listed.stateNumbers.first(), "Е001КХ77");
    EXPECT_EQ(listed.tags.first(), "TAG-5");
}

TEST_F(VehiclesRepositoryTest, SingleVehiclesByIdentifierAndNumber)
{
    const auto byId = repo.byId(2);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->stateNumber, "М456ОР71");
    EXPECT_EQ(byId->trailerEmpty, "7000");
    EXPECT_FALSE(repo.byId(0));
    EXPECT_FALSE(repo.byId(42));

    const auto first = repo.firstByStateNumber("К789ЕН50");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 3);
    EXPECT_FALSE(repo.firstByStateNumber("к789ен50"));
    EXPECT_FALSE(repo.firstByStateNumber(""));
}

TEST_F(VehiclesRepositoryTest, EngineErrorsReachTheCaller)
{
    sql("DROP TABLE TRANSPORT");
    dm().closeAll();
    EXPECT_THROW(repo.findByStateNumber("А123ВС71"), zv::store::DbError);
    EXPECT_THROW(repo.findByRfid("TAG-001"), zv::store::DbError);
    EXPECT_THROW(repo.openList(), zv::store::DbError);
    EXPECT_THROW(repo.listedIdentifiers(), zv::store::DbError);
    EXPECT_THROW(repo.byId(1), zv::store::DbError);
    EXPECT_THROW(repo.firstByStateNumber("А123ВС71"), zv::store::DbError);
}

} // namespace

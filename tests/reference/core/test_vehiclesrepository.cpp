// Vehicles as the weighing page and the recording ask for them: exact lookups
// by state number and tag, the list of numbers and tags, single vehicles.
#include "store/core/storefixture.h"

#include <tuple>
#include <vector>

#include "reference/core/vehiclesrepository.h"

using zv::reference::VehicleRecord;
using zv::reference::VehiclesRepository;

namespace {

// Vehicles 3 and 4 share a state number and have no tag, vehicle 3 names model 99, which does not
// exist, and vehicle 2 has a trailer. The tests rely on each of these cases.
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
    // One repository on the fixture's data module serves a whole test, so an open list stays open
    // from one call to the next.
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
    // Lookups compare exactly: letter case and a trailing blank both defeat a match. For the
    // shared number the first vehicle, 3, is returned. An empty text finds nothing even though
    // vehicles 3 and 4 have empty tags.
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
        // The query stays open even when nothing is found. It holds every match, not just the one
        // returned: 2 rows for the shared number К789ЕН50, 1 for other hits, 0 for misses.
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
    // Weights come back as the stored text, "7900", not as a number.
    EXPECT_EQ(withTrailer->emptyWeight, "7900");

    const auto withModel = repo.findByRfid("TAG-001");
    ASSERT_TRUE(withModel);
    EXPECT_EQ(withModel->stateNumber, "А123ВС71");
    EXPECT_EQ(withModel->trailerNumber, "");
    EXPECT_EQ(withModel->modelName, "КАМАЗ-6520");

    // A model that is gone leaves the vehicle found, with an empty model name.
    const auto dangling = repo.findByStateNumber("К789ЕН50");
    ASSERT_TRUE(dangling);
    // The vehicle whose model row is missing is still found, and its model name is empty rather
    // than the lookup failing.
    EXPECT_EQ(dangling->modelName, "");
}

TEST_F(VehiclesRepositoryTest, ListHoldsNumbersAndTagsInNameOrderAndFollowsAReopen)
{
    auto listed = repo.listedIdentifiers();
    // Vehicles are listed by NAMETRANSP: Бортовой (3, 4), Самосвал (1), Тягач (2). Empty tags are
    // kept, so the two lists line up index by index.
    EXPECT_EQ(listed.stateNumbers, (QStringList{"К789ЕН50", "К789ЕН50", "А123ВС71", "М456ОР71"}));
    EXPECT_EQ(listed.tags, (QStringList{"", "", "TAG-001", "TAG-002"}));

    sql("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, IDRF) VALUES (5, 'Автобус', 'Е001КХ77', 'TAG-5')");
    // openList leaves an already-open list as it was read. Only reopenList picks up Автобус, which
    // then sorts first.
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
    // Id 0 and an unknown id both give no vehicle.
    EXPECT_FALSE(repo.byId(0));
    EXPECT_FALSE(repo.byId(42));

    const auto first = repo.firstByStateNumber("К789ЕН50");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 3);
    // firstByStateNumber is exact too: another letter case and an empty number find nothing.
    EXPECT_FALSE(repo.firstByStateNumber("к789ен50"));
    EXPECT_FALSE(repo.firstByStateNumber(""));
}

// ---------------------------------------------------------------- history

class VehicleHistoryTest : public VehiclesRepositoryTest {
protected:
    // A weighing as the recorder writes it; mode 1 and 3 are the empty ones.
    void weighing(int id, int transp, const char *date, const char *time, int mode, const char *weight, int cargo = 0)
    {
        // Mode 1 writes event type 127 and every other mode 126. The weight is stored as text, and
        // cargo 0 names no cargo.
        sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, "
                           "ID_CARGO, WCARGO) VALUES (%1, '%2', '%3', %4, %5, %6, %7, '%8')")
                .arg(id)
                .arg(QLatin1String(date), QLatin1String(time))
                .arg(mode == 1 ? 127 : 126)
                .arg(mode)
                .arg(transp)
                .arg(cargo)
                .arg(QLatin1String(weight)));
    }
    static QStringList lines(const zv::reference::VehicleHistory &h)
    {
        QStringList out;
        for (const auto &w : h.weighings)
            out << w.date.toString("dd.MM.yyyy") + ' ' + w.time + ' ' + w.weight + ' ' + w.cargo;
        return out;
    }
};

TEST_F(VehicleHistoryTest, LastFiveWeighingsNewestFirstWithTheirCargo)
{
    sql("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (7, 'Щебень')");
    // Vehicle 1 has six weighings and vehicle 2's event 3 is left out. Newest first: 7 and 6 share
    // a date and time, and 7 comes before 6. The oldest, event 1, falls outside the five. Cargo 99
    // is gone, so event 7 shows an empty cargo name.
    weighing(1, 1, "2026-12-10", "08:00:00", 0, "25000", 7);
    weighing(2, 1, "2026-12-10", "09:00:00", 1, "10000");
    weighing(3, 2, "2026-12-11", "07:00:00", 0, "31000", 7); // another vehicle
    weighing(4, 1, "2026-12-11", "10:00:00", 0, "26000", 7);
    weighing(5, 1, "2026-12-11", "09:59:59", 0, "24000", 7);
    weighing(6, 1, "2026-12-12", "06:00:00", 1, "10000");
    weighing(7, 1, "2026-12-12", "06:00:00", 0, "27000", 99); // a cargo that is gone
    const auto h = VehiclesRepository::historyOf(1);
    ASSERT_TRUE(h);
    EXPECT_EQ(lines(*h), (QStringList{"12.12.2026 06:00:00 27000 ", "12.12.2026 06:00:00 10000 ",
                                      "11.12.2026 10:00:00 26000 Щебень", "11.12.2026 09:59:59 24000 Щебень",
                                      "10.12.2026 09:00:00 10000 "}));
    // The second argument caps how many weighings are returned.
    EXPECT_EQ(VehiclesRepository::historyOf(1, 2)->weighings.size(), 2);

    // A deleted weighing leaves the history.
    sql("DELETE FROM EVENJRN WHERE ID_RECORD = 7");
    // With event 7 deleted, event 6 (10000) becomes the newest.
    EXPECT_EQ(VehiclesRepository::historyOf(1)->weighings.first().weight, "10000");

    // A vehicle never weighed has an empty history; an unknown one none.
    const auto never = VehiclesRepository::historyOf(3);
    ASSERT_TRUE(never);
    EXPECT_TRUE(never->weighings.isEmpty());
    EXPECT_FALSE(VehiclesRepository::historyOf(42));
    EXPECT_FALSE(VehiclesRepository::historyOf(0));
}

// The tare's date is that of the last empty weighing only when that weighing
// recorded the stored weight: a tare typed into the reference book later, or
// an older weighing of the same weight, claims no date.
TEST_F(VehicleHistoryTest, TareCarriesTheDateOfTheEmptyWeighingThatSetIt)
{
    struct Case {
        const char *name;
        const char *stored;                                              // W_EMPTYCAR
        std::vector<std::tuple<const char *, int, const char *>> events; // date, mode, weight
        const char *tare;
        const char *date; // "" none
    };
    // In the first case the empty weighings (modes 1 and 3) are 12-01 at 7200 and 12-12 at 7300.
    // The last one, 12-12, matches the stored 7300, so its date is used, and the loaded weighing
    // of 12-13 is ignored. In the fourth case the last empty weighing, 7300, differs from the
    // stored 7200, so there is no date. A stored "0" counts as no tare.
    const Case cases[] = {
        {"set by the last empty weighing",
         "7300",
         {{"2026-12-01", 1, "7200"}, {"2026-12-12", 1, "7300"}, {"2026-12-13", 0, "7300"}},
         "7300",
         "2026-12-12"},
        {"a repeated empty weighing", "7310", {{"2026-12-05", 3, "7310"}}, "7310", "2026-12-05"},
        {"typed by hand after the last empty weighing", "7000", {{"2026-12-12", 1, "7300"}}, "7000", ""},
        {"an older empty weighing had the weight",
         "7200",
         {{"2026-12-01", 1, "7200"}, {"2026-12-12", 1, "7300"}},
         "7200",
         ""},
        {"never weighed empty", "7300", {{"2026-12-12", 0, "7300"}}, "7300", ""},
        {"none stored", "0", {{"2026-12-12", 1, "0"}}, "", ""},
        {"none stored (empty)", "", {}, "", ""},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the journal and resetting W_EMPTYCAR keeps one case from leaking into the next,
        // while id keeps rising across cases.
        sql("DELETE FROM EVENJRN");
        sql(QStringLiteral("UPDATE TRANSPORT SET W_EMPTYCAR = '%1' WHERE ID_TRANSP = 1").arg(QLatin1String(c.stored)));
        for (const auto &[date, mode, weight] : c.events)
            weighing(++id, 1, date, "08:00:00", mode, weight);
        const auto h = VehiclesRepository::historyOf(1);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->tare, QString::fromUtf8(c.tare));
        // QDate::fromString of an empty text gives a null date, which stands for no date.
        EXPECT_EQ(h->tareDate, QDate::fromString(QLatin1String(c.date), Qt::ISODate));
    }
}

// The history is read through the journal's index by vehicle, on either engine.
TEST_F(VehicleHistoryTest, JournalIsIndexedByVehicle)
{
    // On the server the index is looked up in pg_indexes by its lower-case name, otherwise in
    // sqlite_master by its upper-case name; either way its definition must mention the vehicle
    // column.
    const QVariant found = zvtest::TempDatabase::onServer()
                               ? scalar("SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) = "
                                        "'evenjrn_transp_date' AND indexdef LIKE '%id_transp%'")
                               : scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                        "name = 'EVENJRN_TRANSP_DATE' AND sql LIKE '%ID_TRANSP%'");
    EXPECT_EQ(found.toInt(), 1);
}

TEST_F(VehiclesRepositoryTest, EngineErrorsReachTheCaller)
{
    sql("DROP TABLE TRANSPORT");
    // After TRANSPORT is dropped and the data module closed, every lookup, the list and the static
    // historyOf raise DbError instead of answering "not found".
    dm().closeAll();
    EXPECT_THROW(repo.findByStateNumber("А123ВС71"), zv::store::DbError);
    EXPECT_THROW(repo.findByRfid("TAG-001"), zv::store::DbError);
    EXPECT_THROW(repo.openList(), zv::store::DbError);
    EXPECT_THROW(repo.listedIdentifiers(), zv::store::DbError);
    EXPECT_THROW(repo.byId(1), zv::store::DbError);
    EXPECT_THROW(repo.firstByStateNumber("А123ВС71"), zv::store::DbError);
    EXPECT_THROW(VehiclesRepository::historyOf(1), zv::store::DbError);
}

} // namespace

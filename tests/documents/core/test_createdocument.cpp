// The empty cargo document of a completed pair.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "documents/core/documentcore.h"
#include "journal/core/journaltestdb.h"
#include "support/fixtures.h"

using zvtest::JournalDatabase;

namespace {

// The day every seeded event and document uses; only the third test also seeds an event on the
// following day, to show that it is not picked.
const QDate Day(2026, 3, 2);

// Each test gets a fresh journal database from db, while dm is the shared data module whose
// queries CreateDocument reads and writes.
class CreateDocumentTest : public zvtest::CleanStateTest {
protected:
    zv::store::TBVDMod1 &dm = zv::store::TBVDMod1::instance();
    JournalDatabase db;
};

TEST_F(CreateDocumentTest, EmptyRowWithKeyDateAndTimeOfTheEvent)
{
    // The seeded event already carries a nonzero document key in its journal row, and
    // CreateDocument is expected to return that same key after inserting the DOCUMENT row.
    const int id = zvtest::seedEvent(Day, "08:30:00", 1, 0, "20000");
    const int doc = JournalDatabase::journal().at(0).document;
    ASSERT_NE(doc, 0);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(zv::documents::CreateDocument(dm, doc, Day, "08:30:00"), doc);

    QSqlQuery q(zv::store::Database::connection());
    // A new document holds only its key, date and time; the goods columns are empty and the party
    // and quantity columns read as 0.
    ASSERT_TRUE(q.exec("SELECT ID_DOCUMEN, DATE_DOC, TIME_DOC, NAME_PRODU, WCARGO, ID_GR_OTPR, KOLVO FROM DOCUMENT"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), doc);
    EXPECT_EQ(q.value(1).toString(), "2026-03-02");
    EXPECT_EQ(q.value(2).toString(), "08:30:00");
    EXPECT_TRUE(q.value(3).toString().isEmpty()) << "an unfilled document has no goods";
    EXPECT_TRUE(q.value(4).toString().isEmpty());
    EXPECT_EQ(q.value(5).toInt(), 0);
    EXPECT_EQ(q.value(6).toInt(), 0);
    EXPECT_FALSE(q.next());
}

TEST_F(CreateDocumentTest, ForTheEventTheJournalQueryStandsOn)
{
    zvtest::seedEvent(Day, "08:00:00", 1, 1, "7000");
    zvtest::seedEvent(Day, "08:30:00", 1, 0, "20000");
    zvtest::seedEvent(Day.addDays(1), "06:00:00", 1, 0, "21000");
    // The overload with no arguments takes its event from the current row of BVQWrEvJrn, so the
    // query is opened for Day and moved to its last row, the 08:30 event, which is journal row 1;
    // the next day's event is not in the query.
    auto &q = dm.BVQWrEvJrn;
    q.close();
    q.setParam("IN_DATE", Day);
    q.open();
    q.last();
    const int expected = JournalDatabase::journal().at(1).document;
    EXPECT_EQ(zv::documents::CreateDocument(dm), expected);
    EXPECT_EQ(JournalDatabase::documents(), std::vector<int>{expected});
    EXPECT_EQ(JournalDatabase::scalar("SELECT TIME_DOC FROM DOCUMENT"), "08:30:00");
    // BVQDoc is re-read and lists it.
    dm.BVQDoc.close();
    dm.BVQDoc.setParam("IN_DATE", Day);
    dm.BVQDoc.open();
    EXPECT_EQ(dm.BVQDoc.fieldByName("ID_DOCUMEN").asInt(), expected);
}

TEST_F(CreateDocumentTest, ExistingDocumentIsKept)
{
    zvtest::seedEvent(Day, "08:30:00", 1, 0, "20000");
    const int doc = JournalDatabase::journal().at(0).document;
    // A second call with another time must leave the stored row alone: the hand-edited goods and
    // number and the first time, 08:30:00, all survive.
    zv::documents::CreateDocument(dm, doc, Day, "08:30:00");
    JournalDatabase::exec(
        QStringLiteral("UPDATE DOCUMENT SET NAME_PRODU = 'Щебень', NUMBER_NAK = '17' WHERE ID_DOCUMEN = %1").arg(doc));
    EXPECT_EQ(zv::documents::CreateDocument(dm, doc, Day, "09:00:00"), doc);
    EXPECT_EQ(JournalDatabase::documents(), std::vector<int>{doc});
    EXPECT_EQ(JournalDatabase::scalar("SELECT NAME_PRODU || '/' || NUMBER_NAK || '/' || TIME_DOC FROM DOCUMENT"),
              "Щебень/17/08:30:00");
}

TEST_F(CreateDocumentTest, NothingWithoutADocumentNumber)
{
    // A key of 0 creates nothing and returns 0, and so does an open query with no current event.
    EXPECT_EQ(zv::documents::CreateDocument(dm, 0, Day, "08:30:00"), 0);
    auto &q = dm.BVQWrEvJrn;
    q.close();
    q.setParam("IN_DATE", Day);
    q.open(); // no events that day
    EXPECT_EQ(zv::documents::CreateDocument(dm), 0);
    EXPECT_TRUE(JournalDatabase::documents().empty());
}

} // namespace

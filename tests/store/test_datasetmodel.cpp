// The grid model follows its query: opening, re-running and closing.
#include "storefixture.h"

#include "store/core/datasetmodel.h"

using namespace zv::store;

// No extra setup: each test gets a fresh database from the catalogue and the store pointed at it.
class DatasetModelTest : public StoreTest {};

// The model is built over a closed query and shows no rows until the query opens. It does not
// re-read on its own.
TEST_F(DatasetModelTest, FollowsTheQueryAndShowsDatesAsTyped)
{
    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK) VALUES "
                       "(1, '2024-05-06', '10:00:00', 'N-1'), (2, '2024-05-06', '09:00:00', 'N-2')"));
    Dataset &q = dm().BVQDoc;
    DatasetModel model(&q);
    model.setColumns({{QStringLiteral("DATE_DOC"), QStringLiteral("Дата")},
                      {QStringLiteral("TIME_DOC"), QStringLiteral("Время")},
                      {QStringLiteral("NUMBER_NAK"), QStringLiteral("№ накл."), Qt::AlignRight | Qt::AlignVCenter}});
    EXPECT_EQ(model.rowCount(), 0);
    q.setParam(QStringLiteral("IN_DATE"), QDate(2024, 5, 6));
    q.open();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("№ накл."));
    // DATE_DOC is stored as '2024-05-06' and is shown as day.month.year.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("06.05.2024"));
    // The rows are ordered by TIME_DOC, so the 09:00 document N-2 comes before the 10:00 one.
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("N-2")); // ordered by time
    EXPECT_EQ(model.data(model.index(1, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC) VALUES (3, '2024-05-06', '11:00:00')"));
    // Row 3 is inserted while the query is open. The model only sees it once the query is closed,
    // which empties the model, and opened again.
    q.close();
    EXPECT_EQ(model.rowCount(), 0);
    q.open();
    EXPECT_EQ(model.rowCount(), 3);
    // The grid's current row moves the query's cursor.
    q.setRecNo(2);
    // Ordered by time, the rows are ids 2, 1, 3. Record number 2 selects the 11:00 document with
    // id 3, so numbers count from zero.
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), 3);
}

// The filter's condition grid edits the scratch table in place.
TEST_F(DatasetModelTest, EditableTableCells)
{
    sql(QStringLiteral("INSERT INTO MEMD (F1, F2) VALUES ('Дата события', 'равно'), ('Водитель', 'равно')"));
    Dataset &t = dm().BVTMemD;
    t.open();
    DatasetModel model(&t);
    // Cells are read-only until setEditable(true) is called.
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    model.setEditable(true);
    ASSERT_TRUE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);
    // Column index 2 is F3. The write goes straight to the MEMD table, as the SQL check that
    // follows shows.
    EXPECT_TRUE(model.setData(model.index(1, 2), QStringLiteral("Иванов Иван Иванович")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT F3 FROM MEMD WHERE F1 = 'Водитель'")).toString(),
              QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(model.rowCount(), 2);
    // A text longer than the column keeps its beginning.
    EXPECT_TRUE(model.setData(model.index(0, 4), QStringLiteral("AND AND")));
    // "AND AND" is cut to its first five characters.
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("AND A"));

    // Queries stay read-only.
    sql(QStringLiteral("INSERT INTO TSTYPES VALUES (1, 'Самосвал')"));
    dm().BVQTsTypes.open();
    DatasetModel ro(&dm().BVQTsTypes);
    ro.setEditable(true);
    ASSERT_EQ(ro.rowCount(), 1);
    EXPECT_FALSE(ro.flags(ro.index(0, 1)) & Qt::ItemIsEditable);
    // setEditable(true) has no effect on a query: flags stay without ItemIsEditable, and setData
    // returns false.
    EXPECT_FALSE(ro.setData(ro.index(0, 1), QStringLiteral("Фургон")));
}

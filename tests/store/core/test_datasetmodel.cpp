// The grid model follows its query: opening, re-running and closing.
#include "storefixture.h"

#include <QAbstractItemModelTester>

#include "store/core/datasetmodel.h"

using namespace zv::store;

class DatasetModelTest : public StoreTest {};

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
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("06.05.2024"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("N-2")); // ordered by time
    EXPECT_EQ(model.data(model.index(1, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC) VALUES (3, '2024-05-06', '11:00:00')"));
    q.close();
    EXPECT_EQ(model.rowCount(), 0);
    q.open();
    EXPECT_EQ(model.rowCount(), 3);
    // The grid's current row moves the query's cursor.
    q.setRecNo(2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), 3);
}

// The filter's condition grid edits the scratch table in place.
TEST_F(DatasetModelTest, EditableTableCells)
{
    sql(QStringLiteral("INSERT INTO MEMD (F1, F2) VALUES ('Дата события', 'равно'), ('Водитель', 'равно')"));
    Dataset &t = dm().BVTMemD;
    t.open();
    DatasetModel model(&t);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    model.setEditable(true);
    ASSERT_TRUE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 2), QStringLiteral("Иванов Иван Иванович")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT F3 FROM MEMD WHERE F1 = 'Водитель'")).toString(),
              QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(model.rowCount(), 2);
    // A text longer than the column keeps its beginning.
    EXPECT_TRUE(model.setData(model.index(0, 4), QStringLiteral("AND AND")));
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("AND A"));

    // Queries stay read-only.
    sql(QStringLiteral("INSERT INTO TSTYPES VALUES (1, 'Самосвал')"));
    dm().BVQTsTypes.open();
    DatasetModel ro(&dm().BVQTsTypes);
    ro.setEditable(true);
    ASSERT_EQ(ro.rowCount(), 1);
    EXPECT_FALSE(ro.flags(ro.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(ro.setData(ro.index(0, 1), QStringLiteral("Фургон")));
}

// ---------------------------------------------------------------- rows updated in place

namespace {

// Every row and column of an open query, as the grid reads them.
QVector<QVector<QVariant>> rowsOf(Dataset &q)
{
    QVector<QVector<QVariant>> rows;
    const int n = q.fetchAllRows();
    for (int r = 0; r < n; ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < q.fieldCount(); ++c)
            row.append(q.rowValue(r, c));
        rows.append(row);
    }
    return rows;
}

// The same query read whole by a second dataset: what a full re-read shows.
QVector<QVector<QVariant>> rowsReadWhole(const Dataset &q, const QDate &day)
{
    Dataset fresh(Dataset::Kind::Query, QStringLiteral("fresh"));
    fresh.sql().setText(q.sql().text());
    fresh.declareParam(QStringLiteral("IN_DATE"), ParamType::Date);
    fresh.setParam(QStringLiteral("IN_DATE"), day);
    fresh.open();
    return rowsOf(fresh);
}

QStringList documentNumbers(QAbstractItemModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, 1)).toString();
    return out;
}

} // namespace

// After changes to a few documents of the day, refreshRows brings exactly
// those rows up to date: the result equals a full re-read, only the changed
// rows are read, and the grid model follows row by row (the model tester
// checks every signal), keeping the current row and the rows it did not touch.
TEST_F(DatasetModelTest, RefreshRowsUpdatesOnlyTheChangedRowsInTheirOrder)
{
    const QDate day(2024, 5, 6);
    for (int i = 1; i <= 40; ++i)
        sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK) VALUES "
                           "(%1, '2024-05-06', '%2', 'N-%1')")
                .arg(i)
                .arg(QTime(8, 0).addSecs(i * 60).toString(QStringLiteral("hh:mm:ss"))));
    Dataset &q = dm().BVQDoc;
    q.setParam(QStringLiteral("IN_DATE"), day);
    q.open();
    DatasetModel model(&q);
    model.setColumns({{QStringLiteral("TIME_DOC"), QStringLiteral("Время")},
                      {QStringLiteral("NUMBER_NAK"), QStringLiteral("№ накл.")}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    q.setRecNo(20); // the operator's row: document 21
    const QPersistentModelIndex untouched = model.index(30, 1);

    struct Change {
        const char *name;
        QString sql;
        QVariantList keys;
        int rowsRead; // rows the refresh reads
    };
    const Change changes[] = {
        {"new document at the end",
         "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK) VALUES "
         "(41, '2024-05-06', '20:00:00', 'N-41')",
         {41},
         1},
        {"new document between two others",
         "INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_NAK) VALUES "
         "(42, '2024-05-06', '08:05:30', 'N-42')",
         {42},
         1},
        {"changed in place", "UPDATE DOCUMENT SET NUMBER_NAK = 'N-7*' WHERE ID_DOCUMEN = 7", {7}, 1},
        {"time changed: moves", "UPDATE DOCUMENT SET TIME_DOC = '07:00:00' WHERE ID_DOCUMEN = 35", {35}, 1},
        {"deleted", "DELETE FROM DOCUMENT WHERE ID_DOCUMEN = 3", {3}, 0},
        {"moved to another day: leaves", "UPDATE DOCUMENT SET DATE_DOC = '2024-05-07' WHERE ID_DOCUMEN = 10", {10}, 0},
        {"several at once, one unknown key",
         "UPDATE DOCUMENT SET NUMBER_NAK = NUMBER_NAK || '+' "
         "WHERE ID_DOCUMEN IN (1, 40)",
         {40, 1, 999},
         2},
        {"the operator's own row changes", "UPDATE DOCUMENT SET NUMBER_NAK = 'N-21*' WHERE ID_DOCUMEN = 21", {21}, 1},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        sql(c.sql);
        const qint64 before = q.rowsRead();
        EXPECT_TRUE(q.refreshRows(c.keys));
        EXPECT_EQ(q.rowsRead() - before, c.rowsRead);
        EXPECT_EQ(rowsOf(q), rowsReadWhole(q, day));
        EXPECT_EQ(model.rowCount(), q.recordCount());
        EXPECT_EQ(q.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt(), 21) << "the cursor stays on its row";
        EXPECT_EQ(untouched.data().toString(), QStringLiteral("N-31"));
    }
    const QStringList shown = documentNumbers(model);
    EXPECT_EQ(shown.first(), QStringLiteral("N-35"));
    EXPECT_EQ(shown.at(5), QStringLiteral("N-42"));
    EXPECT_EQ(shown.last(), QStringLiteral("N-41"));
    EXPECT_TRUE(shown.contains(QStringLiteral("N-7*")));
    EXPECT_FALSE(shown.contains(QStringLiteral("N-3")));
    EXPECT_FALSE(shown.contains(QStringLiteral("N-10")));
}

// Where the rows held cannot be patched, the whole result is read again.
TEST_F(DatasetModelTest, RefreshRowsReadsWholeWhatItCannotPatch)
{
    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC) VALUES "
                       "(1, '2024-05-06', '10:00:00'), (2, '2024-05-07', '09:00:00')"));
    Dataset &q = dm().BVQDoc;
    DatasetModel model(&q);

    // Closed: opened.
    q.setParam(QStringLiteral("IN_DATE"), QDate(2024, 5, 6));
    EXPECT_FALSE(q.refreshRows({1}));
    ASSERT_TRUE(q.active());
    EXPECT_EQ(model.rowCount(), 1);

    // Another day asked for: the new day's rows, not a patch of the old day's.
    q.setParam(QStringLiteral("IN_DATE"), QDate(2024, 5, 7));
    EXPECT_FALSE(q.refreshRows({2}));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt(), 2);

    // A database without the index the rows are read by (the file's rows are
    // read through the index named; a server chooses its own way and patches).
    sql(QStringLiteral("UPDATE DOCUMENT SET TIME_DOC = '08:00:00' WHERE ID_DOCUMEN = 2"));
    EXPECT_TRUE(q.refreshRows({2}));
    sql(QStringLiteral("DROP INDEX DOCUMENT_ID_DOCUMEN"));
    sql(QStringLiteral("UPDATE DOCUMENT SET NUMBER_NAK = 'N-2' WHERE ID_DOCUMEN = 2"));
    EXPECT_EQ(q.refreshRows({2}), zvtest::TempDatabase::onServer());
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NUMBER_NAK")).asString(), QStringLiteral("N-2"));

    // A query without a row key.
    sql(QStringLiteral("INSERT INTO TSTYPES VALUES (1, 'Самосвал')"));
    Dataset &types = dm().BVQTsTypes;
    types.open();
    sql(QStringLiteral("INSERT INTO TSTYPES VALUES (2, 'Фургон')"));
    EXPECT_FALSE(types.refreshRows({2}));
    EXPECT_EQ(types.recordCount(), 2);
}

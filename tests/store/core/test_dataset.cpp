// Table and query components over real SQLite files.
#include "storefixture.h"

#include <QFile>
#include <QImage>

using namespace zv::store;

namespace {

// Returns an unopened table component named "t" over DRIVER; callers must call open() before
// append(), locate() or reading fields.
Dataset driverTable() { return Dataset(Dataset::Kind::Table, QStringLiteral("t"), QStringLiteral("driver")); }

// Appends one DRIVER row and posts it at once, so the cursor ends on the new row. Field names are
// given in mixed case, and fieldByName must match them whatever the case. The last two texts
// default to an empty QString.
void addDriver(Dataset &t, int id, const QString &last, const QString &first = QString(),
               const QString &patr = QString())
{
    t.append();
    t.fieldByName(QStringLiteral("ID_DRIVER")).setInteger(id);
    t.fieldByName(QStringLiteral("LastN_Driv")).setString(last);
    t.fieldByName(QStringLiteral("FIRSN_DRIV")).setString(first);
    t.fieldByName(QStringLiteral("patr_driv")).setString(patr);
    t.post();
}

// Restarts with first() and collects column 0 of each row up to eof, so it leaves the cursor at
// eof. On an empty table eof is already true after first(), which gives an empty list.
QList<qint64> idsInOrder(Dataset &t)
{
    QList<qint64> ids;
    for (t.first(); !t.eof(); t.next())
        ids << t.field(0).asInteger();
    return ids;
}

} // namespace

// StoreTest supplies the database and the sql(), scalar() and tmp helpers used below.
class DatasetTest : public StoreTest {};

TEST_F(DatasetTest, EmptyTableIsEmptyAtBothEnds)
{
    // The table name is given in upper case here and in lower case in driverTable(); both must
    // open the same table.
    Dataset t(Dataset::Kind::Table, QStringLiteral("t"), QStringLiteral("DRIVER"));
    t.open();
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recordCount(), 0);
    // With no rows, reading a field by position gives an empty string rather than throwing.
    EXPECT_TRUE(t.field(1).asString().isEmpty());
    // The first column name comes from the table's columns, so it is known even when there are no
    // rows.
    EXPECT_EQ(t.firstColumnName(), QStringLiteral("ID_DRIVER"));
    // next() on an empty set does not move and keeps eof true.
    t.next();
    EXPECT_TRUE(t.eof());
}

// Rows come back in the order of arrival, across the pages the component
// reads, and a row deleted ahead of the cursor by another statement is not
// visited.
TEST_F(DatasetTest, WalksRowsAcrossPagesAndSeesChangesAhead)
{
    // 150 rows are enough to make the walk cross the pages the component reads.
    Dataset t = driverTable();
    t.open();
    for (int i = 1; i <= 150; ++i)
        addDriver(t, i, QStringLiteral("Фамилия%1").arg(i));
    EXPECT_EQ(t.recordCount(), 150);

    // first() sets bof; one next() then puts the cursor on id 2, so id 3 lies just ahead.
    t.first();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.field(0).asInteger(), 1);
    t.next();
    // The delete runs through the fixture's own statement, not through this component, while the
    // cursor sits on id 2.
    sql(QStringLiteral("DELETE FROM DRIVER WHERE ID_DRIVER = 3"));
    // Ids 1 and 2 were already visited before the delete, so the walk below starts at the row
    // after id 2 and must jump to id 4.
    QList<qint64> seen{1, 2};
    for (t.next(); !t.eof(); t.next())
        seen << t.field(0).asInteger();
    QList<qint64> expected;
    for (int i = 1; i <= 150; ++i)
        if (i != 3)
            expected << i;
    EXPECT_EQ(seen, expected);
    // The cursor stays on the last row once eof is reached.
    EXPECT_EQ(t.field(0).asInteger(), 150);

    // last() both moves to the final row and sets eof, just as first() sets bof.
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.field(0).asInteger(), 150);
    t.prior();
    EXPECT_EQ(t.field(0).asInteger(), 149);
    t.first();
    // prior() on the first row does not move: bof turns true and the cursor stays on id 1.
    t.prior();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.field(0).asInteger(), 1);
}

TEST_F(DatasetTest, LocateExactAndCaseInsensitivePrefix)
{
    Dataset t = driverTable();
    t.open();
    // Id 7 has a lower-case last name that starts with id 2's name. The prefix "ИВАН" therefore
    // matches both rows, and id 2 wins because the search from row 1 reaches it first.
    addDriver(t, 1, QStringLiteral("Петров"), QStringLiteral("Пётр"));
    addDriver(t, 2, QStringLiteral("Иванов"), QStringLiteral("Иван"));
    addDriver(t, 7, QStringLiteral("иванова"), QStringLiteral("Мария"));

    struct Case {
        const char *field;
        QVariant value;
        LocateMode mode;
        int expectId; // 0: not found, cursor stays
    };
    // An integer field accepts the numeric text "2" and a lower-case field name. Text "abc"
    // against it fails without throwing. An exact text match is case-sensitive, so "иванов" misses
    // "Иванов". The prefix "иванова" matches only id 7 because "Иванов" is shorter than it.
    const Case cases[] = {
        {"ID_DRIVER", 7, LocateMode::Exact, 7},
        {"id_driver", QStringLiteral("2"), LocateMode::Exact, 2},
        {"ID_DRIVER", 5, LocateMode::Exact, 0},
        {"ID_DRIVER", QStringLiteral("abc"), LocateMode::Exact, 0},
        {"LASTN_DRIV", QStringLiteral("Иванов"), LocateMode::Exact, 2},
        {"LASTN_DRIV", QStringLiteral("иванов"), LocateMode::Exact, 0},
        {"LASTN_DRIV", QStringLiteral("ИВАН"), LocateMode::CaseInsensitivePrefix, 2},
        {"LastN_Driv", QStringLiteral("иванова"), LocateMode::CaseInsensitivePrefix, 7},
        {"LASTN_DRIV", QStringLiteral("Сидор"), LocateMode::CaseInsensitivePrefix, 0},
    };
    for (const Case &c : cases) {
        // Going back to row 1 before each case lets a failed locate be checked by the cursor still
        // being on id 1.
        t.first(); // on row 1
        const bool found = t.locate(QString::fromLatin1(c.field), c.value, c.mode);
        EXPECT_EQ(found, c.expectId != 0) << c.field << " " << c.value.toString().toStdString();
        EXPECT_EQ(t.field(0).asInteger(), c.expectId ? c.expectId : 1) << c.field;
    }
    // An unknown field name throws DbError instead of returning false.
    EXPECT_THROW(t.locate(QStringLiteral("NO_SUCH"), 1), DbError);

    // After a locate the walk goes on from the row found.
    ASSERT_TRUE(t.locate(QStringLiteral("ID_DRIVER"), 2));
    // From id 2, next() reaches id 7, the third row by arrival.
    t.next();
    EXPECT_EQ(t.field(0).asInteger(), 7);
}

TEST_F(DatasetTest, FieldsByNameAndPositionWithConversions)
{
    // The table name is written in mixed case; field names come back in upper case (ID_RECORD),
    // whatever case was used to open or look them up.
    Dataset ev(Dataset::Kind::Table, QStringLiteral("ev"), QStringLiteral("EvenJrn"));
    ev.open();
    ev.append();
    ev.fieldByName(QStringLiteral("id_record")).setInteger(1);
    ev.fieldByName(QStringLiteral("DATE_EVEN")).setDate(QDate(2024, 3, 9));
    // A time without a leading zero, "9:05:07", is accepted and read back as "09:05:07".
    ev.fieldByName(QStringLiteral("TIME_EVEN")).setString(QStringLiteral("9:05:07"));
    // The weight is written as text. It reads both as the float 12345.5 and as the text "12345.50"
    // exactly as written.
    ev.fieldByName(QStringLiteral("WCARGO")).setString(QStringLiteral("12345.50"));
    // The check below compares against comment.size() copies of the letter. The stored text may
    // therefore be cut to the field's size, but it must stay made only of whole characters.
    ev.fieldByName(QStringLiteral("COMMENT")).setString(QString(300, QChar(u'Ж')));
    ev.post();

    EXPECT_EQ(ev.field(0).name(), QStringLiteral("ID_RECORD"));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("Date_Even")).asDate(), QDate(2024, 3, 9));
    // A date reads as text in dd.mm.yyyy form: 9 March 2024 gives "09.03.2024".
    EXPECT_EQ(ev.fieldByName(QStringLiteral("DATE_EVEN")).asString(), QStringLiteral("09.03.2024"));
    EXPECT_EQ(ev.fieldByName(QStringLiteral("TIME_EVEN")).asString(), QStringLiteral("09:05:07"));
    EXPECT_DOUBLE_EQ(ev.fieldByName(QStringLiteral("WCARGO")).asFloat(), 12345.5);
    EXPECT_EQ(ev.fieldByName(QStringLiteral("WCARGO")).asString(), QStringLiteral("12345.50"));
    const Field comment = ev.fieldByName(QStringLiteral("COMMENT"));
    EXPECT_EQ(comment.asString(), QString(comment.size(), QChar(u'Ж')));
    EXPECT_GT(comment.size(), 0);
    // Unwritten fields: texts empty (not NULL in the table), numbers without a value.
    EXPECT_EQ(ev.fieldByName(QStringLiteral("PROPCARGO")).asString(), QString());
    // Checks at the SQL level that the unwritten text column holds empty text and not NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE PROPCARGO IS NULL")).toInt(), 0);
    EXPECT_TRUE(ev.fieldByName(QStringLiteral("ID_CARGO")).isNull());
    // The unwritten integer is NULL, yet asInteger still gives 0.
    EXPECT_EQ(ev.fieldByName(QStringLiteral("ID_CARGO")).asInteger(), 0);
    EXPECT_THROW(ev.fieldByName(QStringLiteral("NO_FIELD")), DbError);
    // Position 99 is out of range and throws DbError rather than giving an empty field.
    EXPECT_THROW(ev.field(99), DbError);

    // A weight text with a comma is not a number; a letter is not an integer.
    ev.edit();
    ev.fieldByName(QStringLiteral("WCARGO")).setString(QStringLiteral("12,5"));
    // setString accepts "12,5" for the weight, and the error appears only when asFloat converts
    // it. ID_CARGO and DATE_EVEN instead refuse bad text at write time, including the impossible
    // date 31 February.
    EXPECT_THROW(ev.fieldByName(QStringLiteral("WCARGO")).asFloat(), ConvertError);
    EXPECT_THROW(ev.fieldByName(QStringLiteral("ID_CARGO")).setString(QStringLiteral("x1")), ConvertError);
    EXPECT_THROW(ev.fieldByName(QStringLiteral("DATE_EVEN")).setString(QStringLiteral("31.02.2024")), ConvertError);
    // cancel() drops the edit buffer, so the value posted earlier, "12345.50", comes back.
    ev.cancel();
    EXPECT_EQ(ev.fieldByName(QStringLiteral("WCARGO")).asString(), QStringLiteral("12345.50"));
    // Writing outside edit or insert is refused.
    EXPECT_THROW(ev.fieldByName(QStringLiteral("WCARGO")).setString(QStringLiteral("1")), DbError);
}

TEST_F(DatasetTest, EditPostChangesOnlyThatRowAndCancelKeepsIt)
{
    Dataset t = driverTable();
    t.open();
    addDriver(t, 1, QStringLiteral("Один"));
    addDriver(t, 2, QStringLiteral("Два"));
    // The cursor is put on id 1 so that edit() and post() touch only that row.
    ASSERT_TRUE(t.locate(QStringLiteral("ID_DRIVER"), 1));
    t.edit();
    t.fieldByName(QStringLiteral("LASTN_DRIV")).setString(QStringLiteral("Первый"));
    t.post();
    t.edit();
    t.fieldByName(QStringLiteral("LASTN_DRIV")).setString(QStringLiteral("Отменённый"));
    // cancel() discards "Отменённый". The column query shows that only the posted change reached
    // the table and row 2 kept "Два".
    t.cancel();
    EXPECT_EQ(zvtest::TempDatabase::column(QStringLiteral("SELECT LASTN_DRIV FROM DRIVER ORDER BY ID_DRIVER")),
              (QStringList{QStringLiteral("Первый"), QStringLiteral("Два")}));
    // A pending change is stored by moving on, as the grids expect.
    t.edit();
    t.fieldByName(QStringLiteral("LASTN_DRIV")).setString(QStringLiteral("Перв"));
    t.next();
    // Read through the fixture's own query, so the value checked is the one in the database.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LASTN_DRIV FROM DRIVER WHERE ID_DRIVER=1")).toString(),
              QStringLiteral("Перв"));
    // Closing drops it.
    t.edit();
    t.fieldByName(QStringLiteral("LASTN_DRIV")).setString(QStringLiteral("Никогда"));
    // close() discards the pending edit instead of posting it, unlike next() above.
    t.close();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DRIVER WHERE LASTN_DRIV='Никогда'")).toInt(), 0);
}

// An insert or change that the engine refuses leaves nothing behind, and a
// later operation on the same component does not store it either.
TEST_F(DatasetTest, RefusedStoreLeavesNoHalfRow)
{
    // Two refusal rules, one for insert and one for update, both fire when the last name is 'BAD'
    // and carry the message checked below.
    zvtest::TempDatabase::refuse(QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON DRIVER"),
                                 QStringLiteral("refused by the test"), QStringLiteral("NEW.LASTN_DRIV = 'BAD'"));
    zvtest::TempDatabase::refuse(QStringLiteral("refuse_upd"), QStringLiteral("BEFORE UPDATE ON DRIVER"),
                                 QStringLiteral("refused by the test"), QStringLiteral("NEW.LASTN_DRIV = 'BAD'"));
    Dataset t = driverTable();
    t.open();
    addDriver(t, 1, QStringLiteral("Хороший"));

    t.append();
    t.fieldByName(QStringLiteral("ID_DRIVER")).setInteger(2);
    t.fieldByName(QStringLiteral("LASTN_DRIV")).setString(QStringLiteral("BAD"));
    try {
        // post() must throw, and the refusal's text must reach DbError's message.
        t.post();
        FAIL() << "post must fail";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused by the test")));
    }
    // After the failed post the state is back to Browse, so no refused row is left pending.
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    // Moving and closing would post a pending row; the count of 1 shows nothing was stored again.
    t.first();
    t.next();
    t.close();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DRIVER")).toInt(), 1);

    t.open();
    t.edit();
    t.fieldByName(QStringLiteral("LASTN_DRIV")).setString(QStringLiteral("BAD"));
    // The update is refused; the next() that follows must not retry it, so the only row keeps
    // "Хороший".
    EXPECT_THROW(t.post(), DbError);
    t.next();
    EXPECT_EQ(scalar(QStringLiteral("SELECT LASTN_DRIV FROM DRIVER")).toString(), QStringLiteral("Хороший"));
}

TEST_F(DatasetTest, RemoveMovesToNextThenPriorRow)
{
    Dataset t = driverTable();
    t.open();
    for (int i = 1; i <= 3; ++i)
        addDriver(t, i, QStringLiteral("N%1").arg(i));
    // Removing id 2, a middle row, moves to the next row, id 3. Removing id 3, now the last row,
    // falls back to id 1. Removing id 1 leaves an empty set at eof.
    ASSERT_TRUE(t.locate(QStringLiteral("ID_DRIVER"), 2));
    t.remove();
    EXPECT_EQ(t.field(0).asInteger(), 3);
    t.remove();
    EXPECT_EQ(t.field(0).asInteger(), 1);
    t.remove();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());
    // remove() on an empty set throws DbError.
    EXPECT_THROW(t.remove(), DbError);
    // idsInOrder gives an empty list, which confirms that every row is gone.
    EXPECT_EQ(idsInOrder(t), QList<qint64>());
}

TEST_F(DatasetTest, PictureRoundTripAsBitmap)
{
    // A 16 by 8 red image with one blue pixel at (3,4). The round trip checks size and a single
    // pixel, not only the fill colour.
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.setPixel(3, 4, qRgb(0, 0, 255));
    Dataset ev(Dataset::Kind::Table, QStringLiteral("ev"), QStringLiteral("EVENJRN"));
    ev.open();
    ev.append();
    ev.fieldByName(QStringLiteral("ID_RECORD")).setInteger(1);
    // The field name is given in lower case. The stored bytes must start with "BM", the BMP file
    // signature.
    ev.setPicture(QStringLiteral("picturecar"), img);
    ev.post();
    // Closing and reopening makes the picture come from the database rather than from the edit
    // buffer.
    ev.close();
    ev.open();
    const QByteArray bytes = ev.fieldByName(QStringLiteral("PICTURECAR")).asBytes();
    EXPECT_TRUE(bytes.startsWith("BM"));
    const QImage back = ev.picture(QStringLiteral("PICTURECAR"));
    ASSERT_EQ(back.size(), img.size());
    EXPECT_EQ(back.pixel(3, 4), img.pixel(3, 4));
    EXPECT_EQ(back.pixel(0, 0), img.pixel(0, 0));
}

// The engine numbers ID_DOCUMEN of every new journal row above every number
// held by a journal row or a document.
TEST_F(DatasetTest, DocumentNumberOfNewJournalRows)
{
    Dataset ev(Dataset::Kind::Table, QStringLiteral("ev"), QStringLiteral("EVENJRN"));
    ev.open();
    // Appends a row with only ID_RECORD set and reads ID_DOCUMEN after post(). The engine fills
    // that value in, and the cursor stays on the posted row so it can be read back.
    auto addEvent = [&](int id) {
        ev.append();
        ev.fieldByName(QStringLiteral("ID_RECORD")).setInteger(id);
        ev.post();
        return ev.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger();
    };
    EXPECT_EQ(addEvent(1), 1);
    EXPECT_EQ(addEvent(2), 2);
    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN) VALUES (10)"));
    // DOCUMENT holds 10, above the journal's highest number, 2, so the new row gets 11.
    EXPECT_EQ(addEvent(3), 11);
    // The row with the greatest number goes; its document stays and keeps its number.
    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN) VALUES (11)"));
    ASSERT_TRUE(ev.locate(QStringLiteral("ID_RECORD"), 3));
    ev.remove();
    // The journal row with 11 was removed but document 11 remains. The next number is therefore
    // 12, not 11 again.
    EXPECT_EQ(addEvent(4), 12);
    // Each journal row must hold a different document number.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT ID_DOCUMEN) FROM EVENJRN")).toInt(),
              scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt());
}

TEST_F(DatasetTest, QueryParametersTypedNamedAndNull)
{
    sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_TRANSP) VALUES "
                       "(1,'2024-01-31','10:00:00',5), (2,'2024-02-01','09:00:00',5), "
                       "(3,'2024-02-01','08:00:00',6), (4,'2023-12-31','23:00:00',5)"));
    // A query component has no table name; its text is built line by line with sql().add().
    Dataset q(Dataset::Kind::Query, QStringLiteral("q"));
    q.sql().add(QStringLiteral("select ID_RECORD from EVENJRN"));
    // The SQL writes the names in a different case than declareParam, and IN_T appears twice; both
    // uses must bind the same value.
    q.sql().add(QStringLiteral("where DATE_EVEN = :in_date and (ID_TRANSP = :IN_T or :IN_T is null)"));
    q.sql().add(QStringLiteral("order by DATE_EVEN, TIME_EVEN"));
    // The declared types drive conversion: the text "01.02.2024" becomes a date and "6" becomes an
    // integer.
    q.declareParam(QStringLiteral("IN_DATE"), ParamType::Date);
    q.declareParam(QStringLiteral("IN_T"), ParamType::Integer);

    struct Case {
        QVariant date;
        QVariant transp;
        QList<qint64> ids;
    };
    const Case cases[] = {
        {QDate(2024, 2, 1), QVariant(), {3, 2}},
        {QDate(2024, 2, 1), 5, {2}},
        {QStringLiteral("01.02.2024"), QStringLiteral("6"), {3}},
        {QVariant(), QVariant(), {}}, // no date: NULL matches nothing
        {QDate(), QVariant(), {}},    // invalid date is NULL too
        {QDate(2023, 12, 31), QVariant(), {4}},
    };
    for (const Case &c : cases) {
        // Closing and clearing values before each case keeps any value from leaking out of the
        // previous case.
        q.close();
        q.clearParamValues();
        q.setParam(QStringLiteral("In_Date"), c.date);
        q.setParam(QStringLiteral("IN_T"), c.transp);
        q.open();
        QList<qint64> ids;
        for (; !q.eof(); q.next())
            ids << q.field(0).asInteger();
        EXPECT_EQ(ids, c.ids) << c.date.toString().toStdString();
        // recordCount must agree with the number of rows walked.
        EXPECT_EQ(q.recordCount(), c.ids.size());
    }
    // "x" cannot convert to the declared integer, so setParam throws ConvertError.
    EXPECT_THROW(q.setParam(QStringLiteral("IN_T"), QStringLiteral("x")), ConvertError);

    // A parameter asked only whether it is given, of each type.
    const struct {
        ParamType type;
        QVariant value;
        int count;
    } given[] = {
        {ParamType::Integer, QVariant(), 0},     {ParamType::Integer, 5, 4},
        {ParamType::Date, QDate(2024, 2, 1), 4}, {ParamType::Text, QStringLiteral("Ж"), 4},
        {ParamType::Float, 2.5, 4},              {ParamType::Text, QVariant(), 0},
    };
    for (const auto &g : given) {
        Dataset c(Dataset::Kind::Query, QStringLiteral("c"));
        // ":P" and ":p" name the same parameter. The count is 4, all journal rows, when the value
        // is given and 0 when it is NULL, whatever its type.
        c.sql().add(QStringLiteral("select COUNT(*) from EVENJRN where :P IS NOT NULL and not (:p is  null)"));
        c.declareParam(QStringLiteral("P"), g.type);
        c.setParam(QStringLiteral("P"), g.value);
        c.open();
        EXPECT_EQ(c.field(0).asInteger(), g.count) << g.value.toString().toStdString();
    }
}

TEST_F(DatasetTest, StatementsAndRefusedTexts)
{
    sql(QStringLiteral("INSERT INTO MEMD (F1, F2) VALUES ('1', '100'), ('2', '200')"));
    Dataset q(Dataset::Kind::Query, QStringLiteral("q"));
    q.sql().add(QStringLiteral("DELETE FROM MemD"));
    EXPECT_THROW(q.open(), DbError); // a statement has no result to open
    // The failed open did not run the delete: both rows are still there.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MEMD")).toInt(), 2);
    // execSql returns the number of rows affected, here the 2 rows deleted.
    EXPECT_EQ(q.execSql(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MEMD")).toInt(), 0);

    q.sql().clear();
    q.sql().add(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    try {
        q.open();
        FAIL();
    } catch (const DbError &e) {
        // The engine's message must name the missing table; the check ignores case.
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"), Qt::CaseInsensitive));
    }
    // A failed open leaves the component inactive.
    EXPECT_FALSE(q.active());
    Dataset t(Dataset::Kind::Table, QStringLiteral("t"), QStringLiteral("NO_SUCH_TABLE"));
    EXPECT_THROW(t.open(), DbError);
    EXPECT_FALSE(t.active());
}

// Result columns that share a name: the first keeps it, later ones get _1, _2 ...
TEST_F(DatasetTest, DuplicateColumnNamesNumbered)
{
    sql(QStringLiteral("INSERT INTO OWNER (ID_OWNER, BANK) VALUES (1, 'Банк1')"));
    sql(QStringLiteral("INSERT INTO POKUP (ID_POKUP, BANK) VALUES (1, 'Банк2')"));
    sql(QStringLiteral("INSERT INTO POST (ID_POST, BANK) VALUES (1, 'Банк3')"));
    Dataset q(Dataset::Kind::Query, QStringLiteral("q"));
    q.sql().add(QStringLiteral("select o.*, p.*, s.* from (OWNER o left join POKUP p on p.ID_POKUP = o.ID_OWNER)"));
    q.sql().add(QStringLiteral("left join POST s on s.ID_POST = o.ID_OWNER"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("BANK")).asString(), QStringLiteral("Банк1"));
    // The numbered names are matched without regard to case, like any other field name.
    EXPECT_EQ(q.fieldByName(QStringLiteral("bank_1")).asString(), QStringLiteral("Банк2"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("BANK_2")).asString(), QStringLiteral("Банк3"));
    // INN appears in all three tables, so INN_2 is POST's. It was never written and reads as empty
    // text.
    EXPECT_EQ(q.fieldByName(QStringLiteral("INN_2")).asString(), QString());
    // There are only three BANK columns, so fieldIndex gives -1 for BANK_3 rather than throwing,
    // unlike fieldByName.
    EXPECT_EQ(q.fieldIndex(QStringLiteral("BANK_3")), -1);
}

// Dates compare and sort as dates, also against a dd.mm.yyyy literal typed
// into a condition; weight texts compare as numbers; names written with the
// table's name work where the text gives the table an alias.
TEST_F(DatasetTest, DialectDatesWeightsAndTableNames)
{
    // Dates are stored in ISO form and weights as text.
    sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) VALUES "
                       "(1,'2008-02-01','10:00:00','950'), (2,'2008-01-15','09:00:00','12000.5'), "
                       "(3,'2009-01-01','08:00:00','1000'), (4,'2007-12-31','23:59:59','99')"));
    // Row 5 holds a date-like text in COMMENT, to check that a text column keeps its literal
    // unconverted.
    sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, COMMENT) VALUES "
                       "(5,'2010-06-01','08:00:00','5','01.02.2008')"));
    struct Case {
        const char *where;
        QList<qint64> ids;
        bool fileOnly = false;
    };
    // '1.2.2008' without leading zeros is still a date and excludes only id 1. WCARGO > '999'
    // compares numbers: 12000.5 and 1000 pass and 950 does not, while as text '12000.5' would sort
    // below '999'.
    const Case cases[] = {
        {"EVENJRN.DATE_EVEN = '01.02.2008'", {1}},  {"EVENJRN.DATE_EVEN BETWEEN '01.01.2008' AND '31.12.2008'", {2, 1}},
        {"EJ.DATE_EVEN > '2008-01-31'", {1, 3, 5}}, {"EVENJRN.DATE_EVEN <> '1.2.2008'", {4, 2, 3, 5}},
        {"EVENJRN.COMMENT = '01.02.2008'", {5}}, // a text keeps its literal
        {"evenjrn.WCARGO > '999'", {2, 3}},         {"EVENJRN.WCARGO BETWEEN  '100'  AND  '1000'", {1, 3}},
        {"EVENJRN.WCARGO = '1000'", {3}},           {"EVENJRN.COMMENT = 'EVENJRN.DATE_EVEN'", {}},
        // A bare number against a weight's text: the file compares them as
        // numbers, a server refuses the comparison (the program's own
        // conditions cast the weight to a number).
        {"evenjrn.WCARGO > 999", {2, 3}, true},     {"EVENJRN.WCARGO BETWEEN  100  AND  1000", {1, 3}, true},
    };
    for (const Case &c : cases) {
        // Cases marked fileOnly are skipped when the fixture runs against a server.
        if (c.fileOnly && zvtest::TempDatabase::onServer())
            continue;
        Dataset q(Dataset::Kind::Query, QStringLiteral("q"));
        // The text gives EVENJRN the alias EJ, and most conditions still name EVENJRN.
        q.sql().add(QStringLiteral("SELECT EJ.* FROM ((EVENJRN EJ"));
        q.sql().add(QStringLiteral("LEFT JOIN CARGO C ON C.ID_CARGO=EJ.ID_CARGO)"));
        q.sql().add(QStringLiteral("LEFT JOIN DRIVER D ON D.ID_DRIVER=EJ.ID_DRIVER)"));
        q.sql().add(QStringLiteral(" where ") + QString::fromLatin1(c.where));
        q.sql().add(QStringLiteral("ORDER BY DATE_EVEN, TIME_EVEN"));
        q.open();
        QList<qint64> ids;
        for (; !q.eof(); q.next())
            ids << q.field(0).asInteger();
        EXPECT_EQ(ids, c.ids) << c.where;
    }
    Dataset all(Dataset::Kind::Query, QStringLiteral("q"));
    // Descending dates give 2010, 2009, 1 Feb 2008, 15 Jan 2008, 2007, which is ids 5, 3, 1, 2, 4;
    // that order holds only if the values sort as dates.
    all.sql().add(QStringLiteral("SELECT ID_RECORD FROM EVENJRN ORDER BY DATE_EVEN DESC"));
    all.open();
    QList<qint64> ids;
    for (; !all.eof(); all.next())
        ids << all.field(0).asInteger();
    EXPECT_EQ(ids, (QList<qint64>{5, 3, 1, 2, 4}));
}

TEST_F(DatasetTest, QueryCursorAndLocate)
{
    // 1500 rows come from a recursive CTE. Row 0 is inserted afterwards, so there are 1501 rows
    // and id 0 is last in arrival order.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                       "INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) SELECT i, 'Груз ' || i, 'К' || i FROM n"));
    sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (0, 'нулевой')"));
    Dataset q(Dataset::Kind::Query, QStringLiteral("q"));
    q.sql().add(QStringLiteral("select * from cargo"));
    q.open();
    EXPECT_EQ(q.recordCount(), 1501); // counted by the engine: the result is still being read
    // The prefix "груз 59" would also match "Груз 590" to "Груз 599"; id 59 is found because it
    // arrives first.
    EXPECT_TRUE(q.locate(QStringLiteral("NAMECARGO"), QStringLiteral("груз 59"), LocateMode::CaseInsensitivePrefix));
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_CARGO")).asInteger(), 59);
    EXPECT_TRUE(q.locate(QStringLiteral("ID_CARGO"), 1255)); // beyond the rows read at open
    // recNo counts from zero, so id 1255 sits at 1254.
    EXPECT_EQ(q.recNo(), 1254);
    EXPECT_FALSE(q.locate(QStringLiteral("CODCARGO"), QStringLiteral("К9999")));
    EXPECT_FALSE(q.locate(QStringLiteral("ID_CARGO"), QStringLiteral("abc"))); // not a number, not row 0
    EXPECT_FALSE(q.locate(QStringLiteral("ID_CARGO"), QVariant()));
    // The failed locates leave the cursor on id 1255.
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_CARGO")).asInteger(), 1255);
    q.last();
    EXPECT_TRUE(q.eof());
    // The last row is id 0, at recNo 1500, and prior() goes back to id 1500.
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_CARGO")).asInteger(), 0);
    EXPECT_EQ(q.recNo(), 1500);
    q.prior();
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_CARGO")).asInteger(), 1500);
    // A query result is read-only: edit() and append() throw DbError.
    EXPECT_THROW(q.edit(), DbError);
    EXPECT_THROW(q.append(), DbError);
}

TEST_F(DatasetTest, MissingDatabaseFileIsReportedAndNotCreated)
{
    // This directory is never created, so no database file exists there.
    const QString empty = tmp.path() + QStringLiteral("/nowhere");
    Database::setDirectory(empty);
    Dataset t(Dataset::Kind::Table, QStringLiteral("t"), QStringLiteral("EVENJRN"));
    try {
        t.open();
        FAIL();
    } catch (const DbError &e) {
        // The message must name the expected file, zv.db.
        EXPECT_TRUE(e.message().contains(QStringLiteral("zv.db")));
    }
    // The failed open must not create the file.
    EXPECT_FALSE(QFile::exists(empty + QStringLiteral("/zv.db")));
}

TEST_F(DatasetTest, FileThatIsNotADatabaseIsReported)
{
    const QString bad = tmp.path() + QStringLiteral("/bad");
    QDir().mkpath(bad);
    QFile f(bad + QStringLiteral("/zv.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' stand where the database file is expected.
    f.write(QByteArray(4096, 'x'));
    f.close();
    Database::setDirectory(bad);
    Dataset t(Dataset::Kind::Table, QStringLiteral("t"), QStringLiteral("EVENJRN"));
    EXPECT_THROW(t.open(), DbError);
    QFile check(bad + QStringLiteral("/zv.db"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The failed open must leave the file's bytes as they were.
    EXPECT_EQ(check.readAll(), QByteArray(4096, 'x'));
}

// The data module's shared queries, identifiers and error boxes on a
// database made by the catalogue (with the demo reference data).
#include "storefixture.h"

#include "base/paths.h"
#include "store/core/dberrorbox.h"
#include "store/core/serverdialect.h"

#include <QFile>
#include <QSettings>

using namespace zv::store;

namespace {

// Aggregate-initialised in this field order. mode 0 is recorded as event type 126 and any other
// mode as 127. paired goes to RESFIELD_2 and defaults to 0, which counts as an open event in the
// pair search.
struct Event {
    int id;
    QDate date;
    QString time;
    int mode;
    int transp;
    int driver;
    int oper;
    int cargo;
    int cargoType;
    QString weight;
    QString comment;
    int paired = 0;
};

// Appends an event the way the recording does, returning its document number.
qint64 addEvent(TBVDMod1 &dm, const Event &e)
{
    // The journal table dataset stays open across calls. OpenIfClosed opens it only on first use.
    Dataset &t = dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    t.append();
    t.fieldByName(QStringLiteral("ID_RECORD")).setInteger(e.id);
    t.fieldByName(QStringLiteral("DATE_EVEN")).setDate(e.date);
    t.fieldByName(QStringLiteral("TIME_EVEN")).setString(e.time);
    t.fieldByName(QStringLiteral("ID_EVENTYP")).setInteger(e.mode == 0 ? 126 : 127);
    t.fieldByName(QStringLiteral("MODE_EN_DP")).setInteger(e.mode);
    t.fieldByName(QStringLiteral("ID_TRANSP")).setInteger(e.transp);
    t.fieldByName(QStringLiteral("ID_DRIVER")).setInteger(e.driver);
    t.fieldByName(QStringLiteral("ID_OPERAT")).setInteger(e.oper);
    t.fieldByName(QStringLiteral("ID_CARGO")).setInteger(e.cargo);
    t.fieldByName(QStringLiteral("ID_CARGOTY")).setInteger(e.cargoType);
    t.fieldByName(QStringLiteral("WCARGO")).setString(e.weight);
    t.fieldByName(QStringLiteral("COMMENT")).setString(e.comment);
    t.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(e.paired);
    t.fieldByName(QStringLiteral("AT_OP_AUTO")).setInteger(0);
    // ID_DOCUMEN is never set here. The number read back after post is whatever the database
    // filled in when the row was inserted.
    t.post();
    return t.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger();
}

// Starts at first(), so the cursor's earlier position does not matter, and leaves the cursor at
// eof.
QStringList column(Dataset &q, const QString &name)
{
    QStringList values;
    for (q.first(); !q.eof(); q.next())
        values << q.fieldByName(name).asString();
    return values;
}

} // namespace

class DataModuleTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base setup has to create the database before demo data can be added to it.
        StoreTest::SetUp();
        addDemoData(dir);
    }
};

// Every shared query runs unchanged, on an empty journal and on a filled one.
TEST_F(DataModuleTest, EverySharedQueryRunsAsWritten)
{
    struct Q {
        Dataset *ds;
        const char *name;
    };
    auto &m = dm();
    const Q queries[] = {
        {&m.BVQWrEvJrn, "BVQWrEvJrn"},
        {&m.BVQFindPair, "BVQFindPair"},
        {&m.BVQSelEven, "BVQSelEven"},
        {&m.BVQEvenJrn, "BVQEvenJrn"},
        {&m.BVQRepEJ, "BVQRepEJ"},
        {&m.BVQImpJrn, "BVQImpJrn"},
        {&m.BVQDoc, "BVQDoc"},
        {&m.BVQDocEv, "BVQDocEv"},
        {&m.BVQTransport, "BVQTransport"},
        {&m.BVQTsEv, "BVQTsEv"},
        {&m.BVQTsTypes, "BVQTsTypes"},
        {&m.BVQModel, "BVQModel"},
        {&m.BVQOwner, "BVQOwner"},
        {&m.BVQTrailer, "BVQTrailer"},
        {&m.BVQDriver, "BVQDriver"},
        {&m.BVQRefCargo, "BVQRefCargo"},
        {&m.BVQCargoTypes, "BVQCargoTypes"},
        {&m.BVQEven, "BVQEven"},
        {&m.BVQDocTypes, "BVQDocTypes"},
        {&m.BVQGrOtpr, "BVQGrOtpr"},
        {&m.BVQGrPol, "BVQGrPol"},
        {&m.BVQPokup, "BVQPokup"},
        {&m.BVQPost, "BVQPost"},
        {&m.BVQEdIzm, "BVQEdIzm"},
        {&m.BVQUpakov, "BVQUpakov"},
        {&m.BVQUser, "BVQUser"},
        {&m.BVQOperUs, "BVQOperUs"},
        {&m.BVQPassJrn, "BVQPassJrn"},
    };
    // Round 0 runs every query on an empty journal. Round 1 first adds a tare event and a loaded
    // event on the date used as IN_DATE.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            const QDate day(2024, 5, 6);
            addEvent(m, {1, day, QStringLiteral("08:00:00"), 1, 1, 1, 2, 0, 105, QStringLiteral("10300"), {}});
            addEvent(m, {2, day, QStringLiteral("09:00:00"), 0, 1, 1, 2, 1, 1, QStringLiteral("25300"), {}});
        }
        for (const Q &q : queries) {
            // The query's SQL must still equal the shared text, so an earlier use has not
            // rewritten it.
            EXPECT_EQ(q.ds->sql().lines(), TBVDMod1::sharedQueryText(QString::fromLatin1(q.name))) << q.name;
            EXPECT_FALSE(q.ds->sql().isEmpty()) << q.name;
            q.ds->close();
            // IN_DATE is set on every query before it opens.
            q.ds->setParam(QStringLiteral("IN_DATE"), QDate(2024, 5, 6));
            try {
                q.ds->open();
            } catch (const DbError &e) {
                ADD_FAILURE() << q.name << ": " << e.what();
            }
            EXPECT_GT(q.ds->fieldCount(), 1) << q.name;
            q.ds->close();
        }
        // One MEMD row is inserted in each round, so the clearing query must report exactly one
        // row affected both times.
        sql(QStringLiteral("INSERT INTO MEMD (F1) VALUES ('1')"));
        EXPECT_EQ(m.BVQClearMemD.execSql(), 1);
    }
}

// The day's journal: names through the joins, empty names for dangling or
// zero links, the driver's name without patronymic, and the journal's own
// values under the names it shares with the document.
TEST_F(DataModuleTest, DayJournalNamesAndSharedColumnNames)
{
    auto &m = dm();
    const QDate day(2024, 5, 6);
    // Event 1 links to real rows: vehicle 1, driver 4, operator 2, cargo 1 and cargo type 1.
    const qint64 doc = addEvent(
        m, {1, day, QStringLiteral("10:15:00"), 0, 1, 4, 2, 1, 1, QStringLiteral("25000"), QStringLiteral("журнал")});
    // Event 2 links to nothing that exists: vehicle 99, driver 0, operator 55, cargo 0, cargo type
    // 777. Its event type is then set to 0 just below.
    addEvent(m, {2, day, QStringLiteral("09:05:00"), 1, 99, 0, 55, 0, 777, QStringLiteral("7000"), {}});
    sql(QStringLiteral("UPDATE EVENJRN SET ID_EVENTYP = 0 WHERE ID_RECORD = 2"));
    // Event 3 falls on the next day and must not appear in the day's journal.
    addEvent(m, {3, day.addDays(1), QStringLiteral("08:00:00"), 0, 1, 1, 2, 1, 1, QStringLiteral("1"), {}});
    // The document shares event 1's number but has a different weight and comment. This tells the
    // journal's values apart from the document's.
    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, WCARGO, COMMENT) "
                       "VALUES (%1, '2024-05-06', '10:15:00', '15000', 'документ')")
            .arg(doc));

    Dataset &q = m.BVQWrEvJrn;
    q.close();
    q.setParam(QStringLiteral("IN_DATE"), day);
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    // Record 2 (09:05) is expected before record 1 (10:15).
    EXPECT_EQ(column(q, QStringLiteral("ID_RECORD")), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));

    ASSERT_TRUE(q.locate(QStringLiteral("ID_RECORD"), 1));
    EXPECT_EQ(q.fieldByName(QStringLiteral("NameEven")).asString(), QStringLiteral("ВЗВЕШИВАНИЕ ТС С ГРУЗОМ"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("NAMECARGO")).asString(), QStringLiteral("Щебень гранитный фр. 5-20"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("CodCargo")).asString(), QStringLiteral("00-00000101"));
    // Driver 4 has an empty patronymic. The trailing space remains from joining the three parts
    // with blanks.
    EXPECT_EQ(q.fieldByName(QStringLiteral("FIO_D")).asString(), QStringLiteral("Ахмедов Рустам "));
    EXPECT_EQ(q.fieldByName(QStringLiteral("ShortN_Us")).asString(), QStringLiteral("Сидорова А. В."));
    EXPECT_EQ(q.fieldByName(QStringLiteral("StateNumb")).asString(), QStringLiteral("А123ВС71"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("COMMENT")).asString(), QStringLiteral("журнал"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("WCARGO")).asString(), QStringLiteral("25000"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), doc);
    // Columns that both tables have keep their plain name for the journal's value, and the
    // document's value gets a _1 suffix.
    EXPECT_EQ(q.fieldByName(QStringLiteral("COMMENT_1")).asString(), QStringLiteral("документ"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("WCARGO_1")).asString(), QStringLiteral("15000"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATE_DOC")).asDate(), day);

    ASSERT_TRUE(q.locate(QStringLiteral("ID_RECORD"), 2));
    for (const char *name : {"NameEven", "NameCargo", "NameCargoT", "FIO_D", "ShortN_Us", "LongN_User", "StateNumb",
                             "IDRF", "COMMENT_1"}) {
        EXPECT_EQ(q.fieldByName(QString::fromLatin1(name)).asString(), QString()) << name;
    }
    // Names are empty, but the journal's own link value 99 is still shown.
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_TRANSP")).asInteger(), 99);
}

TEST_F(DataModuleTest, PairSearchFindsOpenEventsOfOneVehicleAndMode)
{
    auto &m = dm();
    const QDate day(2024, 5, 6);
    // For vehicle 1 and mode 1 on the day, events 1 and 2 are open. Event 3 is already paired,
    // event 4 has mode 0, event 5 is another vehicle, and event 6 is on the day before.
    addEvent(m, {1, day, QStringLiteral("11:00:00"), 1, 1, 1, 2, 0, 105, QStringLiteral("10300"), {}});
    addEvent(m, {2, day, QStringLiteral("09:00:00"), 1, 1, 1, 2, 0, 105, QStringLiteral("10200"), {}});
    addEvent(m, {3, day, QStringLiteral("10:00:00"), 1, 1, 1, 2, 0, 105, QStringLiteral("10100"), {}, 1});
    addEvent(m, {4, day, QStringLiteral("10:30:00"), 0, 1, 1, 2, 1, 1, QStringLiteral("25000"), {}});
    addEvent(m, {5, day, QStringLiteral("10:40:00"), 1, 2, 1, 2, 0, 105, QStringLiteral("7900"), {}});
    addEvent(m, {6, day.addDays(-1), QStringLiteral("23:00:00"), 1, 1, 1, 2, 0, 105, QStringLiteral("1"), {}});

    struct Case {
        QDate from, to;
        QVariant transp;
        int mode;
        QStringList ids;
    };
    // The expected lists are in time order: event 2 (09:00) comes before event 1 (11:00), and
    // event 6 from the day before comes before both. An unknown vehicle or a null vehicle finds
    // nothing.
    const Case cases[] = {
        {day, day, 1, 1, {QStringLiteral("2"), QStringLiteral("1")}},
        {day, day, 1, 0, {QStringLiteral("4")}},
        {day.addDays(-1), day, 1, 1, {QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("1")}},
        {day, day, 2, 1, {QStringLiteral("5")}},
        {day, day, 3, 1, {}},
        {day, day, QVariant(), 1, {}},
    };
    Dataset &q = m.BVQFindPair;
    for (const Case &c : cases) {
        q.close();
        q.setParam(QStringLiteral("IN_DATE_BEG"), c.from);
        q.setParam(QStringLiteral("IN_DATE_END"), c.to);
        q.setParam(QStringLiteral("IN_ID_TRANSP"), c.transp);
        q.setParam(QStringLiteral("IN_MODE"), c.mode);
        q.open();
        EXPECT_EQ(column(q, QStringLiteral("ID_RECORD")), c.ids) << c.transp.toString().toStdString() << c.mode;
    }
    // The vehicle row comes along.
    q.close();
    q.setParam(QStringLiteral("IN_ID_TRANSP"), 2);
    q.setParam(QStringLiteral("IN_DATE_BEG"), day);
    q.setParam(QStringLiteral("IN_DATE_END"), day);
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("STATENUMB")).asString(), QStringLiteral("М456ОР71"));
    // The vehicle row's own id arrives as ID_TRANSP_1, next to the journal's ID_TRANSP.
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_TRANSP_1")).asInteger(), 2);
}

TEST_F(DataModuleTest, EventByIdWithOperatorNameAndWholeJournal)
{
    auto &m = dm();
    // Event 7 is entered by user 2, who has an OPERATOR row. Event 8 is entered by user 3, who has
    // none.
    addEvent(m, {7, QDate(2024, 5, 6), QStringLiteral("08:00:00"), 0, 2, 2, 2, 3, 1, QStringLiteral("30000"), {}});
    addEvent(m, {8, QDate(2024, 5, 7), QStringLiteral("08:00:00"), 0, 3, 3, 3, 3, 1, QStringLiteral("9000"), {}});
    Dataset &sel = m.BVQSelEven;
    sel.close();
    sel.setParam(QStringLiteral("IN_ID_RECORD"), 7);
    sel.open();
    EXPECT_EQ(sel.recordCount(), 1);
    EXPECT_EQ(sel.fieldByName(QStringLiteral("FIO_O")).asString(), QStringLiteral("Сидорова Анна Викторовна"));
    EXPECT_EQ(sel.fieldByName(QStringLiteral("FIO_D")).asString(), QStringLiteral("Смирнов Алексей Петрович"));
    // A user without an OPERATOR row has no operator name.
    sel.close();
    sel.setParam(QStringLiteral("IN_ID_RECORD"), 8);
    sel.open();
    EXPECT_EQ(sel.fieldByName(QStringLiteral("FIO_O")).asString(), QString());

    Dataset &all = m.BVQEvenJrn;
    // The whole journal takes no date parameter, so events from both days appear.
    TBVDMod1::OpenIfClosed(all);
    EXPECT_EQ(all.recordCount(), 2);
    ASSERT_TRUE(all.locate(QStringLiteral("ID_RECORD"), 7));
    EXPECT_EQ(all.fieldByName(QStringLiteral("NameModel")).asString(), QStringLiteral("МАЗ-5440"));
    EXPECT_EQ(all.fieldByName(QStringLiteral("NameTr")).asString(), QStringLiteral("НЕФАЗ-8560"));
    EXPECT_EQ(all.fieldByName(QStringLiteral("Name_Owner")).asString(), QStringLiteral("ООО \"АвтоТрансСервис\""));
}

// The journal filter appends " where " and conditions written with table
// names; dates typed as dd.mm.yyyy.
TEST_F(DataModuleTest, FilteredJournalWithConditionsOnTableNames)
{
    auto &m = dm();
    // Events 1 and 2 fall in February 2008, and event 3 in March. Event 3 alone combines cargo 1
    // with user 3.
    addEvent(m, {1, QDate(2008, 2, 1), QStringLiteral("08:00:00"), 0, 1, 4, 2, 1, 1, QStringLiteral("25000"), {}});
    addEvent(m, {2, QDate(2008, 2, 2), QStringLiteral("08:00:00"), 0, 2, 1, 2, 2, 1, QStringLiteral("12000"), {}});
    addEvent(m, {3, QDate(2008, 3, 1), QStringLiteral("08:00:00"), 0, 2, 1, 3, 1, 1, QStringLiteral("9000"), {}});
    struct Case {
        QStringList condition;
        QList<qint64> ids;
        bool refused = false;
    };
    const Case cases[] = {
        {{QStringLiteral("EVENJRN.DATE_EVEN BETWEEN  '01.02.2008'  AND  '29.02.2008'")}, {1, 2}},
        {{QStringLiteral(" (DRIVER.LASTN_DRIV = 'Ахмедов') AND (DRIVER.FIRSN_DRIV = 'Рустам') AND "
                         "(DRIVER.PATR_DRIV = '')")},
         {1}},
        {{QStringLiteral("CARGO.NAMECARGO  'Щебень гранитный фр. 5-20'  OR"),
          QStringLiteral("USERS.LONGN_USER = 'Орлов Павел Николаевич'")},
         {},
         true}, // a condition without an operator is the engine's error
        {{QStringLiteral("CARGO.NAMECARGO = 'Щебень гранитный фр. 5-20'  AND"),
          QStringLiteral("USERS.LONGN_USER = 'Орлов Павел Николаевич'")},
         {3}},
        {{QStringLiteral("EVENJRN.WCARGO > '10000'")}, {1, 2}},
        // A bare number against a weight's text: compared as numbers by the
        // file, refused by a server.
        {{QStringLiteral("EVENJRN.WCARGO > 10000")}, {1, 2}, zvtest::TempDatabase::onServer()},
        {{QStringLiteral("TRANSPORT.STATENUMB = 'М456ОР71'")}, {2, 3}},
    };
    const QStringList base = TBVDMod1::sharedQueryText(QStringLiteral("BVQRepEJ"));
    Dataset &q = m.BVQRepEJ;
    for (const Case &c : cases) {
        q.close();
        q.sql().clear();
        for (const QString &l : base)
            q.sql().add(l);
        // The condition lines are joined with newlines, so each one becomes its own line of the
        // query text, as the filter writes them.
        q.sql().add(QStringLiteral(" where ") + c.condition.join(QLatin1Char('\n')));
        if (c.refused) {
            EXPECT_THROW(q.open(), DbError);
            continue;
        }
        q.open();
        QList<qint64> ids;
        for (; !q.eof(); q.next())
            ids << q.fieldByName(QStringLiteral("ID_RECORD")).asInteger();
        // The ids are sorted because this test does not check the query's row order.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.condition.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(DataModuleTest, ReferenceListsOrderAndCargoKeepsTableOrder)
{
    auto &m = dm();
    // Asphalt sorts first by name but is inserted with the highest id. Finding it last shows that
    // the cargo list keeps table order.
    sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO, CODCARGO) VALUES (6, 'Асфальт', '00-1')"));
    TBVDMod1::OpenIfClosed(m.BVQRefCargo);
    const QStringList cargo = column(m.BVQRefCargo, QStringLiteral("NAMECARGO"));
    EXPECT_EQ(cargo.first(), QStringLiteral("Щебень гранитный фр. 5-20"));
    EXPECT_EQ(cargo.last(), QStringLiteral("Асфальт"));

    // Drivers are listed in name order, with the driver who has no patronymic shown with a
    // trailing blank.
    TBVDMod1::OpenIfClosed(m.BVQDriver);
    EXPECT_EQ(column(m.BVQDriver, QStringLiteral("FIO_D")),
              (QStringList{QStringLiteral("Ахмедов Рустам "), QStringLiteral("Иванов Иван Иванович"),
                           QStringLiteral("Кузнецов Дмитрий Сергеевич"), QStringLiteral("Смирнов Алексей Петрович")}));
    TBVDMod1::OpenIfClosed(m.BVQCargoTypes);
    const QStringList types = column(m.BVQCargoTypes, QStringLiteral("NAMECARGOT"));
    // The alphabet's order, letter case ignored: "Наливной" before "НЕ УКАЗАН".
    EXPECT_EQ(types, (QStringList{QStringLiteral("Наливной"), QStringLiteral("НЕ УКАЗАН"), QStringLiteral("Сыпучий"),
                                  QStringLiteral("Штучный")}));
}

TEST_F(DataModuleTest, VehicleByTagOrNumber)
{
    auto &m = dm();
    struct Case {
        QVariant rfid, number;
        QStringList found;
    };
    // Lookup by number alone, by tag alone, with neither given (no rows), and with both unknown
    // (no rows).
    const Case cases[] = {
        {QVariant(), QStringLiteral("К789ЕН50"), {QStringLiteral("К789ЕН50")}},
        {QStringLiteral("E2003412B802022"), QVariant(), {QStringLiteral("М456ОР71")}},
        {QVariant(), QVariant(), {}},
        {QStringLiteral("нет"), QStringLiteral("нет"), {}},
    };
    for (const Case &c : cases) {
        m.BVQTsEv.close();
        m.BVQTsEv.setParam(QStringLiteral("IN_RFID"), c.rfid);
        m.BVQTsEv.setParam(QStringLiteral("IN_STATENUMB"), c.number);
        m.BVQTsEv.open();
        EXPECT_EQ(column(m.BVQTsEv, QStringLiteral("STATENUMB")), c.found);
    }
    // The cursor is on the last case's empty result, but the field's type is still known.
    EXPECT_EQ(m.BVQTsEv.fieldByName(QStringLiteral("MaxW_Model")).type(), FieldType::Float);

    // A vehicle whose links name nothing is listed with empty names; a second
    // vehicle with the same number is allowed, lookups take the first.
    sql(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, ID_MODEL, ID_OWNER, ID_TRAILER) "
                       "VALUES (5, 'Ааа', 'А123ВС71', 99, 99, 99)"));
    // Vehicle 5 duplicates vehicle 1's number, and all its links point to rows that do not exist.
    m.BVQTransport.close();
    m.BVQTransport.open();
    // Five rows, so the demo data holds four vehicles and the join drops none of them.
    EXPECT_EQ(m.BVQTransport.recordCount(), 5);
    ASSERT_TRUE(m.BVQTransport.locate(QStringLiteral("ID_TRANSP"), 5));
    EXPECT_EQ(m.BVQTransport.recNo(), 0); // ordered by NAMETRANSP
    // Names from missing rows are null here, not empty strings.
    for (const char *name : {"NameModel", "W_EmptyMod", "NAME_OWNER", "Addr_Owner", "NAMETR", "W_EMPTYTR"})
        EXPECT_TRUE(m.BVQTransport.fieldByName(QString::fromLatin1(name)).isNull()) << name;
    TBVDMod1::OpenIfClosed(m.BVTTransport);
    ASSERT_TRUE(m.BVTTransport.locate(QStringLiteral("STATENUMB"), QStringLiteral("А123ВС71")));
    // locate stops at the first match, which is vehicle 1 and not the new vehicle 5.
    EXPECT_EQ(m.BVTTransport.field(0).asInteger(), 1);
}

// New identifiers: greatest plus one, 0 for an empty table, names in any
// letter case; a freed greatest identifier is never taken again (an event,
// vehicle or cargo would inherit the history of the deleted one).
TEST_F(DataModuleTest, GetMaxIdAndAllocation)
{
    auto &m = dm();
    EXPECT_EQ(m.GetMaxID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 0);
    // Table and column names in mixed case are accepted. NewRecordID keeps the last value handed
    // out.
    EXPECT_EQ(m.AllocateID(QStringLiteral("EvenJrn"), QStringLiteral("id_record")), 1);
    EXPECT_EQ(m.NewRecordID, 1);
    for (int id : {1, 2, 7})
        addEvent(m, {id, QDate(2024, 1, 1), QStringLiteral("08:00:00"), 0, 1, 1, 2, 1, 1, QStringLiteral("1"), {}});
    // The free GetMaxID function gives the same answer: 7 is the greatest, so 8 comes next.
    EXPECT_EQ(GetMaxID(QStringLiteral("evenjrn"), QStringLiteral("ID_RECORD")) + 1, 8);
    addEvent(m, {m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")),
                 QDate(2024, 1, 1),
                 QStringLiteral("08:00:00"),
                 0,
                 1,
                 1,
                 2,
                 1,
                 1,
                 QStringLiteral("1"),
                 {}});
    EXPECT_EQ(m.NewRecordID, 8);
    ASSERT_TRUE(m.BVTEvenJrn.locate(QStringLiteral("ID_RECORD"), 8));
    m.BVTEvenJrn.remove();
    // After 8 is deleted the table's maximum falls back to 7, but the mark remembers 8, so 9 is
    // handed out.
    EXPECT_EQ(GetMaxID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 7);
    EXPECT_EQ(m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 9);
    // The mark lives in the database: a restart does not forget it.
    Database::close();
    EXPECT_EQ(m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 10);
    // After every call, including a failing one, BVQRef1 is left closed with empty SQL.
    EXPECT_FALSE(m.BVQRef1.active());
    EXPECT_TRUE(m.BVQRef1.sql().isEmpty());

    EXPECT_THROW(m.GetMaxID(QStringLiteral("NO_TABLE"), QStringLiteral("ID")), DbError);
    EXPECT_FALSE(m.BVQRef1.active());
    EXPECT_TRUE(m.BVQRef1.sql().isEmpty());
    // The demo users bring USERS' greatest id to 3.
    EXPECT_EQ(m.GetMaxID(QStringLiteral("USERS"), QStringLiteral("ID_USER")), 3);
}

// Re-running a fixed query (close, parameters, open) shows a change and puts
// the cursor on the first row; OpenIfClosed leaves an open query as it is.
TEST_F(DataModuleTest, RerunRulesAndFreeQueryRetargeting)
{
    auto &m = dm();
    Dataset &q = m.BVQTsTypes;
    TBVDMod1::OpenIfClosed(q);
    // OpenIfClosed on an already open query must keep the cursor on the last row.
    q.last();
    const QString lastName = q.fieldByName(QStringLiteral("TSTYPES")).asString();
    TBVDMod1::OpenIfClosed(q);
    EXPECT_EQ(q.fieldByName(QStringLiteral("TSTYPES")).asString(), lastName);
    // The VALUES list has no column names, so it relies on TSTYPES having exactly two columns.
    sql(QStringLiteral("INSERT INTO TSTYPES VALUES (9, 'Автобус')"));
    TBVDMod1::CloseIfOpen(q);
    // The second CloseIfOpen finds the query closed and does nothing.
    TBVDMod1::CloseIfOpen(q);
    TBVDMod1::OpenIfClosed(q);
    // Reopening puts the cursor on the first row, where the new type is expected.
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(q.fieldByName(QStringLiteral("TSTYPES")).asString(), QStringLiteral("Автобус"));

    Dataset &ref = m.BVQRef;
    ref.close();
    ref.sql().clear();
    // One query object is reused for two-line SQL, a DELETE through execSql, and another table.
    ref.sql().add(QStringLiteral("SELECT * FROM DOCTYPES"));
    ref.sql().add(QStringLiteral(" ORDER BY NAMEDOC"));
    ref.open();
    EXPECT_EQ(ref.firstColumnName(), QStringLiteral("ID_DOCTYPE"));
    ref.close();
    ref.sql().clear();
    ref.sql().add(QStringLiteral("DELETE FROM MEMCARGO"));
    // MEMCARGO is empty, so no rows are deleted.
    EXPECT_EQ(ref.execSql(), 0);
    ref.sql().clear();
    ref.sql().add(QStringLiteral("SELECT * FROM TRANSPORT"));
    ref.open();
    // Indexes 2 and 9 are the catalogue's 1-based positions 3 and 10.
    EXPECT_EQ(ref.fieldNames().at(2), QStringLiteral("STATENUMB"));
    EXPECT_EQ(ref.fieldNames().at(9), QStringLiteral("IDRF"));
}

TEST_F(DataModuleTest, ErrorBoxTexts)
{
    struct Case {
        DbErrorKind kind;
        QString name;
        QString text;
    };
    const QString msg = QStringLiteral("no such table: EVENJRN");
    // The exact texts are checked, including the different spacing before the colon: " :" for Open
    // and WorkReread, ":" for Work and Delete, ": " for Lookup.
    const Case cases[] = {
        {DbErrorKind::Open, DisplayName::EvenJrn,
         QStringLiteral("Ошибка при открытии таблицы \"Журнал событий\" :no such table: EVENJRN")},
        {DbErrorKind::Work, QString(), QStringLiteral("Ошибка при работе с БД:no such table: EVENJRN")},
        {DbErrorKind::WorkReread, QString(), QStringLiteral("Ошибка при работе с БД :no such table: EVENJRN")},
        {DbErrorKind::Delete, DisplayName::Users,
         QStringLiteral("Ошибка при удалении из таб. \"Пользователи\":no such table: EVENJRN")},
        {DbErrorKind::Lookup, QString(), QStringLiteral("Ошибка: no such table: EVENJRN")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dbErrorText(c.kind, c.name, msg), c.text);
}

// With the database missing, the preparation's opening of the day's
// documents and journal shows the open-error boxes and goes on.
TEST_F(DataModuleTest, MissingDatabaseShowsOpenErrorAndGoesOn)
{
    auto &m = dm();
    // Database files are looked for in a directory that does not exist.
    Database::setDirectory(tmp.path() + QStringLiteral("/missing"));
    zv::Messages::clear();
    const bool docs = guardDb(DbErrorKind::Open, DisplayName::Document, [&] {
        m.BVQDoc.close();
        m.BVQDoc.setParam(QStringLiteral("IN_DATE"), QDate(2024, 5, 6));
        m.BVQDoc.open();
    });
    const bool jrn = guardDb(DbErrorKind::Open, DisplayName::EvenJrn, [&] {
        m.BVQWrEvJrn.close();
        m.BVQWrEvJrn.setParam(QStringLiteral("IN_DATE"), QDate(2024, 5, 6));
        m.BVQWrEvJrn.open();
        m.BVQWrEvJrn.last();
    });
    // Both guards return false instead of throwing, and each shows one error box.
    EXPECT_FALSE(docs);
    EXPECT_FALSE(jrn);
    const auto shown = zv::Messages::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].kind, zv::ShownMessage::Error);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Ошибка при открытии таблицы \"Документы\" :")));
    // The shown message names the database file.
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("zv.db")));
    EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("Ошибка при открытии таблицы \"Журнал событий\" :")));
    // Not an engine error: passes to the general error display.
    EXPECT_THROW(guardDb(DbErrorKind::Work, QString(), [] { throw ConvertError(QStringLiteral("x")); }), ConvertError);
}

TEST_F(DataModuleTest, AliasDirectoryFromAliasesIni)
{
    const QString prog = tmp.path() + QStringLiteral("/prog");
    QDir().mkpath(prog);
    zv::Paths::setProgramDir(prog);
    // The empty directory makes Database::directory() fall back to the alias file each time.
    Database::setDirectory(QString());
    struct Case {
        QString iniText; // empty: no file
        QString expected;
    };
    // No file gives the program's db subdirectory, an absolute PATH is used as is, and a relative
    // PATH is taken from the program directory. Any section other than [zv] is ignored.
    const Case cases[] = {
        {QString(), prog + QStringLiteral("/db")},
        {QStringLiteral("[zv]\nPATH=") + dir + QStringLiteral("\n"), dir},
        {QStringLiteral("[zv]\nPATH=data/zv\n"), prog + QStringLiteral("/data/zv")},
        {QStringLiteral("[other]\nPATH=/x\n"), prog + QStringLiteral("/db")},
    };
    for (const Case &c : cases) {
        // The file is removed before each case so that a case without a file does not see the
        // previous one's file.
        QFile::remove(prog + QStringLiteral("/aliases.ini"));
        if (!c.iniText.isEmpty()) {
            QFile f(prog + QStringLiteral("/aliases.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.iniText.toUtf8());
        }
        // cleanPath evens out separators and dots before the paths are compared.
        EXPECT_EQ(QDir::cleanPath(Database::directory()), QDir::cleanPath(c.expected)) << c.iniText.toStdString();
    }
    // Through the alias the data module reaches the database.
    QFile::remove(prog + QStringLiteral("/aliases.ini"));
    QFile f(prog + QStringLiteral("/aliases.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((QStringLiteral("[zv]\nPATH=") + dir + QStringLiteral("\n")).toUtf8());
    f.close();
    TBVDMod1::OpenIfClosed(dm().BVQUser);
    EXPECT_EQ(dm().BVQUser.fieldByName(QStringLiteral("NAME_USER")).asString(), QStringLiteral("admin"));
    // The data module's queries are closed and the program directory is reset, so later tests do
    // not inherit this setup.
    dm().closeAll();
    zv::Paths::setProgramDir(QString());
}

namespace {

// A database made before the marks existed: the first new identifier is
// above every number the table or a row referring to it holds, so a deleted
// vehicle, cargo or event type still named by old events is not reused; the
// newest document deleted with its event does not give its number away.
TEST_F(DataModuleTest, FirstMarkIsAboveEveryReferringRow)
{
    auto &m = dm();
    struct Case {
        const char *table, *field, *refColumn;
    } cases[] = {
        {"TRANSPORT", "ID_TRANSP", "ID_TRANSP"},    {"CARGO", "ID_CARGO", "ID_CARGO"},
        {"DRIVER", "ID_DRIVER", "ID_DRIVER"},       {"EVENTYPES", "ID_EVEN", "ID_EVENTYP"},
        {"CARGOTYPES", "ID_CARGOTY", "ID_CARGOTY"}, {"USERS", "ID_USER", "ID_OPERAT"},
    };
    // No marks yet: on a server, no sequences of these tables.
    if (zvtest::TempDatabase::onServer()) {
        for (const Case &c : cases)
            sql(QStringLiteral("DROP SEQUENCE %1").arg(identifierSequence(QString::fromLatin1(c.table))));
        sql(QStringLiteral("DROP SEQUENCE %1").arg(identifierSequence(QStringLiteral("EVENJRN"))));
    } else {
        sql(QStringLiteral("DELETE FROM IDMARKS"));
    }
    for (const Case &c : cases) {
        // For example, if a table's greatest id is 4, event 1004 refers to id 54, and the first
        // new id must be 55.
        const int held = scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(c.field, c.table)).toInt();
        // An event of a record deleted long ago, numbered above what the table holds now.
        sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, %1) VALUES (%2, '2024-01-01', %3)")
                .arg(QString::fromLatin1(c.refColumn))
                .arg(1000 + held)
                .arg(held + 50));
        EXPECT_EQ(m.AllocateID(QString::fromLatin1(c.table), QString::fromLatin1(c.field)), held + 51) << c.table;
    }
    // The journal's own numbers: above the capture archive and the deleted events.
    sql(QStringLiteral("INSERT INTO DYNCAPT (ID_CAPT, ID_RECORD) VALUES (1, 5000)"));
    EXPECT_EQ(m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 5001);
}

TEST_F(DataModuleTest, DocumentNumberOfADeletedEventIsNotGivenAgain)
{
    auto &m = dm();
    const qint64 first =
        addEvent(m, {1, QDate(2024, 1, 1), QStringLiteral("08:00:00"), 0, 1, 1, 2, 1, 1, QStringLiteral("1"), {}});
    const qint64 second =
        addEvent(m, {2, QDate(2024, 1, 1), QStringLiteral("09:00:00"), 0, 1, 1, 2, 1, 1, QStringLiteral("1"), {}});
    EXPECT_EQ(second, first + 1);
    // Event 2 is deleted with raw SQL and the table is closed, so the next event is written
    // through a fresh open.
    sql(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = 2"));
    m.BVTEvenJrn.close();
    const qint64 third = addEvent(m, {m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")),
                                      QDate(2024, 1, 1),
                                      QStringLiteral("10:00:00"),
                                      0,
                                      1,
                                      1,
                                      2,
                                      1,
                                      1,
                                      QStringLiteral("1"),
                                      {}});
    EXPECT_EQ(third, second + 1);

    // A database whose rule is the older one gets the new rule at opening,
    // its mark above the numbers held: a file's trigger (a server numbers by
    // its sequence from the start).
    if (zvtest::TempDatabase::onServer())
        return;
    // The trigger is rebuilt in the older form, which numbers from the current maximum of EVENJRN
    // and DOCUMENT, and the marks table is dropped.
    sql(QStringLiteral("DROP TRIGGER EVENJRN_ID_DOCUMEN"));
    sql(QStringLiteral("DROP TABLE IDMARKS"));
    sql(QStringLiteral("CREATE TRIGGER EVENJRN_ID_DOCUMEN AFTER INSERT ON EVENJRN "
                       "WHEN NEW.ID_DOCUMEN IS NULL OR NEW.ID_DOCUMEN = 0 BEGIN "
                       "UPDATE EVENJRN SET ID_DOCUMEN = 1 + MAX(COALESCE((SELECT MAX(ID_DOCUMEN) FROM EVENJRN), 0), "
                       "COALESCE((SELECT MAX(ID_DOCUMEN) FROM DOCUMENT), 0)) WHERE _rowid_ = NEW._rowid_; END"));
    // Closing and reconnecting makes the database go through opening again, which must rewrite the
    // trigger to use IDMARKS.
    Database::close();
    Database::connection();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' "
                                      "AND name = 'EVENJRN_ID_DOCUMEN'"))
                    .toString()
                    .contains(QStringLiteral("IDMARKS")));
    // Deletes the third event. Under the older trigger the next number would be first plus one,
    // because only event 1 would remain; the mark makes it third plus one.
    sql(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = %1").arg(m.NewRecordID));
    m.BVTEvenJrn.close();
    const qint64 fourth = addEvent(m, {m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")),
                                       QDate(2024, 1, 1),
                                       QStringLiteral("11:00:00"),
                                       0,
                                       1,
                                       1,
                                       2,
                                       1,
                                       1,
                                       QStringLiteral("1"),
                                       {}});
    EXPECT_EQ(fourth, third + 1);
}

} // namespace

// The store on both engines: the embedded database file and a database
// server (a throwaway one of the fixture). The same datasets, shared queries,
// identifiers and document numbers must behave alike on each.
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/messages.h"
#include "store/core/backup.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/dbfwriter.h"
#include "store/core/framesrepository.h"
#include "store/core/journalchain.h"
#include "store/core/location.h"
#include "store/core/passesrepository.h"
#include "store/core/passwordhash.h"
#include "support/globalstate.h"
#include "support/outsideconnection.h"
#include "support/pgserver.h"
#include "support/process.h"
#include "support/testdatabase.h"

using namespace zv::store;
using zvtest::Engine;

namespace {

// A server location, read: what it names, or why it is refused.
TEST(ServerLocation, UriFormsAndRefusals)
{
    struct Case {
        const char *text;
        bool server;
        const char *display; // empty: refused
        const char *refusal; // part of the message when refused
    };
    const Case cases[] = {
        {"/srv/zv/db", false, "", ""},
        {"db", false, "", ""},
        {"postgresql://zv@scales.local:5433/weighbridge", true, "scales.local:5433/weighbridge", ""},
        {"postgres://scales.local/zv", true, "scales.local/zv", ""},
        {"postgresql:///zv?host=/var/run/postgresql&user=zv", true, "/var/run/postgresql/zv", ""},
        {"postgresql://zv:secret@scales.local/zv", true, "", "пароль"},
        {"postgresql://scales.local/zv?password=secret", true, "", "пароль"},
        {"postgresql://scales.local/zv?nosuchoption=1", true, "", "не принят"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(isServerLocation(text), c.server) << c.text;
        if (!c.server) {
            EXPECT_TRUE(QDir::isAbsolutePath(resolveLocation(text, QStringLiteral("/opt/zv")))) << c.text;
            continue;
        }
        try {
            const ServerLocation loc = parseServerLocation(text);
            EXPECT_EQ(loc.display(), QString::fromUtf8(c.display)) << c.text;
            EXPECT_TRUE(loc.value(QStringLiteral("password")).isEmpty());
            EXPECT_EQ(resolveLocation(text), text) << "a URI is kept as typed";
        } catch (const DbError &e) {
            EXPECT_STREQ(c.display, "") << c.text << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.what();
        }
    }
}

class EngineStoreTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
        addDemoData(db.location());
    }
    void TearDown() override { zvtest::resetGlobalState(); }

    TBVDMod1 &dm() { return TBVDMod1::instance(); }
    static void sql(const QString &text) { Database::exec(text); }
    static QVariant scalar(const QString &text) { return zvtest::TempDatabase::value(text); }

    zvtest::EngineDatabase db{GetParam()};
};

QStringList column(Dataset &q, const QString &name)
{
    QStringList values;
    for (q.first(); !q.eof(); q.next())
        values << q.fieldByName(name).asString();
    return values;
}

void addEvent(TBVDMod1 &dm, int id, const QDate &date, const QString &time, const QString &weight, int transp = 1)
{
    Dataset &t = dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    t.append();
    t.fieldByName(QStringLiteral("ID_RECORD")).setInteger(id);
    t.fieldByName(QStringLiteral("DATE_EVEN")).setDate(date);
    t.fieldByName(QStringLiteral("TIME_EVEN")).setString(time);
    t.fieldByName(QStringLiteral("ID_EVENTYP")).setInteger(126);
    t.fieldByName(QStringLiteral("MODE_EN_DP")).setInteger(0);
    t.fieldByName(QStringLiteral("ID_TRANSP")).setInteger(transp);
    t.fieldByName(QStringLiteral("ID_DRIVER")).setInteger(1);
    t.fieldByName(QStringLiteral("ID_OPERAT")).setInteger(2);
    t.fieldByName(QStringLiteral("ID_CARGO")).setInteger(1);
    t.fieldByName(QStringLiteral("ID_CARGOTY")).setInteger(1);
    t.fieldByName(QStringLiteral("WCARGO")).setString(weight);
    t.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(0);
    t.post();
}

// A table component: rows in the order of arrival, typed values as written,
// locate exact and by a prefix in any letter case, edit and delete.
TEST_P(EngineStoreTest, TableComponentRoundTrip)
{
    auto &m = dm();
    const QDate day(2024, 5, 6);
    addEvent(m, 10, day, QStringLiteral("9:05:00"), QStringLiteral("25300.50"));
    addEvent(m, 11, day.addDays(1), QStringLiteral("10:00:00"), QStringLiteral("900"));
    Dataset &t = m.BVTEvenJrn;
    t.close();
    t.open();
    EXPECT_EQ(column(t, QStringLiteral("ID_RECORD")), (QStringList{QStringLiteral("10"), QStringLiteral("11")}));
    ASSERT_TRUE(t.locate(QStringLiteral("ID_RECORD"), 10));
    EXPECT_EQ(t.fieldByName(QStringLiteral("DATE_EVEN")).asDate(), day);
    EXPECT_EQ(t.fieldByName(QStringLiteral("DATE_EVEN")).asString(), QStringLiteral("06.05.2024"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("TIME_EVEN")).asString(), QStringLiteral("09:05:00"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("WCARGO")).asString(), QStringLiteral("25300.50"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("COMMENT")).asString(), QString());
    EXPECT_EQ(t.fieldByName(QStringLiteral("WCARGO")).type(), FieldType::Text);
    EXPECT_EQ(t.fieldByName(QStringLiteral("TIME_EVEN")).type(), FieldType::Time);
    EXPECT_EQ(t.fieldByName(QStringLiteral("DATE_EVEN")).type(), FieldType::Date);
    EXPECT_EQ(t.fieldByName(QStringLiteral("COMMENT")).size(), 250);
    EXPECT_GT(t.fieldByName(QStringLiteral("ID_DOCUMEN")).asInteger(), 0) << "the engine numbers the document";

    t.edit();
    t.fieldByName(QStringLiteral("COMMENT")).setString(QStringLiteral("Перевес, составлен акт"));
    t.fieldByName(QStringLiteral("PICTURECAR")).setBytes(QByteArray("BM\0\1\2\3", 6));
    t.post();
    t.close();
    t.open();
    ASSERT_TRUE(t.locate(QStringLiteral("COMMENT"), QStringLiteral("пЕРЕВЕС"), LocateMode::CaseInsensitivePrefix));
    EXPECT_EQ(t.fieldByName(QStringLiteral("ID_RECORD")).asInt(), 10);
    EXPECT_EQ(t.fieldByName(QStringLiteral("PICTURECAR")).asBytes(), QByteArray("BM\0\1\2\3", 6));
    EXPECT_FALSE(t.locate(QStringLiteral("COMMENT"), QStringLiteral("акт"), LocateMode::CaseInsensitivePrefix));
    t.remove();
    EXPECT_EQ(t.fieldByName(QStringLiteral("ID_RECORD")).asInt(), 11);
    EXPECT_EQ(t.recordCount(), 1);

    Dataset &models = m.BVTModel;
    TBVDMod1::OpenIfClosed(models);
    ASSERT_TRUE(models.locate(QStringLiteral("ID_MODEL"), 1));
    EXPECT_DOUBLE_EQ(models.fieldByName(QStringLiteral("W_EMPTYMOD")).asFloat(), 10300.0);
    EXPECT_EQ(models.fieldByName(QStringLiteral("W_EMPTYMOD")).asString(), QStringLiteral("10300"));
}

// Every shared query runs as written; lists in the alphabet's order with
// letter case ignored; weights kept as text ordered as numbers.
TEST_P(EngineStoreTest, SharedQueriesAndOrders)
{
    auto &m = dm();
    const QDate day(2024, 5, 6);
    addEvent(m, 1, day, QStringLiteral("08:00:00"), QStringLiteral("10300"));
    addEvent(m, 2, day, QStringLiteral("09:00:00"), QStringLiteral("900"));
    addEvent(m, 3, day, QStringLiteral("10:00:00"), QStringLiteral("25300"));
    Dataset *queries[] = {
        &m.BVQWrEvJrn, &m.BVQFindPair,  &m.BVQSelEven,    &m.BVQEvenJrn, &m.BVQRepEJ,    &m.BVQImpJrn, &m.BVQDoc,
        &m.BVQDocEv,   &m.BVQTransport, &m.BVQTsEv,       &m.BVQTsTypes, &m.BVQModel,    &m.BVQOwner,  &m.BVQTrailer,
        &m.BVQDriver,  &m.BVQRefCargo,  &m.BVQCargoTypes, &m.BVQEven,    &m.BVQDocTypes, &m.BVQGrOtpr, &m.BVQGrPol,
        &m.BVQPokup,   &m.BVQPost,      &m.BVQEdIzm,      &m.BVQUpakov,  &m.BVQUser,     &m.BVQOperUs, &m.BVQPassJrn};
    for (Dataset *q : queries) {
        q->close();
        q->setParam(QStringLiteral("IN_DATE"), day);
        try {
            q->open();
            EXPECT_GT(q->fieldCount(), 1) << q->objectName().toStdString();
            EXPECT_EQ(q->fieldIndex(QStringLiteral("_rowid_")), -1) << q->objectName().toStdString();
        } catch (const DbError &e) {
            ADD_FAILURE() << q->objectName().toStdString() << ": " << e.what();
        }
        q->close();
    }
    m.BVQWrEvJrn.setParam(QStringLiteral("IN_DATE"), day);
    m.BVQWrEvJrn.open();
    EXPECT_EQ(column(m.BVQWrEvJrn, QStringLiteral("NAMECARGO")).first(), QStringLiteral("Щебень гранитный фр. 5-20"));
    EXPECT_EQ(column(m.BVQWrEvJrn, QStringLiteral("DATE_EVEN")).first(), QStringLiteral("06.05.2024"));

    TBVDMod1::OpenIfClosed(m.BVQDriver);
    EXPECT_EQ(column(m.BVQDriver, QStringLiteral("FIO_D")),
              (QStringList{QStringLiteral("Ахмедов Рустам "), QStringLiteral("Иванов Иван Иванович"),
                           QStringLiteral("Кузнецов Дмитрий Сергеевич"), QStringLiteral("Смирнов Алексей Петрович")}));
    TBVDMod1::OpenIfClosed(m.BVQCargoTypes);
    EXPECT_EQ(column(m.BVQCargoTypes, QStringLiteral("NAMECARGOT")),
              (QStringList{QStringLiteral("Наливной"), QStringLiteral("НЕ УКАЗАН"), QStringLiteral("Сыпучий"),
                           QStringLiteral("Штучный")}));

    Dataset &free = m.BVQRef;
    free.close();
    free.sql().clear();
    free.sql().add(QStringLiteral("SELECT ID_RECORD FROM EVENJRN WHERE WCARGO > '1000' ORDER BY WCARGO"));
    free.open();
    EXPECT_EQ(column(free, QStringLiteral("ID_RECORD")), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    // The program's LIKE ignores letter case, Cyrillic included.
    free.close();
    free.sql().clear();
    free.sql().add(QStringLiteral("SELECT NAMECARGO FROM CARGO WHERE NAMECARGO LIKE 'щебень%' ORDER BY ID_CARGO"));
    free.open();
    EXPECT_EQ(free.recordCount(), 2);
    free.close();
    // A typed date of the journal filter.
    free.sql().clear();
    free.sql().add(QStringLiteral("SELECT * FROM EVENJRN WHERE EVENJRN.DATE_EVEN = '06.05.2024'"));
    free.open();
    EXPECT_EQ(free.recordCount(), 3);
    free.close();
    free.sql().clear();
    free.sql().add(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = 2"));
    EXPECT_EQ(free.execSql(), 1);
}

// Identifiers are never given twice, also after the newest row is deleted;
// the first number of a table is above every row that refers to it; a new
// journal row's document number is above every number held.
TEST_P(EngineStoreTest, IdentifiersAndDocumentNumbers)
{
    auto &m = dm();
    const int vehicle = m.AllocateID(QStringLiteral("TRANSPORT"), QStringLiteral("ID_TRANSP"));
    EXPECT_EQ(vehicle, 5) << "four demo vehicles";
    sql(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, STATENUMB) VALUES (%1, 'Х001ХХ71')").arg(vehicle));
    sql(QStringLiteral("DELETE FROM TRANSPORT WHERE ID_TRANSP = %1").arg(vehicle));
    EXPECT_EQ(m.AllocateID(QStringLiteral("transport"), QStringLiteral("id_transp")), vehicle + 1);
    // Rows that came in with their own numbers (an import) are stepped over.
    sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (500, 'Опилки')"));
    EXPECT_EQ(m.AllocateID(QStringLiteral("CARGO"), QStringLiteral("ID_CARGO")), 501);
    EXPECT_GE(m.GetMaxID(QStringLiteral("CARGO"), QStringLiteral("ID_CARGO")), 500);
    const int marks = scalar(QStringLiteral("SELECT LASTID FROM IDMARKS WHERE NAMETABLE = 'CARGO'")).toInt();
    EXPECT_EQ(marks, 501) << "the high-water mark is kept";

    sql(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC) VALUES (77, '2024-01-01')"));
    addEvent(m, m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), QDate(2024, 1, 2),
             QStringLiteral("08:00:00"), QStringLiteral("1"));
    EXPECT_EQ(m.BVTEvenJrn.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt(), 78);
    const int record = m.BVTEvenJrn.fieldByName(QStringLiteral("ID_RECORD")).asInt();
    sql(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = %1").arg(record));
    m.BVTEvenJrn.close();
    const int next = m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD"));
    EXPECT_EQ(next, record + 1);
    addEvent(m, next, QDate(2024, 1, 2), QStringLiteral("09:00:00"), QStringLiteral("1"));
    EXPECT_EQ(m.BVTEvenJrn.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt(), 79);
}

// The crossings of the platform and the camera frames on either engine: a
// pass written at its rise, completed at its fall, linked to the event of
// its span and listed without a weighing when its event is gone; a frame
// stored as the event's snapshot. The pass log asks whether a transaction is
// open before it writes (on a server as well as in the file).
TEST_P(EngineStoreTest, PassesAndFrames)
{
    auto &m = dm();
    const QSqlDatabase conn = Database::connection();
    const QDate day(2024, 1, 2);
    const auto pass = [&](QTime time) {
        const QDateTime begin(day, time);
        const int id = PassesRepository::begin(conn, begin, QStringLiteral("15000"));
        PassesRepository::end(conn, id, begin, begin.addSecs(6), QStringLiteral("15020"), QStringLiteral("fall"));
        return id;
    };
    const int first = pass(QTime(8, 0));
    const int second = pass(QTime(9, 0));
    EXPECT_GT(second, first);
    const int event = m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD"));
    addEvent(m, event, day, QStringLiteral("09:00:03"), QStringLiteral("15020"));
    m.BVTEvenJrn.close();
    EXPECT_EQ(
        PassesRepository::linkToEvent(conn, event, QDateTime(day, QTime(9, 0, 2)), QDateTime(day, QTime(9, 0, 4))), 1);
    QList<PassRow> unrecorded = PassesRepository::list(conn, day, day, true);
    ASSERT_EQ(unrecorded.size(), 1);
    EXPECT_EQ(unrecorded[0].id, first);
    EXPECT_EQ(PassesRepository::countUnrecorded(conn, day, day), 1);
    sql(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = %1").arg(event));
    EXPECT_EQ(PassesRepository::countUnrecorded(conn, day, day), 2);

    EXPECT_FALSE(zv::store::inTransaction());
    QSqlDatabase writer = conn;
    Database::beginWrite(writer);
    EXPECT_TRUE(zv::store::inTransaction());
    writer.rollback();
    EXPECT_FALSE(zv::store::inTransaction());

    const int framed = m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD"));
    addEvent(m, framed, day, QStringLiteral("10:00:00"), QStringLiteral("15020"));
    m.BVTEvenJrn.close();
    CameraFrameRow frame;
    frame.camera = 1;
    frame.at = QDateTime(day, QTime(10, 0));
    frame.url = QStringLiteral("http://camera/1.jpg");
    frame.jpeg = QByteArray::fromHex("ffd8") + "not decoded here" + QByteArray::fromHex("ffd9");
    FramesRepository::store(conn, framed, {frame}, QByteArray("BM snapshot"));
    const QList<CameraFrameRow> stored = FramesRepository::ofEvent(conn, framed);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].jpeg, frame.jpeg);
    EXPECT_EQ(stored[0].url, frame.url);
}

// A database is never made twice over an existing one.
TEST_P(EngineStoreTest, InitRefusesAnExistingDatabase)
{
    try {
        createDatabase(db.location());
        ADD_FAILURE() << "a second database was made";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("уже существует"))) << e.what();
    }
    // Still the same database, demo rows and all.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSPORT")).toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineStoreTest, zvtest::bothEngines(), zvtest::engineName);

// A server that is not there, and a server database that is not ZV's: the
// message names the server and gives the engine's reason.
TEST(ServerOpening, UnreachableAndForeignDatabase)
{
    zvtest::resetGlobalState();
    QString why;
    zvtest::PgServer *server = zvtest::PgServer::shared(&why);
    if (!server)
        GTEST_SKIP() << why.toStdString();
    Database::setDirectory(QStringLiteral("postgresql:///zv?host=/nonexistent/socket&user=postgres"));
    try {
        Database::connection();
        ADD_FAILURE() << "opened a server that is not there";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Сервер базы данных /nonexistent/socket/zv недоступен: ")))
            << e.what();
        EXPECT_GT(e.message().size(), 60) << "the reason follows";
    }
    const QString foreign = server->newDatabase();
    Database::setDirectory(server->uri(foreign));
    try {
        Database::connection();
        ADD_FAILURE() << "opened a database without the journal";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("не является базой данных ZV"))) << e.what();
    }
    Database::setDirectory(QString());
}

// A site moved from its file to a server: every row and the order of
// arrival kept, numbers given out at the site (rows since deleted included)
// never given again, document numbers as they were, a text longer than its
// column kept whole, a password kept as typed copied as its hash. A second
// copy onto the same database is refused, and a file the server cannot take
// leaves the server's database as it was.
TEST(SiteCopy, FileToServerAllOrNothing)
{
    zvtest::resetGlobalState();
    QString why;
    zvtest::PgServer *server = zvtest::PgServer::shared(&why);
    if (!server)
        GTEST_SKIP() << why.toStdString();
    const auto scalarOn = [](const QString &location, const QString &sql) {
        Database::setDirectory(location);
        return zvtest::TempDatabase::value(sql);
    };
    const QString longComment = QString(300, QChar(0x0416));
    int deletedRecord = 0, deletedVehicle = 0;
    QStringList documents;
    AuditReport fileChain;
    zvtest::EngineDatabase site(Engine::Sqlite);
    {
        addDemoData(site.location());
        auto &m = TBVDMod1::instance();
        for (int i = 0; i < 4; ++i)
            addEvent(m, m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), QDate(2024, 5, 6),
                     QStringLiteral("08:0%1:00").arg(i), QStringLiteral("1000"));
        m.BVTEvenJrn.close();
        deletedRecord = m.GetMaxID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD"));
        Database::exec(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = %1").arg(deletedRecord));
        deletedVehicle = m.AllocateID(QStringLiteral("TRANSPORT"), QStringLiteral("ID_TRANSP"));
        Database::exec(
            QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, STATENUMB) VALUES (%1, 'Х001ХХ71')").arg(deletedVehicle));
        Database::exec(QStringLiteral("DELETE FROM TRANSPORT WHERE ID_TRANSP = %1").arg(deletedVehicle));
        // Written past the program (the file keeps a text beyond its
        // declared width), and a password of an older database.
        Database::exec(QStringLiteral("UPDATE EVENJRN SET COMMENT = '%1' WHERE ID_RECORD = 1").arg(longComment));
        Database::exec(QStringLiteral("UPDATE USERS SET PASSW_USER = 'secret' WHERE NAME_USER = 'operator'"));
        // A quantity with a fraction (12,32 t) in the column of whole numbers.
        Database::exec(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, KOLVO) "
                                      "SELECT MIN(ID_DOCUMEN), '2024-05-06', 12.32 FROM EVENJRN"));
        QSqlQuery q = Database::prepare(QStringLiteral("SELECT ID_DOCUMEN FROM EVENJRN ORDER BY _rowid_"));
        Database::exec(q);
        while (q.next())
            documents << q.value(0).toString();
        // The file's chain, with the checkpoint of a backup, goes along.
        const QString conn = Database::connection().connectionName();
        noteChainCheckpoint(conn, QStringLiteral("zv-2024-05-06_120000.db"), chainHead(conn), QString());
        fileChain = auditJournal(conn);
        TBVDMod1::instance().closeAll();
        Database::setDirectory(QString());
    }
    ASSERT_EQ(documents.size(), 3);

    const QString uri = server->uri(server->newDatabase());
    const auto copy = [&](const QString &dir, const QString &to) {
        return zvtest::runTool(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("db"), QStringLiteral("copy"),
                                                             QStringLiteral("--to"), to, QStringLiteral("--db"), dir});
    };
    const auto run = copy(site.location(), uri);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("EVENJRN: 3\n"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Не перенесено"))) << run.out.toStdString();

    for (const char *table : {"EVENJRN", "TRANSPORT", "DRIVER", "CARGO", "USERS", "DOCUMENT", "PASSJRN"}) {
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
        EXPECT_EQ(scalarOn(uri, count).toInt(), scalarOn(site.location(), count).toInt()) << table;
    }
    Database::setDirectory(uri);
    {
        QSqlQuery q = Database::prepare(QStringLiteral("SELECT ID_DOCUMEN FROM EVENJRN ORDER BY _rowid_"));
        Database::exec(q);
        QStringList onServer;
        while (q.next())
            onServer << q.value(0).toString();
        EXPECT_EQ(onServer, documents) << "document numbers and the order of arrival";
    }
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COMMENT FROM EVENJRN WHERE ID_RECORD = 1")).toString(),
              longComment);
    EXPECT_DOUBLE_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT KOLVO FROM DOCUMENT")).toDouble(), 12.32);
    const QString stored =
        zvtest::TempDatabase::value(QStringLiteral("SELECT PASSW_USER FROM USERS WHERE NAME_USER = 'operator'"))
            .toString();
    EXPECT_TRUE(PasswordHash::isHash(stored)) << stored.toStdString();
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("secret"), stored));
    // The server's statistics gathered by the copy, not left to its
    // autovacuum: the journal's queries are planned on them at once.
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM pg_stat_user_tables WHERE relname IN "
                                                         "('evenjrn', 'transport') AND last_analyze IS NOT NULL"))
                  .toInt(),
              2);
    auto &m = TBVDMod1::instance();
    EXPECT_EQ(m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), deletedRecord + 1);
    EXPECT_EQ(m.AllocateID(QStringLiteral("TRANSPORT"), QStringLiteral("ID_TRANSP")), deletedVehicle + 1);
    // The chain as the file left it, valid on the server, its checkpoint
    // with it; the next recording extends it.
    ASSERT_TRUE(fileChain.clean()) << fileChain.summary().toStdString();
    AuditReport onServer = auditJournal(Database::connection().connectionName());
    EXPECT_TRUE(onServer.clean()) << onServer.summary().toStdString();
    EXPECT_EQ(onServer.links, fileChain.links);
    EXPECT_EQ(onServer.head.link, fileChain.head.link);
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM JRNCHKPT")).toInt(), 1);
    addEvent(m, 100, QDate(2024, 5, 7), QStringLiteral("10:00:00"), QStringLiteral("1"));
    EXPECT_GT(m.BVTEvenJrn.fieldByName(QStringLiteral("ID_DOCUMEN")).asInt(), documents.last().toInt());
    onServer = auditJournal(Database::connection().connectionName());
    EXPECT_TRUE(onServer.clean()) << onServer.summary().toStdString();
    EXPECT_GT(onServer.links, fileChain.links);
    EXPECT_EQ(onServer.rows, fileChain.rows + 1);
    m.closeAll();
    Database::setDirectory(QString());

    // Once only.
    const auto again = copy(site.location(), uri);
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже существует"))) << again.err.toStdString();
    EXPECT_EQ(scalarOn(uri, QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 4);

    // A date the server cannot read: nothing is left on the server.
    Database::setDirectory(site.location());
    Database::exec(QStringLiteral("UPDATE EVENJRN SET DATE_EVEN = '2024-02-31' WHERE ID_RECORD = 2"));
    Database::setDirectory(QString());
    const QString fresh = server->uri(server->newDatabase());
    const auto refused = copy(site.location(), fresh);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("EVENJRN"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("2024-02-31"))) << refused.err.toStdString();
    const QString conn = QStringLiteral("copy-check");
    {
        QSqlDatabase check = Database::openServer(fresh, conn, false);
        EXPECT_TRUE(check.tables().isEmpty()) << check.tables().join(' ').toStdString();
        check.close();
    }
    QSqlDatabase::removeDatabase(conn);
    zvtest::resetGlobalState();
}

// The chain's row hash of a value of every kind of column is the same on
// both engines (a chain copied from the file goes on on the server, and an
// edit gets the same verdict on either), and each engine's audit agrees.
TEST(ChainOnBothEngines, SameRowHashForEveryKindOfValue)
{
    struct Row {
        const char *table;
        const char *columns;
        QVariantList values;
    };
    const QByteArray picture("\x00\xff\x10zv\x00", 6);
    const QVariant nullInt(QMetaType(QMetaType::Int));
    const QVariant nullDate(QMetaType(QMetaType::QDate));
    const Row rows[] = {
        {"EVENJRN", "ID_RECORD, DATE_EVEN, TIME_EVEN, ID_TRANSP, PROPCARGO, COMMENT, WCARGO, RESFIELD_1, ID_DOCUMEN, "
                    "PICTURECAR",
         {7, QDate(2024, 5, 6), QStringLiteral("08:05:03"), nullInt, QStringLiteral("Щебень «фр. 5–20» 🚚"),
          QStringLiteral(""), QStringLiteral("25300.5"), QStringLiteral(""), 41, picture}},
        {"DOCUMENT", "ID_DOCUMEN, DATE_DOC, TIME_DOC, NUMBER_DOC, KOLVO, PRICE, SUMMA, WCARGO",
         {41, QDate(1999, 12, 31), QStringLiteral("23:59:59"), QStringLiteral("ТН-1"), nullInt, 1234.56, -0.01,
          QStringLiteral("18000")}},
        {"DOCUMENT", "ID_DOCUMEN, DATE_DOC, PRICE, SUMMA", {42, nullDate, 12.0, 0.1}},
        {"PASSES", "ID_PASS, DATE_PASS, TIME_PASS, BEGIN_MS, END_MS, DURATION, PEAK, ID_RECORD, ENDING",
         {3, QDate(2024, 5, 6), QStringLiteral("08:05:00"), qint64(1714982700123), qint64(-1), 12.3,
          QStringLiteral("25310"), 7, QStringLiteral("ушло")}},
        {"CAMFRAMES", "ID_FRAME, ID_RECORD, CAMERA, DATE_FRAME, TIME_FRAME, URL, PROBLEM, INPICTURE, FRAME",
         {5, 7, 2, QDate(2024, 5, 6), QStringLiteral("08:05:01"), QStringLiteral("rtsp://cam/1"), QStringLiteral(""), 1,
          QByteArray(3000, 'j')}},
    };
    QMap<Engine, QStringList> hashes;
    for (const Engine engine : {Engine::Sqlite, Engine::Server}) {
        zvtest::resetGlobalState();
        zvtest::EngineDatabase db(engine);
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
        for (const Row &row : rows) {
            const QStringList cols = QString::fromLatin1(row.columns).split(QStringLiteral(", "));
            QSqlQuery q = Database::prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(QLatin1String(row.table), cols.join(QStringLiteral(", ")),
                                                     QStringList(cols.size(), QStringLiteral("?")).join(',')));
            for (const QVariant &v : row.values)
                q.addBindValue(v);
            Database::exec(q);
        }
        // Changed through the program as well: the link of an update.
        Database::exec(QStringLiteral("UPDATE PASSES SET ENDING = 'снято' WHERE ID_PASS = 3"));
        QSqlQuery q = Database::prepare(
            QStringLiteral("SELECT TBL, ROWKEY, OP, ROWHASH FROM JRNCHAIN WHERE OP <> 'B' ORDER BY SEQ"));
        Database::exec(q);
        while (q.next())
            hashes[engine] << QStringLiteral("%1 %2 %3 %4")
                                  .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                       QString::fromLatin1(q.value(3).toByteArray().toHex()));
        const AuditReport audit = auditJournal(Database::connection().connectionName());
        EXPECT_TRUE(audit.clean()) << (engine == Engine::Server ? "server" : "file") << ": " << audit.summary().toStdString();
        TBVDMod1::instance().closeAll();
    }
    EXPECT_EQ(hashes[Engine::Sqlite].size(), 6) << hashes[Engine::Sqlite].join('\n').toStdString();
    EXPECT_EQ(hashes[Engine::Server], hashes[Engine::Sqlite]);
    zvtest::resetGlobalState();
}

// Backups of a server database through the server's archive: made, listed
// with their journal, checked whole, rotated with the file backups' rule,
// and restored in one transaction: refused while a workstation is connected,
// refused for a damaged archive (the database as it was), and what is
// replaced kept first.
TEST(ServerBackups, BackupListVerifyRotateRestore)
{
    zvtest::resetGlobalState();
    zvtest::EngineDatabase db(Engine::Server);
    if (!db.available())
        GTEST_SKIP() << db.reason().toStdString();
    addDemoData(db.location());
    auto &m = TBVDMod1::instance();
    addEvent(m, 1, QDate(2024, 5, 6), QStringLiteral("08:00:00"), QStringLiteral("1000"));
    addEvent(m, 2, QDate(2024, 5, 7), QStringLiteral("09:30:00"), QStringLiteral("2000"));
    m.closeAll();
    Database::close();

    const QString folder = db.scratch() + QStringLiteral("/backup");
    const auto tool = [](const QStringList &args) { return zvtest::runTool(QStringLiteral(ZVTOOL_PATH), args); };
    auto r = tool({QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--db"), db.location(),
                   QStringLiteral("--to"), folder, QStringLiteral("--keep"), QStringLiteral("2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto made = Backup::list(folder);
    ASSERT_EQ(made.size(), 1);
    const QString first = made.first().path;
    EXPECT_TRUE(first.endsWith(QStringLiteral(".dump"))) << first.toStdString();
    r = tool({QStringLiteral("db"), QStringLiteral("backups"), QStringLiteral("--to"), folder});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("07.05.2024 09:30:00"))) << r.out.toStdString();
    r = tool({QStringLiteral("db"), QStringLiteral("verify"), first});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("событий: 2"))) << r.out.toStdString();

    // A cut archive fails its check, and is never restored.
    const QString cut = folder + QStringLiteral("/zv-2000-01-01_000000.dump");
    {
        QFile in(first), out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() * 2 / 3));
    }
    r = tool({QStringLiteral("db"), QStringLiteral("verify"), cut});
    EXPECT_EQ(r.code, 1);

    // Rotation: the newest two stay; the older ones, the cut one too, go.
    for (int day = 1; day <= 2; ++day)
        Backup::create(db.location(), folder, QDateTime(QDate(2030, 1, day), QTime(12, 0)));
    const QStringList removed = Backup::rotate(folder, 2);
    EXPECT_TRUE(removed.contains(cut)) << removed.join(' ').toStdString();
    EXPECT_TRUE(removed.contains(first)) << removed.join(' ').toStdString();
    const auto left = Backup::list(folder);
    ASSERT_EQ(left.size(), 2);
    const QString backup = left.last().path;

    // After the backup: one more event. A workstation connected: refused.
    Database::setDirectory(db.location());
    addEvent(m, 3, QDate(2024, 5, 8), QStringLiteral("10:00:00"), QStringLiteral("3000"));
    const auto restore = [&](const QString &file) {
        return tool({QStringLiteral("db"), QStringLiteral("restore"), file, QStringLiteral("--db"), db.location()});
    };
    r = restore(backup);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("работают другие программы"))) << r.err.toStdString();
    m.closeAll();
    Database::close();
    // A file's backup is not put on a server.
    r = restore(db.scratch() + QStringLiteral("/zv-2024-01-01_000000.db"));
    EXPECT_EQ(r.code, 1);
    r = restore(cut);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 3);
    Database::close();

    r = restore(backup);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("zv.before-restore-"))) << r.out.toStdString();
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 2);
    // The database works on as before: identifiers go on from the sequences.
    EXPECT_EQ(m.AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 3);
    m.closeAll();
    Database::close();
    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("zv.before-restore-*.dump")}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Backup::contents(folder + QLatin1Char('/') + kept.first()).events, 3) << "the replaced contents";
    EXPECT_EQ(Backup::list(folder).size(), 2) << "the kept contents are no rotated backup";
    zvtest::resetGlobalState();
}

// The journal of a server backup is audited on the server in the snapshot
// the archive is made of: by `zvtool db backup` (noted on the server for the
// workstations) and by the workstation's backup, which shows what it found
// and notes the chain's head it saw. An archive given to `zvtool db audit` is refused with a clear reason.
TEST(ServerBackups, JournalAuditedInTheArchivesSnapshot)
{
    zvtest::resetGlobalState();
    zvtest::EngineDatabase db(Engine::Server);
    if (!db.available())
        GTEST_SKIP() << db.reason().toStdString();
    auto &m = TBVDMod1::instance();
    addEvent(m, 1, QDate(2024, 5, 6), QStringLiteral("08:00:00"), QStringLiteral("1000"));
    m.closeAll();
    const QString folder = db.scratch() + QStringLiteral("/backup");
    const auto tool = [](const QStringList &args) { return zvtest::runTool(QStringLiteral(ZVTOOL_PATH), args); };
    auto r = tool({QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--db"), db.location(),
                   QStringLiteral("--to"), folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Проверка журнала: изменений вне программы не найдено")))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Noted on the server: the workstations make no second one that day.
    ASSERT_EQ(Backup::list(folder).size(), 1);
    EXPECT_EQ(zvtest::TempDatabase::scalar(QStringLiteral("SELECT BACKUP FROM LASTBACKUP")),
              Backup::list(folder).first().path);

    {
        zvtest::OutsideConnection psql(db.location());
        psql.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '9000' WHERE ID_RECORD = 1"));
    }
    BackupJob job;
    job.database = Database::filePath();
    job.folder = folder;
    job.taken = QDateTime(QDate(2024, 5, 7), QTime(20, 0));
    zv::Messages::clear();
    const BackupOutcome outcome = runBackup(job);
    ASSERT_TRUE(outcome.made) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.auditError.isEmpty()) << outcome.auditError.toStdString();
    ASSERT_TRUE(outcome.audit.has_value());
    ASSERT_EQ(outcome.audit->findings.size(), 1);
    EXPECT_EQ(outcome.audit->findings.first().kind, AuditFinding::Kind::Changed);
    EXPECT_TRUE(reportBackup(job, outcome));
    QStringList warnings;
    for (const auto &shown : zv::Messages::shown())
        if (shown.kind == zv::ShownMessage::Warning)
            warnings << shown.text;
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("EVENJRN 1: значения изменены вне программы")))
        << warnings.first().toStdString();
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT SEQ FROM JRNCHKPT")).toLongLong(),
              outcome.audit->head.seq);

    r = tool({QStringLiteral("db"), QStringLiteral("audit"), outcome.path});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("архив базы данных сервера"))) << r.err.toStdString();
    zvtest::resetGlobalState();
}

// Old dBase tables straight into a server: every row there, the numbers
// going on past them, the passwords as hashes; a second import into the
// same database is refused before anything is read.
TEST(ServerImport, DbaseTablesIntoAServer)
{
    zvtest::resetGlobalState();
    QString why;
    zvtest::PgServer *server = zvtest::PgServer::shared(&why);
    if (!server)
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("dbf"));
    QDir().mkpath(src);
    for (const TableDef &t : catalogue()) {
        DbfWriter w(0x03, 0xC9, 1251);
        for (const ColumnDef &c : t.columns)
            w.addField(c.name,
                       c.type == FieldType::Date                                      ? 'D'
                       : (c.type == FieldType::Integer || c.type == FieldType::Float) ? 'N'
                                                                                      : 'C',
                       c.type == FieldType::Date                                      ? 8
                       : (c.type == FieldType::Integer || c.type == FieldType::Float) ? 10
                                                                                      : std::max(c.size, 1));
        if (t.name == QLatin1String("EVENJRN")) {
            for (int i = 1; i <= 30; ++i) {
                QList<QVariant> row;
                for (const ColumnDef &c : t.columns)
                    row << (c.name == QLatin1String("ID_RECORD")   ? QVariant(i * 10)
                            : c.name == QLatin1String("DATE_EVEN") ? QVariant(QDate(2015, 1, 1).addDays(i))
                            : c.name == QLatin1String("WCARGO")    ? QVariant(QStringLiteral("Перевес"))
                                                                   : QVariant());
                w.addRecord(row);
            }
        } else if (t.name == QLatin1String("USERS")) {
            QList<QVariant> row;
            for (const ColumnDef &c : t.columns)
                row << (c.name == QLatin1String("ID_USER")      ? QVariant(7)
                        : c.name == QLatin1String("NAME_USER")  ? QVariant(QStringLiteral("shift"))
                        : c.name == QLatin1String("PASSW_USER") ? QVariant(QStringLiteral("smena"))
                                                                : QVariant());
            w.addRecord(row);
        }
        w.write(src + QLatin1Char('/') + t.fileStem + QStringLiteral(".dbf"));
    }
    const QString uri = server->uri(server->newDatabase());
    const auto import = [&] {
        return zvtest::runTool(QStringLiteral(ZVTOOL_PATH), {QStringLiteral("db"), QStringLiteral("import"), src, uri});
    };
    auto r = import();
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(parseServerLocation(uri).display())) << r.out.toStdString();
    Database::setDirectory(uri);
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 30);
    EXPECT_EQ(
        zvtest::TempDatabase::value(QStringLiteral("SELECT WCARGO FROM EVENJRN WHERE ID_RECORD = 300")).toString(),
        QStringLiteral("Перевес"));
    const QString stored =
        zvtest::TempDatabase::value(QStringLiteral("SELECT PASSW_USER FROM USERS WHERE ID_USER = 7")).toString();
    EXPECT_TRUE(PasswordHash::matches(QStringLiteral("smena"), stored) && PasswordHash::isHash(stored));
    EXPECT_EQ(TBVDMod1::instance().AllocateID(QStringLiteral("EVENJRN"), QStringLiteral("ID_RECORD")), 301);
    TBVDMod1::instance().closeAll();
    Database::setDirectory(QString());

    r = import();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("уже существует"))) << r.err.toStdString();
    zvtest::resetGlobalState();
}

// On a server every table with the hidden _rowid_ has it as its unique key:
// datasets find, change and delete their rows by it, and without the index
// each of those reads the whole table (a recording took four times as long
// on a journal of 30 000 events).
TEST(ServerSchema, RowKeyIndexedInEveryTable)
{
    zvtest::resetGlobalState();
    zvtest::EngineDatabase db(Engine::Server);
    if (!db.available())
        GTEST_SKIP() << db.reason().toStdString();
    QSqlQuery q = Database::prepare(QStringLiteral(
        "SELECT c.relname, EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute k ON k.attrelid = i.indrelid "
        "AND k.attnum = i.indkey[0] WHERE i.indrelid = c.oid AND i.indisunique AND i.indnatts = 1 "
        "AND k.attname = '_rowid_') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attname = '_rowid_' "
        "WHERE c.relkind = 'r' AND n.nspname = current_schema() ORDER BY c.relname"));
    Database::exec(q);
    QStringList tables, unindexed;
    while (q.next()) {
        tables << q.value(0).toString();
        if (!q.value(1).toBool())
            unindexed << q.value(0).toString();
    }
    EXPECT_TRUE(tables.contains(QStringLiteral("evenjrn"))) << tables.join(' ').toStdString();
    EXPECT_TRUE(tables.contains(QStringLiteral("dyncapt"))) << tables.join(' ').toStdString();
    EXPECT_TRUE(unindexed.isEmpty()) << unindexed.join(' ').toStdString();
    QSqlQuery explain(Database::connection());
    ASSERT_TRUE(explain.exec(QStringLiteral("EXPLAIN SELECT * FROM EVENJRN WHERE _rowid_ = 1")))
        << explain.lastError().text().toStdString();
    QString plan;
    while (explain.next())
        plan += explain.value(0).toString();
    EXPECT_TRUE(plan.contains(QStringLiteral("Index"))) << plan.toStdString();
    zvtest::resetGlobalState();
}

} // namespace

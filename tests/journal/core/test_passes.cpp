// Every crossing of the platform: the receive session's readings make rows
// of PASSES through the pass log; the recording links the passes of its
// measurement to the new event; the rest stay listed as passes without a
// weighing, as does a pass whose event is deleted. The rows are part of the
// journal's hash chain and their identifiers are never given twice.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "journal/core/eventrecorder.h"
#include "journal/core/journalmaintenance.h"
#include "journal/core/passlog.h"
#include "journaltestdb.h"
#include "scale/core/receivesession.h"
#include "scale/core/simulator.h"
#include "store/core/journalchain.h"
#include "store/core/passesrepository.h"
#include "store/core/weightfixation.h"
#include "support/globalstate.h"
#include "support/recorderui.h"

using namespace zv::journal;
using zv::store::PassesRepository;
using zv::store::PassRow;
using TestDatabase = zvtest::JournalDatabase;

namespace {

const QDate Day(2026, 3, 2);

QDateTime at(const char *time) { return QDateTime(Day, QTime::fromString(QString::fromLatin1(time), "hh:mm:ss.zzz")); }

using QuietUi = zvtest::AgreeingRecorderUi;

// Statements of a connection of its own, as the sqlite3 shell or psql would
// run them (on a server, a session that is not the program's).
void outside(const QString &sql)
{
    const QString name = QStringLiteral("outside-passes");
    {
        QSqlDatabase db;
        if (zv::store::Database::isServer()) {
            db = zv::store::Database::openServer(zv::store::Database::filePath(), name, false);
            QSqlQuery off(db);
            ASSERT_TRUE(off.exec(QStringLiteral("SET zv.chain = 'off'"))) << off.lastError().text().toStdString();
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(zv::store::Database::filePath());
            ASSERT_TRUE(db.open());
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

class Passes : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        zv::Messages::clear();
        auto &s = zv::settings();
        s.IntervalActualTare = 60;
        s.DecimalPoint = 0;
        s.LimitWeight = 100;
        s.AutoMode = false;
        zv::run().CurrUserID = 3;
        TestDatabase::addVehicle(1, QStringLiteral("А123ВС71"), "6800");
        TestDatabase::addCargo(1, QStringLiteral("Щебень"));
        TestDatabase::addDriver(1, QStringLiteral("Петров"));
        log = new PassLog(&session);
    }
    void TearDown() override { zv::Clock::reset(); }

    // One reading of the indicator at a moment of the day.
    void reading(const char *time, double kg)
    {
        zv::Clock::setFixed(at(time));
        session.receive(zv::scale::makeTelegram(kg, true, zv::scale::TelegramForm{}));
    }

    // A loaded vehicle weighed axle by axle between two moments.
    RecordResult weigh(const char *from, const char *to)
    {
        zv::Clock::setFixed(at(to));
        WeighingInput in = TestDatabase::loadedWeighing();
        in.shiftDate = Day;
        in.measuredFrom = at(from);
        in.measuredTo = at(to);
        EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
        return recorder.InsertRecordEven(in);
    }

    static QList<PassRow> passes(bool unrecordedOnly)
    {
        return PassesRepository::list(zv::store::Database::connection(), Day, Day, unrecordedOnly);
    }
    static zv::store::AuditReport audit()
    {
        return zv::store::auditJournal(zv::store::Database::connection().connectionName());
    }

    TestDatabase db;
    QuietUi ui;
    zv::scale::ReceiveSession session;
    PassLog *log = nullptr;
};

TEST_F(Passes, ACrossingWithoutAWeighingStaysUnrecordedAndTheWeighedOneIsLinked)
{
    // A lorry crosses and nobody weighs it: two axles, the platform empty
    // for a moment between them.
    reading("10:00:00.000", 0);
    reading("10:00:01.000", 5200);
    reading("10:00:02.000", 40);
    reading("10:00:03.000", 7800);
    reading("10:00:04.000", 0);
    reading("10:00:08.000", 0);
    // The next one stands on the platform while its axles are weighed, and
    // leaves after the recording.
    reading("10:05:00.000", 6900);
    reading("10:05:20.000", 21000);
    const RecordResult r = weigh("10:05:05.000", "10:05:40.000");
    ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    // The recording leaves no transaction open that would hold the pass back.
    EXPECT_FALSE(zv::store::Database::inTransaction(zv::store::Database::connection()));
    reading("10:06:00.000", 0);
    reading("10:06:05.000", 0);
    EXPECT_EQ(log->pending(), 0);

    const QList<PassRow> all = passes(false);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].eventId, 0);
    EXPECT_TRUE(all[0].unrecorded());
    EXPECT_EQ(all[0].begin, at("10:00:01.000"));
    EXPECT_EQ(all[0].end, at("10:00:04.000"));
    EXPECT_DOUBLE_EQ(all[0].durationSeconds, 3.0);
    EXPECT_EQ(all[0].peak, QStringLiteral("7800"));
    EXPECT_EQ(all[0].ending, QStringLiteral("fall"));
    EXPECT_EQ(all[1].eventId, r.recordId);
    EXPECT_FALSE(all[1].unrecorded());
    EXPECT_EQ(all[1].end, at("10:06:00.000"));
    EXPECT_EQ(all[1].peak, QStringLiteral("21000"));

    const QList<PassRow> unrecorded = passes(true);
    ASSERT_EQ(unrecorded.size(), 1);
    EXPECT_EQ(unrecorded[0].id, all[0].id);
    EXPECT_EQ(PassesRepository::countUnrecorded(zv::store::Database::connection(), Day, Day), 1);
    // Everything went through the program: the chain holds.
    EXPECT_TRUE(audit().clean()) << audit().summary().toStdString();

    // The weighing deleted under the journal password: its pass has no
    // weighing any more.
    ASSERT_TRUE(
        JournalMaintenance(zv::store::TBVDMod1::instance()).deleteEvent(r.recordId, 3, QStringLiteral("Смирнова")));
    const QList<PassRow> after = passes(true);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[1].eventId, r.recordId);
    EXPECT_EQ(PassesRepository::countUnrecorded(zv::store::Database::connection(), Day, Day), 2);
}

// Which passes a measurement takes: those overlapping its span and not yet
// linked to another event.
TEST_F(Passes, AMeasurementTakesOnlyThePassesOfItsSpan)
{
    struct Case {
        const char *name;
        const char *begin, *end; // end nullptr: still on the platform
        const char *from, *to;
        bool linked;
    };
    const Case cases[] = {
        {"ended during the measurement", "09:00:00.000", "09:00:10.000", "09:00:05.000", "09:00:30.000", true},
        {"begun during it", "09:10:20.000", "09:10:40.000", "09:10:05.000", "09:10:30.000", true},
        {"on the platform at its end", "09:20:00.000", nullptr, "09:20:05.000", "09:20:30.000", true},
        {"over before it began", "09:30:00.000", "09:30:04.000", "09:30:05.000", "09:30:30.000", false},
        {"begun after it ended", "09:40:31.000", "09:40:40.000", "09:40:05.000", "09:40:30.000", false},
    };
    const QSqlDatabase conn = zv::store::Database::connection();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = PassesRepository::begin(conn, at(c.begin), QStringLiteral("5000"));
        if (c.end)
            PassesRepository::end(conn, id, at(c.begin), at(c.end), QStringLiteral("5000"), QStringLiteral("fall"));
        const RecordResult r = weigh(c.from, c.to);
        ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);
        const QVariant linked =
            TestDatabase::value(QStringLiteral("SELECT ID_RECORD FROM PASSES WHERE ID_PASS = %1").arg(id));
        EXPECT_EQ(linked.toInt(), c.linked ? r.recordId : 0);
        // A pass taken is not taken again by the next weighing.
        if (c.linked) {
            weigh(c.from, c.to);
            EXPECT_EQ(
                TestDatabase::value(QStringLiteral("SELECT ID_RECORD FROM PASSES WHERE ID_PASS = %1").arg(id)).toInt(),
                r.recordId);
        }
        // Close what is still open for the next case.
        if (!c.end)
            PassesRepository::end(conn, id, at(c.begin), at(c.to), QStringLiteral("5000"), QStringLiteral("fall"));
    }
}

// The program stopped while a vehicle was on the platform: that pass is
// "lost" at the next rise and no later weighing takes it. Identifiers are
// never given twice, even after the newest row is gone.
TEST_F(Passes, APassLeftOpenIsLostAndNumbersAreNotReused)
{
    const QSqlDatabase conn = zv::store::Database::connection();
    const int first = PassesRepository::begin(conn, at("08:00:00.000"), QStringLiteral("900"));
    const int second = PassesRepository::begin(conn, at("08:30:00.000"), QStringLiteral("800"));
    EXPECT_EQ(TestDatabase::scalar(QStringLiteral("SELECT ENDING FROM PASSES WHERE ID_PASS = %1").arg(first)), "lost");
    PassesRepository::end(conn, second, at("08:30:00.000"), at("08:30:09.000"), QStringLiteral("800"),
                          QStringLiteral("fall"));
    const RecordResult r = weigh("08:10:00.000", "08:20:00.000");
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT ID_RECORD FROM PASSES WHERE ID_PASS = %1").arg(first)).toInt(),
              0);
    (void)r;

    outside(QStringLiteral("DELETE FROM PASSES WHERE ID_PASS = %1").arg(second));
    const int third = PassesRepository::begin(conn, at("09:00:00.000"), QStringLiteral("700"));
    EXPECT_GT(third, second);
}

// A reading that arrives while another write holds a transaction open (a
// box of the recording waits for the operator) is written after it ends,
// not rolled back with it.
TEST_F(Passes, APassSeenDuringAnotherTransactionSurvivesItsRollback)
{
    zv::store::Database::beginTransaction();
    reading("11:00:00.000", 4000);
    EXPECT_EQ(log->pending(), 1);
    zv::store::Database::rollback();
    log->flush();
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM PASSES")).toInt(), 1);
    reading("11:00:02.000", 0);
    reading("11:00:06.000", 0);
    EXPECT_EQ(log->pending(), 0);
    const QList<PassRow> all = passes(false);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].end, at("11:00:02.000"));
}

// A pass hidden behind the program's back (its link to an event set with
// plain SQL, or the row deleted) is named by the audit.
TEST_F(Passes, ChangesBehindTheBackAreNamedByTheAudit)
{
    reading("12:00:00.000", 3000);
    reading("12:00:02.000", 0);
    reading("12:00:06.000", 0);
    reading("12:10:00.000", 3000);
    reading("12:10:02.000", 0);
    reading("12:10:06.000", 0);
    const QList<PassRow> all = passes(false);
    ASSERT_EQ(all.size(), 2);
    ASSERT_TRUE(audit().clean()) << audit().summary().toStdString();
    outside(QStringLiteral("UPDATE PASSES SET ID_RECORD = 77 WHERE ID_PASS = %1").arg(all[0].id));
    outside(QStringLiteral("DELETE FROM PASSES WHERE ID_PASS = %1").arg(all[1].id));
    const zv::store::AuditReport r = audit();
    ASSERT_EQ(r.findings.size(), 2) << r.summary().toStdString();
    EXPECT_EQ(r.findings[0].kind, zv::store::AuditFinding::Kind::Changed);
    EXPECT_EQ(r.findings[0].table, QStringLiteral("PASSES"));
    EXPECT_EQ(r.findings[0].key, all[0].id);
    EXPECT_EQ(r.findings[1].kind, zv::store::AuditFinding::Kind::Missing);
    EXPECT_EQ(r.findings[1].key, all[1].id);
}

// A database made before the passes and the camera frames gets both tables
// when it is opened, and its chain stays valid.
TEST_F(Passes, AnOlderDatabaseGetsTheTablesAtOpening)
{
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    outside(QStringLiteral("DROP TABLE PASSES"));
    outside(QStringLiteral("DROP TABLE CAMFRAMES"));
    const QStringList tables = zv::store::Database::connection().tables();
    EXPECT_TRUE(tables.contains(QStringLiteral("PASSES"), Qt::CaseInsensitive));
    EXPECT_TRUE(tables.contains(QStringLiteral("CAMFRAMES"), Qt::CaseInsensitive));
    reading("13:00:00.000", 3000);
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM PASSES")).toInt(), 1);
    EXPECT_TRUE(audit().clean()) << audit().summary().toStdString();
}

} // namespace

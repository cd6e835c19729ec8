// The journal's hash chain: weighings, a pair with its document, a
// re-weighing, a filled document and a deletion made through the program
// keep it valid; a row changed, deleted or inserted behind the program's
// back (another connection to the file, as the sqlite3 shell would be) and
// a link of the chain rewritten are each named by the audit.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "journal/core/eventrecorder.h"
#include "journal/core/journalmaintenance.h"
#include "journaltestdb.h"
#include "store/core/journalchain.h"
#include "store/core/weightfixation.h"
#include "support/fixtures.h"
#include "support/globalstate.h"
#include "support/recorderui.h"

using namespace zv::journal;
using zv::store::AuditFinding;
using zvtest::JournalDatabase;

namespace {

const QDate Day(2026, 3, 2);

using QuietUi = zvtest::AgreeingRecorderUi;

// Statements of a connection of its own, without the program's triggers (on
// a server, a session that is not the program's, as psql's).
class Outside {
public:
    Outside()
    {
        if (zv::store::Database::isServer()) {
            QSqlDatabase db = zv::store::Database::openServer(zv::store::Database::filePath(), Name, false);
            exec(QStringLiteral("SET zv.chain = 'off'"));
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(zv::store::Database::filePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        EXPECT_TRUE(db.open());
    }
    ~Outside()
    {
        QSqlDatabase::database(Name, false).close();
        QSqlDatabase::removeDatabase(Name);
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(Name, false));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    static inline const QString Name = QStringLiteral("outside");
};

class JournalChain : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        zv::settings().IntervalActualTare = 60;
        zv::settings().DecimalPoint = 0;
        zv::run().CurrUserID = 3;
        JournalDatabase::addVehicle(1, QStringLiteral("А123ВС71"), "6800");
        JournalDatabase::addVehicle(2, QStringLiteral("В456ОР71"), "7500");
        JournalDatabase::addCargo(1, QStringLiteral("Щебень"));
        JournalDatabase::addDriver(1, QStringLiteral("Петров"));
    }

    RecordResult weigh(const QString &time, int transp, bool empty, double weight, bool retry = false)
    {
        zv::Clock::setFixed(QDateTime(Day, QTime::fromString(time, "hh:mm:ss")));
        WeighingInput in;
        in.stateNumber = transp == 1 ? QStringLiteral("А123ВС71") : QStringLiteral("В456ОР71");
        in.CurrTranspID = transp;
        in.driver = QStringLiteral("Петров Иван Иванович");
        in.CurrDriverID = 1;
        in.empty = empty;
        in.retry = retry;
        if (!empty) {
            in.cargo = QStringLiteral("Щебень");
            in.CurrCargoID = 1;
        }
        in.shiftDate = Day;
        in.WeightTotal = weight;
        in.fixation = zv::store::FixedStatic;
        EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
        return recorder.InsertRecordEven(in);
    }

    static zv::store::AuditReport audit()
    {
        return zv::store::auditJournal(zv::store::Database::connection().connectionName());
    }

    JournalDatabase db;
    QuietUi ui;
};

TEST_F(JournalChain, ChangesThroughTheProgramKeepItValid)
{
    // The events there were before the chain began are its first links.
    ASSERT_TRUE(audit().clean()) << audit().summary().toStdString();

    const RecordResult empty = weigh("08:00:00", 1, true, 6900);
    const RecordResult loaded = weigh("08:20:00", 1, false, 20100);
    ASSERT_TRUE(loaded.paired);
    ASSERT_GT(loaded.documentId, 0);
    // The document filled, the loaded event withdrawn for re-weighing and
    // weighed again, a second vehicle weighed and its event deleted.
    JournalDatabase::exec(
        QStringLiteral("UPDATE DOCUMENT SET NUMBER_DOC = 'ТН-1' WHERE ID_DOCUMEN = %1").arg(loaded.documentId));
    JournalMaintenance jm(zv::store::TBVDMod1::instance());
    ASSERT_TRUE(jm.withdraw(loaded.recordId));
    const RecordResult again = weigh("08:40:00", 1, false, 20300, true);
    const RecordResult other = weigh("09:00:00", 2, false, 15000);
    ASSERT_TRUE(jm.deleteEvent(other.recordId, 3, QStringLiteral("Смирнова")));

    const zv::store::AuditReport r = audit();
    EXPECT_TRUE(r.clean()) << r.summary().toStdString();
    EXPECT_EQ(r.rows, 3 /*events*/ + 1 /*document*/ + 1 /*deleted event*/);
    EXPECT_GT(r.links, r.rows);
    EXPECT_EQ(r.head.seq, r.links);
    (void)empty;
    (void)again;
}

TEST_F(JournalChain, ChangesBehindTheProgramsBackAreNamed)
{
    const RecordResult a = weigh("08:00:00", 1, true, 6900);
    const RecordResult b = weigh("08:20:00", 1, false, 20100);
    const RecordResult c = weigh("08:30:00", 2, false, 15000);
    {
        Outside sh;
        sh.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '21100' WHERE ID_RECORD = %1").arg(b.recordId));
        sh.exec(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = %1").arg(c.recordId));
        sh.exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) "
                               "VALUES (900, '2026-03-02', '07:00:00', '30000')"));
    }
    // A change through the program afterwards does not cover them.
    weigh("10:00:00", 2, true, 7400);

    const zv::store::AuditReport r = audit();
    ASSERT_EQ(r.findings.size(), 3) << r.summary().toStdString();
    EXPECT_EQ(r.findings[0].kind, AuditFinding::Kind::Changed);
    EXPECT_EQ(r.findings[0].key, b.recordId);
    EXPECT_EQ(r.findings[1].kind, AuditFinding::Kind::Missing);
    EXPECT_EQ(r.findings[1].key, c.recordId);
    EXPECT_EQ(r.findings[2].kind, AuditFinding::Kind::Added);
    EXPECT_EQ(r.findings[2].key, 900);
    for (const AuditFinding &f : r.findings)
        EXPECT_EQ(f.table, QStringLiteral("EVENJRN"));
    EXPECT_TRUE(r.summary().contains(QStringLiteral("EVENJRN %1").arg(b.recordId))) << r.summary().toStdString();

    // Putting the value back restores the row's match.
    Outside().exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '20100' WHERE ID_RECORD = %1").arg(b.recordId));
    EXPECT_EQ(audit().findings.size(), 2);
    (void)a;
}

// Tampering with the chain itself: a link taken out leaves a gap, a link
// rewritten no longer follows from the one before, and the head a backup
// noted is no longer in the chain.
TEST_F(JournalChain, ATamperedChainShows)
{
    weigh("08:00:00", 1, true, 6900);
    const RecordResult b = weigh("08:20:00", 1, false, 20100);
    const QString conn = zv::store::Database::connection().connectionName();
    const zv::store::ChainHead noted = zv::store::chainHead(conn);
    zv::store::noteChainCheckpoint(conn, QStringLiteral("zv-2026-03-02_082000.db"), noted, QString());
    weigh("09:00:00", 2, false, 15000);
    ASSERT_TRUE(audit().clean()) << audit().summary().toStdString();

    {
        Outside sh;
        sh.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '21100' WHERE ID_RECORD = %1").arg(b.recordId));
        sh.exec(QStringLiteral("DELETE FROM JRNCHAIN WHERE SEQ = 2"));
        sh.exec(QStringLiteral("UPDATE JRNCHAIN SET LINK = substr(LINK, 1, 1) WHERE SEQ = %1").arg(noted.seq));
    }
    const zv::store::AuditReport r = audit();
    ASSERT_GE(r.findings.size(), 4) << r.summary().toStdString();
    EXPECT_EQ(r.findings[0].kind, AuditFinding::Kind::BrokenLink);
    EXPECT_EQ(r.findings[0].seq, 3) << "the gap after the link taken out";
    bool checkpoint = false, changed = false;
    for (const AuditFinding &f : r.findings) {
        checkpoint |= f.kind == AuditFinding::Kind::Checkpoint && f.seq == noted.seq
                      && f.table == QStringLiteral("zv-2026-03-02_082000.db");
        changed |= f.kind == AuditFinding::Kind::Changed && f.key == b.recordId;
    }
    EXPECT_TRUE(checkpoint) << r.summary().toStdString();
    EXPECT_TRUE(changed) << r.summary().toStdString();
}

} // namespace

// The recorder killed at random moments, over and over: whatever moment the
// kill hits, the database stays sound, no pair is left half written and no
// document is left without its event.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <chrono>
#include <random>
#include <thread>

#include "journaltestdb.h"

using zvtest::JournalDatabase;

namespace {

QStringList rowsOf(const QString &sql) { return zvtest::TempDatabase::rows(sql); }

// What a killed recording may never leave behind, each as the rows that break it.
struct Invariant {
    const char *what;
    const char *sql;
};
const Invariant kInvariants[] = {
    {"a loaded event with a net weight is paired, and a paired one has its net weight",
     "SELECT ID_RECORD, RESFIELD_1, RESFIELD_2 FROM EVENJRN WHERE MODE_EN_DP IN (0, 2) "
     "AND (COALESCE(RESFIELD_1, '') <> '') <> (RESFIELD_2 = 1)"},
    {"an empty weighing carries no net weight",
     "SELECT ID_RECORD, RESFIELD_1 FROM EVENJRN WHERE MODE_EN_DP IN (1, 3) AND COALESCE(RESFIELD_1, '') <> ''"},
    {"paired loaded and paired empty events of a vehicle and day come in equal numbers",
     "SELECT ID_TRANSP, DATE_EVEN, MODE_EN_DP / 2, "
     "SUM(MODE_EN_DP IN (0, 2)) AS loaded, SUM(MODE_EN_DP IN (1, 3)) AS empty FROM EVENJRN "
     "WHERE RESFIELD_2 = 1 GROUP BY 1, 2, 3 HAVING loaded <> empty"},
    {"an empty weighing withdrawn by a later one of the same vehicle and day has that later one",
     "SELECT S.ID_RECORD FROM EVENJRN S WHERE S.RESFIELD_2 = -1 AND NOT EXISTS (SELECT 1 FROM EVENJRN L "
     "WHERE L.ID_TRANSP = S.ID_TRANSP AND L.MODE_EN_DP = S.MODE_EN_DP AND L.DATE_EVEN = S.DATE_EVEN "
     "AND L.ID_RECORD > S.ID_RECORD)"},
    {"every document has its event", "SELECT D.ID_DOCUMEN FROM DOCUMENT D WHERE NOT EXISTS "
                                     "(SELECT 1 FROM EVENJRN E WHERE E.ID_DOCUMEN = D.ID_DOCUMEN)"},
    {"every paired loaded event has its document",
     "SELECT E.ID_RECORD FROM EVENJRN E WHERE E.MODE_EN_DP IN (0, 2) AND E.RESFIELD_2 = 1 AND NOT EXISTS "
     "(SELECT 1 FROM DOCUMENT D WHERE D.ID_DOCUMEN = E.ID_DOCUMEN)"},
};

} // namespace

TEST(RecorderCrash, KilledAtRandomMomentsLeavesNoHalfWrittenPair)
{
    JournalDatabase db;
    JournalDatabase::addRecorderHelperRows();
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close(); // the helper is the only writer while it runs

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // The kill comes after 0 to 3 weighings the helper has reported recorded
    // (so the journal grows however slow the machine is), at a random moment
    // of the next ones.
    std::uniform_int_distribution<int> recordingsBefore(0, 3);
    std::uniform_int_distribution<int> killAfterUs(0, 30000);

    // As many kills as fit in a few seconds, but never too few to mean anything.
    constexpr int MinKills = 12;
    constexpr int MaxKills = 400;
    constexpr qint64 BudgetMs = 4000;
    QElapsedTimer budget;
    budget.start();
    int kills = 0;
    int reported = 0; // weighings the helpers said were recorded
    while (kills < MaxKills && (kills < MinKills || budget.elapsed() < BudgetMs)) {
        QProcess helper;
        helper.start(QStringLiteral(RECORDER_CRASH_HELPER), {db.path(), QString::number(rng())});
        ASSERT_TRUE(helper.waitForStarted(10000));
        const int waitFor = recordingsBefore(rng);
        QByteArray out;
        while ((!out.contains("ready") || out.count("recorded") < waitFor) && helper.state() == QProcess::Running) {
            helper.waitForReadyRead(10000);
            out += helper.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("ready")) << helper.readAllStandardError().constData();
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(rng)));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(10000));
        out += helper.readAllStandardOutput();
        reported += int(out.count("recorded"));
        // Only the kill ends it: a weighing it could not record is a failure of its own.
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit)
            << "exit code " << helper.exitCode() << ": " << helper.readAllStandardError().constData();
        ++kills;

        SCOPED_TRACE(testing::Message() << "after kill " << kills);
        zv::Messages::clear();
        ASSERT_EQ(JournalDatabase::scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        EXPECT_FALSE(zv::store::Database::isReadOnly());
        for (const Invariant &inv : kInvariants)
            ASSERT_EQ(rowsOf(QString::fromLatin1(inv.sql)).join(QStringLiteral("; ")).toStdString(), "") << inv.what;
        zv::store::Database::close();
    }

    // Every weighing reported recorded survived its kill, and the kills hit a
    // journal that was really being written and paired.
    const int events = JournalDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt();
    const int paired =
        JournalDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE RESFIELD_2 = 1")).toInt();
    const int documents = JournalDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT")).toInt();
    const int withdrawn =
        JournalDatabase::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE RESFIELD_2 = -1")).toInt();
    RecordProperty("kills", kills);
    RecordProperty("events", events);
    std::printf("%d kills, %d weighings reported recorded, %d events, %d paired, %d withdrawn, %d documents\n", kills,
                reported, events, paired, withdrawn, documents);
    EXPECT_GE(events, reported);
    EXPECT_GT(reported, 0);
    EXPECT_GT(paired, 0);
    EXPECT_GT(documents, 0);
}

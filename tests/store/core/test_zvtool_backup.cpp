// The backup commands of zvtool, run as processes the way an administrator
// runs them: the list, the check, the restore, a copy whose writing fails
// midway, a restore killed midway and a restore while the workstation runs.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "base/singleinstance.h"
#include "store/core/backup.h"
#include "store/core/catalogue.h"
#include "support/files.h"
#include "support/process.h"

using zv::store::Backup;

using zvtest::fileHash;
using zvtest::writeFile;

using zvtest::runTool;
using zvtest::ToolRun;

namespace {

// The tool's temporary directory is the test's own; the workstation's lock
// lives at the machine's fixed place whatever it is.
QProcessEnvironment toolEnvironment(const QString &tmpDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpDir);
    return env;
}

ToolRun zvtool(const QStringList &args, const QString &tmpDir)
{
    return runTool(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("db")} + args, toolEnvironment(tmpDir));
}

void run(const QString &dbFile, const QString &sql)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(dbFile);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

// Journal rows from..to of 5 March 2026.
void record(const QString &dbFile, int from, int to)
{
    run(dbFile, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                               "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, COMMENT) "
                               "SELECT i, '2026-03-05', '09:30:00', '1000', printf('%.100c', 'x') FROM n")
                    .arg(from)
                    .arg(to));
}

// Events of a database file, or -1 when it does not open or fails the check.
int events(const QString &dbFile)
{
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(dbFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (QFile::exists(dbFile) && db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() && q.value(0).toString() == "ok"
                && q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

class ZvtoolBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        db = tmp.filePath(QStringLiteral("db"));
        backups = tmp.filePath(QStringLiteral("backup"));
        locks = tmp.filePath(QStringLiteral("locks"));
        QDir().mkpath(locks);
        zv::store::createDatabase(db);
    }
    QString dbFile() const { return db + QStringLiteral("/zv.db"); }

    QTemporaryDir tmp;
    QString db, backups, locks;
};

} // namespace

TEST_F(ZvtoolBackup, BackupListVerifyAndRestore)
{
    record(dbFile(), 1, 12);
    QDir().mkpath(backups);
    for (int day = 1; day <= 3; ++day)
        writeFile(backups + QStringLiteral("/zv-2020-01-0%1_180000.db").arg(day), "old");

    ToolRun r = zvtool({QStringLiteral("backup"), QStringLiteral("--db"), db, QStringLiteral("--to"), backups,
                        QStringLiteral("--keep"), QStringLiteral("2")},
                       locks);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto files = Backup::list(backups);
    ASSERT_EQ(files.size(), 2);
    const QString made = files.last().path;
    EXPECT_TRUE(r.out.contains(made)) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("Удалена старая копия")), 2) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(backups + QStringLiteral("/zv-2020-01-03_180000.db")));

    r = zvtool({QStringLiteral("backups"), QStringLiteral("--to"), backups}, locks);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString(); // folder, header, two backups
    EXPECT_TRUE(lines[2].contains(QStringLiteral("не читается"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QFileInfo(made).fileName())) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" 12  05.03.2026 09:30:00"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" КБ"))) << lines[3].toStdString();

    r = zvtool({QStringLiteral("verify"), made}, locks);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("OK"))) << r.out.toStdString();
    r = zvtool({QStringLiteral("verify"), backups + QStringLiteral("/zv-2020-01-03_180000.db")}, locks);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("ОШИБКА"))) << r.err.toStdString();

    record(dbFile(), 13, 20);
    r = zvtool({QStringLiteral("restore"), made, QStringLiteral("--db"), db}, locks);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(events(dbFile()), 12);
    EXPECT_TRUE(r.out.contains(QStringLiteral("zv.db.before-restore-"))) << r.out.toStdString();
    const QStringList kept = QDir(db).entryList({QStringLiteral("zv.db.before-restore-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(events(db + QLatin1Char('/') + kept.first()), 20);

    // A file given as the folder is named as such, not listed as an empty folder.
    r = zvtool({QStringLiteral("backups"), QStringLiteral("--to"), made}, locks);
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("не является папкой"))) << r.err.toStdString();

    for (const QStringList &bad : {QStringList{QStringLiteral("backup"), QStringLiteral("--keep"), QStringLiteral("0")},
                                   QStringList{QStringLiteral("backup"), QStringLiteral("--db")},
                                   QStringList{QStringLiteral("backups"), QStringLiteral("--db"), db},
                                   QStringList{QStringLiteral("verify")}, QStringList{QStringLiteral("restore")}})
        EXPECT_EQ(zvtool(bad, locks).code, 2) << bad.join(' ').toStdString();
}

namespace {
// One object on stdout for monitoring, with the facts of the text and the
// same exit codes.
QJsonObject jsonOf(const ToolRun &r)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << r.out.toStdString();
    EXPECT_TRUE(doc.isObject()) << r.out.toStdString();
    return doc.object();
}
} // namespace

TEST_F(ZvtoolBackup, JsonOfTheListAndTheCheck)
{
    const QString json = QStringLiteral("--json");
    // No folder yet: none.
    ToolRun r = zvtool({QStringLiteral("backups"), QStringLiteral("--to"), backups, json}, locks);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QJsonObject o = jsonOf(r);
    EXPECT_EQ(o.value("folder_exists"), QJsonValue(false));
    EXPECT_EQ(o.value("count").toInt(), 0);
    EXPECT_TRUE(o.value("newest_taken").isNull());

    record(dbFile(), 1, 7);
    QDir().mkpath(backups);
    const QString junk = backups + QStringLiteral("/zv-2020-01-01_180000.db");
    writeFile(junk, "old");
    ASSERT_EQ(zvtool({QStringLiteral("backup"), QStringLiteral("--db"), db, QStringLiteral("--to"), backups}, locks).code,
              0);
    const QString made = Backup::list(backups).last().path;

    r = zvtool({QStringLiteral("backups"), QStringLiteral("--to"), backups, json}, locks);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    o = jsonOf(r);
    EXPECT_EQ(o.value("folder").toString(), backups);
    EXPECT_EQ(o.value("count").toInt(), 2);
    const QJsonArray list = o.value("backups").toArray();
    ASSERT_EQ(list.size(), 2);
    // Oldest first, as in the text.
    const QJsonObject bad = list[0].toObject(), good = list[1].toObject();
    EXPECT_EQ(bad.value("file").toString(), QStringLiteral("zv-2020-01-01_180000.db"));
    EXPECT_EQ(bad.value("taken").toString(), QStringLiteral("2020-01-01T18:00:00"));
    EXPECT_EQ(bad.value("readable"), QJsonValue(false));
    EXPECT_FALSE(bad.value("problem").toString().isEmpty());
    EXPECT_EQ(good.value("path").toString(), made);
    EXPECT_EQ(good.value("readable"), QJsonValue(true));
    EXPECT_EQ(good.value("events").toInt(), 7);
    EXPECT_EQ(good.value("newest_event").toString(), QStringLiteral("2026-03-05 09:30:00"));
    EXPECT_EQ(good.value("size").toDouble(), double(QFileInfo(made).size()));
    EXPECT_EQ(o.value("newest_taken").toString(), good.value("taken").toString());

    r = zvtool({QStringLiteral("verify"), json, made}, locks);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    o = jsonOf(r);
    EXPECT_EQ(o.value("ok"), QJsonValue(true));
    EXPECT_EQ(o.value("file").toString(), made);
    EXPECT_TRUE(o.value("problems").toArray().isEmpty());
    EXPECT_EQ(o.value("tables").toInt(), int(zv::store::catalogue().size()));
    EXPECT_EQ(o.value("events").toInt(), 7);
    EXPECT_EQ(o.value("newest_event").toString(), QStringLiteral("2026-03-05 09:30:00"));

    r = zvtool({QStringLiteral("verify"), junk, json}, locks);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    o = jsonOf(r);
    EXPECT_EQ(o.value("ok"), QJsonValue(false));
    EXPECT_FALSE(o.value("problems").toArray().isEmpty());
    EXPECT_FALSE(o.contains("events"));
}

// Backups started together (cron and an administrator, two workstations'
// tools on one folder) land in the same second: each keeps a name of its
// own, and both are whole.
TEST_F(ZvtoolBackup, BackupsOfOneMomentNeverShareAName)
{
    record(dbFile(), 1, 5);
    const QStringList args = {QStringLiteral("db"),     QStringLiteral("backup"), QStringLiteral("--db"), db,
                              QStringLiteral("--to"), backups,                  QStringLiteral("--keep"),
                              QStringLiteral("100")};
    for (int round = 0; round < 3; ++round) {
        QProcess a, b;
        a.setProcessEnvironment(toolEnvironment(locks));
        b.setProcessEnvironment(toolEnvironment(locks));
        a.start(QStringLiteral(ZVTOOL_PATH), args);
        b.start(QStringLiteral(ZVTOOL_PATH), args);
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    }
    const auto files = Backup::list(backups);
    ASSERT_EQ(files.size(), 6);
    for (const auto &f : files)
        EXPECT_EQ(events(f.path), 5) << f.path.toStdString();
    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden).size(), 6) << "scrap left beside the backups";
}

TEST_F(ZvtoolBackup, RestoreIsRefusedWhileTheWorkstationRuns)
{
    record(dbFile(), 1, 5);
    const auto made = Backup::create(dbFile(), backups, QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    record(dbFile(), 6, 9);
    const QByteArray before = fileHash(dbFile());

    zv::SingleInstanceGuard workstation(zv::SingleInstanceGuard::machineDirectory());
    ASSERT_EQ(workstation.acquire(), zv::SingleInstanceGuard::Result::Acquired);
    const ToolRun r = zvtool({QStringLiteral("restore"), made.path, QStringLiteral("--db"), db}, locks);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("работает программа"))) << r.err.toStdString();
    EXPECT_EQ(fileHash(dbFile()), before);
    EXPECT_EQ(events(dbFile()), 9);
    EXPECT_TRUE(QDir(db).entryList({QStringLiteral("*before-restore*"), QStringLiteral("*.part")}).isEmpty());
}

// The file system refuses the copy halfway (the process may write no more
// than 100 KB to a file): one message with the folder and the reason, no
// backup and no scrap in the folder, the old backups kept, the database
// byte for byte as it was.
TEST_F(ZvtoolBackup, WriteFailingMidwayLeavesEverythingAsItWas)
{
    record(dbFile(), 1, 3000);
    ASSERT_GT(QFileInfo(dbFile()).size(), 200 * 1024);
    QDir().mkpath(backups);
    for (int day = 1; day <= 15; ++day)
        writeFile(backups + QStringLiteral("/zv-2020-01-%1_180000.db").arg(day, 2, 10, QLatin1Char('0')), "old");
    const QStringList before = QDir(backups).entryList(QDir::Files);
    const QByteArray dbBefore = fileHash(dbFile());

    QProcess p;
    p.setProcessEnvironment(toolEnvironment(locks));
    p.start(QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"),
             QStringLiteral("trap '' XFSZ; ulimit -f 100; exec \"$0\" db backup --db \"$1\" "
                            "--to \"$2\" --keep 14"),
             QStringLiteral(ZVTOOL_PATH), db, backups});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    const QString prefix = QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": ").arg(backups);
    EXPECT_TRUE(err.contains(prefix)) << err.toStdString();
    EXPECT_GT(err.mid(err.indexOf(prefix) + prefix.size()).trimmed().size(), 3) << "no reason given";
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), before);
    EXPECT_EQ(fileHash(dbFile()), dbBefore);
}

// A disk that fills up during the copy (a small file system of its own,
// where the machine allows mounting one): the reason says so, the old
// backups stay and no scrap is left on the full disk.
TEST_F(ZvtoolBackup, FullDiskIsNamedAsTheReason)
{
    record(dbFile(), 1, 3000);
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=150k tmpfs \"$2\" 2>/dev/null || exit 77\n"
                       "echo old > \"$2/zv-2020-01-01_180000.db\"; echo old > \"$2/zv-2020-01-02_180000.db\"\n"
                       "\"$0\" db backup --db \"$1\" --to \"$2\" --keep 1; rc=$?\n"
                       "echo \"left: $(ls -A \"$2\" | tr '\\n' ' ')\"\n"
                       "exit $rc\n");
    QDir().mkpath(backups);
    QProcess p;
    p.setProcessEnvironment(toolEnvironment(locks));
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                        QStringLiteral(ZVTOOL_PATH), db, backups});
    if (!p.waitForStarted())
        GTEST_SKIP() << "unshare is not available";
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 77 || !out.contains(QStringLiteral("left:")))
        GTEST_SKIP() << "no file system of its own can be mounted here: " << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(
        QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": на диске нет места").arg(backups)))
        << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("left: zv-2020-01-01_180000.db zv-2020-01-02_180000.db \n")))
        << out.toStdString();
}

// A restore killed at any moment leaves a database that opens and passes
// the check: the old one or the restored one, never a mix; a later restore
// goes through.
TEST_F(ZvtoolBackup, RestoreKilledMidwayLeavesADatabaseThatOpens)
{
    record(dbFile(), 1, 20000);
    const auto made = Backup::create(dbFile(), backups, QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    record(dbFile(), 20001, 60000);
    const QString original = tmp.filePath(QStringLiteral("original.db"));
    ASSERT_TRUE(QFile::copy(dbFile(), original));

    const auto freshDatabase = [&] {
        QDir(db).removeRecursively();
        QDir().mkpath(db);
        QFile::copy(original, dbFile());
    };
    freshDatabase();
    ToolRun r = zvtool({QStringLiteral("restore"), made.path, QStringLiteral("--db"), db}, locks);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(events(dbFile()), 20000);

    // Kill points, each a step of the restore seen in the folder: at once,
    // when the copy under its temporary name appears, when it holds half and
    // then all of the backup's bytes, when the old database got its second
    // name; and a run left to its end. A step the run passes too quickly to
    // be seen lets it end.
    const qint64 backupSize = QFileInfo(made.path).size();
    const auto partSize = [&]() -> qint64 {
        const QFileInfoList parts = QDir(db).entryInfoList({QStringLiteral("zv.db.restore-*.part")}, QDir::Files);
        return parts.isEmpty() ? -1 : parts.first().size();
    };
    const auto oldKept = [&] {
        return !QDir(db).entryList({QStringLiteral("zv.db.before-restore-*")}, QDir::Files).isEmpty();
    };
    const struct {
        const char *name;
        std::function<bool()> reached;
    } points[] = {
        {"at once", [] { return true; }},
        {"copy begun", [&] { return partSize() >= 0; }},
        {"half copied", [&] { return partSize() >= backupSize / 2; }},
        {"all copied", [&] { return partSize() >= backupSize; }},
        {"old database kept", oldKept},
        {"never", [] { return false; }},
    };
    int oldSeen = 0, newSeen = 0;
    for (const auto &k : points) {
        freshDatabase();
        QProcess p;
        p.setProcessEnvironment(toolEnvironment(locks));
        p.start(QStringLiteral(ZVTOOL_PATH),
                {QStringLiteral("db"), QStringLiteral("restore"), made.path, QStringLiteral("--db"), db});
        ASSERT_TRUE(p.waitForStarted());
        while (!k.reached() && !p.waitForFinished(1)) {}
        if (p.state() != QProcess::NotRunning)
            p.kill();
        p.waitForFinished();
        const int n = events(dbFile());
        EXPECT_TRUE(n == 60000 || n == 20000) << "killed " << k.name << ": " << n;
        n == 60000 ? ++oldSeen : ++newSeen;
        if (n == 20000) {
            // The replaced database went aside whole.
            const QStringList kept = QDir(db).entryList({QStringLiteral("zv.db.before-restore-*")}, QDir::Files);
            ASSERT_EQ(kept.size(), 1) << k.name;
            EXPECT_EQ(events(db + QLatin1Char('/') + kept.first()), 60000) << k.name;
        }
    }
    EXPECT_GT(oldSeen, 0);
    // The lock of a killed restore and its scrap do not stand in the way.
    r = zvtool({QStringLiteral("restore"), made.path, QStringLiteral("--db"), db}, locks);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(events(dbFile()), 20000);
    EXPECT_TRUE(QDir(db).entryList({QStringLiteral("*.part*")}, QDir::Files).isEmpty());
}

// A file that is not a sound ZV database gives no backup, however often the
// command runs (from cron, where nobody watches): the good backups stay and
// keep passing the check.
TEST_F(ZvtoolBackup, ABadDatabaseNeverRotatesTheGoodBackupsAway)
{
    record(dbFile(), 1, 30);
    for (int day = 1; day <= 3; ++day)
        Backup::create(dbFile(), backups, QDateTime(QDate(2026, 3, day), QTime(18, 0)));
    const QStringList good = QDir(backups).entryList(QDir::Files);
    ASSERT_EQ(good.size(), 3);

    const QString foreign = tmp.filePath(QStringLiteral("foreign.db"));
    run(foreign, QStringLiteral("CREATE TABLE NOTES (T TEXT)"));
    const struct {
        const char *what;
        std::function<void()> make;
        const char *says;
    } cases[] = {
        {"an empty file", [&] { writeFile(dbFile(), QByteArray()); }, "файл пуст"},
        {"a text", [&] { writeFile(dbFile(), QByteArray(8192, 'x')); }, "не файл базы данных SQLite"},
        {"another program's database",
         [&] {
             QFile::remove(dbFile());
             QFile::copy(foreign, dbFile());
         },
         "нет журнала событий"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbFile() + QStringLiteral("-wal"));
        QFile::remove(dbFile() + QStringLiteral("-shm"));
        c.make();
        for (int run = 0; run < 3; ++run) {
            const ToolRun r = zvtool({QStringLiteral("backup"), QStringLiteral("--db"), db, QStringLiteral("--to"),
                                      backups, QStringLiteral("--keep"), QStringLiteral("3")},
                                     locks);
            EXPECT_EQ(r.code, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Резервная копия базы данных не создана")))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        }
        EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden), good);
        for (const QString &name : good)
            EXPECT_EQ(zvtool({QStringLiteral("verify"), backups + QLatin1Char('/') + name}, locks).code, 0)
                << name.toStdString();
    }
}

// The temporary file of a killed backup names its process: the next run
// removes it whatever its age, and leaves the one of a copy still running.
TEST_F(ZvtoolBackup, AKilledBackupsPartIsRemovedByTheNextRun)
{
    record(dbFile(), 1, 3000);
    // A process that has ended: its number names no running process.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    QDir().mkpath(backups);
    // A killed copy just now (its process is gone); a copy of a running process.
    const QString killed = backups + QStringLiteral("/zv-2026-03-05_120000.db.%1.part").arg(gone);
    const QString running = backups + QStringLiteral("/zv-2026-03-05_120000.db.%1.part").arg(::getpid());
    writeFile(killed, QByteArray(300000, 'x'));
    writeFile(killed + QStringLiteral("-journal"), QByteArray(100, 'x'));
    writeFile(running, QByteArray(100, 'x'));
    const ToolRun r = zvtool({QStringLiteral("backup"), QStringLiteral("--db"), db, QStringLiteral("--to"), backups,
                              QStringLiteral("--keep"), QStringLiteral("3")},
                             locks);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_FALSE(QFile::exists(killed + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(running));
}

// A restore is refused while any process has the database open (the
// engine's own lock, not only the workstation's): its later commits would
// land in the replaced file. A backup kept in write-ahead mode leaves no
// -wal/-shm of its temporary name behind.
TEST_F(ZvtoolBackup, RestoreIsRefusedWhileAnyProcessHasTheDatabaseOpen)
{
    record(dbFile(), 1, 5);
    const auto made = Backup::create(dbFile(), backups, QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    // A backup in write-ahead mode, as a copy of a live database is.
    const QString walBackup = tmp.filePath(QStringLiteral("wal.db"));
    ASSERT_TRUE(QFile::copy(made.path, walBackup));
    run(walBackup, QStringLiteral("PRAGMA journal_mode=WAL"));

    QProcess writer;
    writer.start(QStringLiteral(STORE_RECORDING_HELPER), {db});
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
    ToolRun r = zvtool({QStringLiteral("restore"), made.path, QStringLiteral("--db"), db}, locks);
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("открыта процессом %1").arg(writer.processId()))) << r.err.toStdString();
    EXPECT_TRUE(QDir(db).entryList({QStringLiteral("zv.db.before-restore-*")}, QDir::Files).isEmpty());
    writer.kill();
    writer.waitForFinished();

    r = zvtool({QStringLiteral("restore"), walBackup, QStringLiteral("--db"), db}, locks);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(events(dbFile()), 5);
    const QStringList left = QDir(db).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        EXPECT_FALSE(name.contains(QStringLiteral(".part")) || name.startsWith(QStringLiteral("zv.db.restore-")))
            << name.toStdString();
}

// A database directory that may not be written (a read-only mount, or no
// rights for the account) is named with its reason, not with the engine's
// bare "unable to open database file".
TEST_F(ZvtoolBackup, ReadOnlyDatabaseDirectoryIsNamedWithItsReason)
{
    record(dbFile(), 1, 3);
    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" 2>/dev/null && mount -o remount,bind,ro \"$1\" "
                                          "2>/dev/null || exit 77\n"
                                          "\"$0\" replay --list --db \"$1\"\n");
    QProcess p;
    p.setProcessEnvironment(toolEnvironment(locks));
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                        QStringLiteral(ZVTOOL_PATH), db});
    if (!p.waitForStarted())
        GTEST_SKIP() << "unshare is not available";
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 77)
        GTEST_SKIP() << "no read-only mount can be made here: " << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("в каталог \"%1\" нельзя писать (файловая система смонтирована только для "
                                            "чтения)")
                                 .arg(db)))
        << err.toStdString();
}

// Backups of the database: a consistent copy while another process records,
// the rotation of the folder, the check of a backup and the restore; the
// workstations' automatic backups of a database server.
#include "storefixture.h"
#include "support/waitfor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/singleinstance.h"
#include "store/core/backup.h"
#include "store/core/location.h"
#include "store/core/pendingrestore.h"
#include "store/core/serverbackup.h"
#include "support/files.h"
#include "support/pgserver.h"

using namespace zv::store;

using zvtest::fileHash;
using zvtest::writeFile;

namespace {

// Reads a file through a read-only connection, so the check itself changes
// nothing of it.
class ReadOnlyDb {
public:
    explicit ReadOnlyDb(const QString &path)
    {
        static int n = 0;
        m_name = QStringLiteral("ro-%1").arg(++n);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << path.toStdString();
    }
    ~ReadOnlyDb()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant scalar(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }

private:
    QString m_name;
};

const QDateTime Noon(QDate(2026, 3, 5), QTime(12, 0, 0));

} // namespace

class BackupTest : public StoreTest {
protected:
    QString dbFile() const { return dir + QStringLiteral("/zv.db"); }
    QString folder() const { return tmp.path() + QStringLiteral("/backup"); }

    // Journal rows 1..n (appended to what is there).
    void record(int from, int to, const QDate &date = QDate(2026, 3, 5))
    {
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                           "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) SELECT i, '%3', ")
                .arg(from)
                .arg(to)
                .arg(date.toString(QStringLiteral("yyyy-MM-dd")))
            + QStringLiteral("printf('08:%02d:00', i % 60), '1000' FROM n"));
    }
    static int events(const QString &file)
    {
        return ReadOnlyDb(file).scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt();
    }
};

TEST_F(BackupTest, FileNamesCarryTheTimeOfTheCopy)
{
    EXPECT_EQ(Backup::fileNameFor(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))),
              QStringLiteral("zv-2026-03-05_070809.db"));
    EXPECT_EQ(Backup::takenOf(QStringLiteral("zv-2026-03-05_070809.db")), QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
    // The further backups of the same second.
    for (const char *further : {"zv-2026-03-05_070809-2.db", "zv-2026-03-05_070809-10.db", "zv-2026-03-05_070809-3.dump"})
        EXPECT_EQ(Backup::takenOf(QString::fromLatin1(further)), QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)))
            << further;
    for (const char *other : {"zv-2026-02-30_070809.db", "zv-2026-03-05_250000.db", "zv-2026-03-05_070809.db.bak",
                              "ZV-2026-03-05_070809.DB", "zv-2026-03-05-070809.db", "xzv-2026-03-05_070809.db",
                              "zv-2026-03-05_070809.db.12.part", "zv.db", "zv-2026-03-05_070809-1.db",
                              "zv-2026-03-05_070809-02.db", "zv-2026-03-05_070809-x.db", "zv-2026-03-05_070809-.db"})
        EXPECT_FALSE(Backup::takenOf(QString::fromLatin1(other))) << other;
    EXPECT_EQ(Backup::defaultFolder(QStringLiteral("/srv/zv/db")), QStringLiteral("/srv/zv/backup"));
    EXPECT_EQ(Backup::defaultFolder(QStringLiteral("/srv/zv/db/")), QStringLiteral("/srv/zv/backup"));
}

// The copy is taken while another process commits weighings without a
// pause: it opens, passes the engine's check and holds the journal as it
// stood after one of the commits (whole pairs numbered from 1 without gap).
TEST_F(BackupTest, CopyWhileAnotherProcessRecordsHoldsAPrefixOfWholePairs)
{
    // Some bulk, so that a copy takes long enough for commits to land in it.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                       "INSERT INTO DOCUMENT (ID_DOCUMEN, NUMBER_NAK, COMMENT) "
                       "SELECT i, 'Н-' || i, printf('%.200c', 'x') FROM n"));
    Database::close();
    QProcess writer;
    writer.start(QStringLiteral(STORE_RECORDING_HELPER), {dir});
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
    ASSERT_TRUE(writer.readAllStandardOutput().contains("recording"));

    QList<int> counts;
    for (int i = 0; i < 5; ++i) {
        const BackupFile b = Backup::create(dbFile(), folder(), Noon.addSecs(i));
        ASSERT_EQ(writer.state(), QProcess::Running);
        ReadOnlyDb copy(b.path);
        EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const int n = copy.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt();
        EXPECT_GT(n, 0);
        EXPECT_EQ(n % 2, 0) << "half a pair in backup " << i;
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT MIN(ID_RECORD) FROM EVENJRN")).toInt(), 1);
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT MAX(ID_RECORD) FROM EVENJRN")).toInt(), n) << "a gap";
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE MODE_EN_DP = 0")).toInt(), n / 2);
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE RESFIELD_2 <> 1")).toInt(), 0);
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT")).toInt(), 60000);
        // A single file: nothing of the engine's journal beside it.
        EXPECT_FALSE(QFile::exists(b.path + QStringLiteral("-wal")));
        EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        counts << n;
        // The next copy only after the writer committed again.
        ASSERT_TRUE(zvtest::waitFor([&] { return events(dbFile()) > n; }, 60000))
            << "the writer did not go on after backup " << i;
    }
    writer.kill();
    writer.waitForFinished();
    EXPECT_GT(counts.last(), counts.first()) << "the writer did not go on while the copies were taken";
    EXPECT_GE(events(dbFile()), counts.last());
    EXPECT_EQ(Backup::list(folder()).size(), 5);
}

// The copy of the day's first start runs in a thread while the operator
// asks for one: both of the same second end well, each under a name of its
// own.
TEST_F(BackupTest, TwoCopiesOfOneSecondInOneProcessBothSucceed)
{
    record(1, 2000);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const QDateTime taken = Noon.addSecs(round);
        QString failure, otherPath;
        std::thread other([&] {
            try {
                otherPath = Backup::create(dbFile(), folder(), taken).path;
            } catch (const BackupError &e) {
                failure = e.message();
            }
        });
        QString path;
        try {
            path = Backup::create(dbFile(), folder(), taken).path;
        } catch (const BackupError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        other.join();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_NE(path, otherPath);
        for (const QString &name : {Backup::fileNameFor(taken), Backup::fileNameFor(taken).replace(".db", "-2.db")})
            EXPECT_TRUE(Backup::verify(folder() + QLatin1Char('/') + name).ok()) << name.toStdString();
    }
    EXPECT_EQ(Backup::list(folder()).size(), 20);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 20) << "scrap left beside the backups";
}

// Whatever has a backup's name already stays as it is, a file or a folder:
// the new backup takes the next free name of its second, and the list tells
// the backups of one second in the order they were made.
TEST_F(BackupTest, ABackupNeverReplacesAnother)
{
    record(1, 20);
    QDir().mkpath(folder());
    const QDir f(folder());
    const QString first = f.filePath(Backup::fileNameFor(Noon));
    const QString second = f.filePath(QStringLiteral("zv-2026-03-05_120000-2.db"));
    ASSERT_EQ(first, f.filePath(QStringLiteral("zv-2026-03-05_120000.db")));
    writeFile(first, "an earlier backup of this second");
    const QByteArray before = fileHash(first);
    f.mkpath(QStringLiteral("zv-2026-03-05_120000-2.db"));

    const BackupFile made = Backup::create(dbFile(), folder(), Noon);
    EXPECT_EQ(made.path, f.filePath(QStringLiteral("zv-2026-03-05_120000-3.db")));
    EXPECT_EQ(made.taken, Noon);
    EXPECT_EQ(fileHash(first), before);
    EXPECT_TRUE(QFileInfo(second).isDir());
    EXPECT_TRUE(Backup::verify(made.path).ok());

    for (int n = 4; n <= 10; ++n)
        EXPECT_EQ(QFileInfo(Backup::create(dbFile(), folder(), Noon).path).fileName(),
                  QStringLiteral("zv-2026-03-05_120000-%1.db").arg(n));
    QStringList order;
    for (const BackupFile &b : Backup::list(folder()))
        order << QFileInfo(b.path).fileName();
    QStringList expected = {QStringLiteral("zv-2026-03-05_120000.db")};
    for (int n = 3; n <= 10; ++n)
        expected << QStringLiteral("zv-2026-03-05_120000-%1.db").arg(n);
    EXPECT_EQ(order, expected);
    // The rotation keeps the newest of them, the one made last.
    const BackupFile last = Backup::create(dbFile(), folder(), Noon);
    Backup::rotate(folder(), 1, last.path);
    ASSERT_EQ(Backup::list(folder()).size(), 1);
    EXPECT_EQ(Backup::list(folder()).first().path, last.path);
}

TEST_F(BackupTest, RotationKeepsTheNewestAndNeverTouchesOtherFiles)
{
    QDir().mkpath(folder());
    const QDir f(folder());
    for (int day = 1; day <= 16; ++day)
        writeFile(f.filePath(Backup::fileNameFor(QDateTime(QDate(2020, 1, day), QTime(18, 0)))), "old");
    const QStringList foreign = {QStringLiteral("notes.txt"),
                                 QStringLiteral("zv-2020-01-01_180000.db.bak"),
                                 QStringLiteral("zv-2020-02-30_180000.db"),
                                 QStringLiteral("ZV-2020-01-01_180000.DB"),
                                 QStringLiteral("zv.db"),
                                 QStringLiteral("zv-2020-01-01_180000.db-wal")};
    for (const QString &name : foreign)
        writeFile(f.filePath(name), "keep me");
    // A folder and a link that carry a backup's name are not backups.
    f.mkpath(QStringLiteral("zv-2019-01-01_000000.db"));
    QFile::link(f.filePath(QStringLiteral("notes.txt")), f.filePath(QStringLiteral("zv-2019-01-02_000000.db")));

    const BackupFile made = Backup::create(dbFile(), folder(), Noon);
    const QStringList removed = Backup::rotate(folder(), 14, made.path);
    EXPECT_EQ(removed.size(), 3);
    const auto left = Backup::list(folder());
    ASSERT_EQ(left.size(), 14);
    EXPECT_EQ(left.first().taken.date(), QDate(2020, 1, 4)); // the three oldest went
    EXPECT_EQ(left.last().path, made.path);
    for (const QString &name : foreign)
        EXPECT_TRUE(QFile::exists(f.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(f.filePath(QStringLiteral("zv-2019-01-01_000000.db"))).isDir());
    EXPECT_TRUE(QFileInfo(f.filePath(QStringLiteral("zv-2019-01-02_000000.db"))).isSymLink());

    // A backup dated later (the clock was once ahead) never pushes out the
    // one just made.
    writeFile(f.filePath(QStringLiteral("zv-2099-01-01_000000.db")), "future");
    Backup::rotate(folder(), 1, made.path);
    const auto last = Backup::list(folder());
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last.first().path, made.path);
    for (const QString &name : foreign)
        EXPECT_TRUE(QFile::exists(f.filePath(name))) << name.toStdString();
}

// Files with a backup's name that are no sound backup (an empty copy, a
// text) never push good older backups out: the folder keeps as many sound
// backups as it had, up to the number kept.
TEST_F(BackupTest, RotationNeverLeavesFewerSoundBackupsThanBefore)
{
    record(1, 20);
    QStringList goods;
    for (int day = 1; day <= 3; ++day)
        goods << Backup::create(dbFile(), folder(), QDateTime(QDate(2026, 3, day), QTime(18, 0))).path;
    const QDir f(folder());
    const QString empty = f.filePath(Backup::fileNameFor(QDateTime(QDate(2026, 3, 4), QTime(18, 0))));
    const QString text = f.filePath(Backup::fileNameFor(QDateTime(QDate(2026, 3, 4), QTime(19, 0))));
    writeFile(empty, QByteArray());
    writeFile(text, "not a database");
    const BackupFile made = Backup::create(dbFile(), folder(), Noon.addDays(1));

    const QStringList removed = Backup::rotate(folder(), 3, made.path);
    EXPECT_EQ(removed, QStringList{goods[0]}); // the oldest good one only
    for (const QString &path : {goods[1], goods[2], made.path})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    // Once enough sound newer backups exist, the bad ones go as usual.
    const BackupFile next = Backup::create(dbFile(), folder(), Noon.addDays(2));
    const BackupFile last = Backup::create(dbFile(), folder(), Noon.addDays(3));
    Backup::rotate(folder(), 3, last.path);
    QStringList left;
    for (const BackupFile &b : Backup::list(folder()))
        left << b.path;
    EXPECT_EQ(left, (QStringList{made.path, next.path, last.path}));
}

// A folder that cannot be made gives one message with the folder and the
// reason; the database, with a write-ahead journal in use, is not touched.
TEST_F(BackupTest, FolderThatCannotBeWrittenLeavesTheDatabaseByteForByte)
{
    record(1, 50);
    ASSERT_TRUE(QFile::exists(dbFile() + QStringLiteral("-wal")));
    const QByteArray db = fileHash(dbFile()), wal = fileHash(dbFile() + QStringLiteral("-wal"));
    writeFile(tmp.path() + QStringLiteral("/plain-file"), "not a folder");

    struct Case {
        QString folder;
        const char *reason;
    };
    // A folder without the right to write (the superuser has it anyway).
    const QString readOnly = tmp.path() + QStringLiteral("/read-only");
    QDir().mkpath(readOnly);
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    QList<Case> cases = {
        {tmp.path() + QStringLiteral("/plain-file"), "не может быть создана"},
        {tmp.path() + QStringLiteral("/plain-file/backup"), "часть пути не является папкой"},
    };
    if (::geteuid() != 0)
        cases.append({readOnly, "нет прав на запись"});
    for (const Case &c : cases) {
        try {
            Backup::create(dbFile(), c.folder, Noon);
            ADD_FAILURE() << "no error for " << c.folder.toStdString();
        } catch (const BackupError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(c.folder))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(fileHash(dbFile()), db);
    EXPECT_EQ(fileHash(dbFile() + QStringLiteral("-wal")), wal);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 50);
}

// A database the engine finds damaged gives no backup: the copy is thrown
// away, so the older good backups are what the rotation keeps.
TEST_F(BackupTest, DamagedDatabaseGivesNoBackup)
{
    record(1, 200);
    const BackupFile good = Backup::create(dbFile(), folder(), Noon);
    // The index of the journal's identifiers now points at another table.
    sql(QStringLiteral("PRAGMA writable_schema=ON"));
    sql(QStringLiteral("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = "
                       "'CARGO') WHERE name = 'EVENJRN_ID_RECORD'"));
    Database::close();
    try {
        Backup::create(dbFile(), folder(), Noon.addDays(1));
        ADD_FAILURE() << "a damaged copy was kept";
    } catch (const BackupError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("проверку целостности"))) << e.message().toStdString();
    }
    const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList{QFileInfo(good.path).fileName()});
    EXPECT_FALSE(Backup::verify(dbFile()).ok());
}

TEST_F(BackupTest, VerifyNamesWhatIsWrong)
{
    record(1, 30);
    const BackupFile good = Backup::create(dbFile(), folder(), Noon);
    EXPECT_TRUE(Backup::verify(good.path).ok()) << Backup::verify(good.path).problems.join('\n').toStdString();

    const QString text = tmp.path() + QStringLiteral("/notes.db");
    writeFile(text, QByteArray(8192, 'x'));
    const QString foreign = tmp.path() + QStringLiteral("/foreign.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE T (A)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    const QString narrowed = tmp.path() + QStringLiteral("/narrowed.db");
    QFile::copy(good.path, narrowed);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("narrowed"));
        db.setDatabaseName(narrowed);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("ALTER TABLE EVENJRN DROP COLUMN PICTURECAR")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("narrowed"));
    const QString truncated = tmp.path() + QStringLiteral("/truncated.db");
    {
        QFile in(good.path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        writeFile(truncated, in.read(in.size() / 2));
    }

    struct Case {
        QString file;
        const char *problem;
    };
    const Case cases[] = {
        {tmp.path() + QStringLiteral("/missing.db"), "не найден"},
        {text, "не является базой данных"},
        {foreign, "нет таблицы EVENJRN"},
        {narrowed, "в таблице EVENJRN нет поля PICTURECAR"},
        {truncated, ""},
    };
    for (const Case &c : cases) {
        const BackupCheck check = Backup::verify(c.file);
        EXPECT_FALSE(check.ok()) << c.file.toStdString();
        EXPECT_TRUE(check.problems.join('\n').contains(QString::fromUtf8(c.problem)))
            << c.file.toStdString() << ": " << check.problems.join('\n').toStdString();
    }
}

TEST_F(BackupTest, ContentsCountEventsAndGiveTheNewest)
{
    record(1, 5, QDate(2026, 3, 4));
    record(6, 8, QDate(2026, 3, 5));
    const BackupFile b = Backup::create(dbFile(), folder(), Noon);
    const BackupContents c = Backup::contents(b.path);
    EXPECT_TRUE(c.readable);
    EXPECT_EQ(c.events, 8);
    EXPECT_EQ(c.newestEventDate, QDate(2026, 3, 5));
    EXPECT_EQ(c.newestEventTime, QStringLiteral("08:08:00"));
}

// Record, back up, record more, restore: the later records are gone from
// the database and kept in the file it was replaced by.
TEST_F(BackupTest, RestoreRoundTripKeepsTheReplacedDatabase)
{
    record(1, 10);
    const BackupFile b = Backup::create(dbFile(), folder(), Noon);
    record(11, 15);
    Database::close();
    // The workstation's user owns the database; the administrator restores.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(dbFile()).constData(), 0640), 0);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(dbFile()).constData(), 65534, 65534), 0);
    }

    const QString locks = tmp.path() + QStringLiteral("/locks");
    QDir().mkpath(locks);
    const RestoreResult r = Backup::restore(b.path, dir, locks, Noon.addSecs(3600));
    EXPECT_EQ(r.database, dbFile());
    EXPECT_EQ(r.keptAs, dbFile() + QStringLiteral(".before-restore-2026-03-05_130000"));
    EXPECT_EQ(events(dbFile()), 10);
    EXPECT_EQ(events(r.keptAs), 15);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(ID_RECORD) FROM EVENJRN")).toInt(), 10);
    struct stat restored {};
    ASSERT_EQ(::stat(QFile::encodeName(dbFile()).constData(), &restored), 0);
    EXPECT_EQ(restored.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(restored.st_uid, 65534u);
    }
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The lock is given back: the workstation can start.
    zv::SingleInstanceGuard workstation(locks);
    EXPECT_EQ(workstation.acquire(), zv::SingleInstanceGuard::Result::Acquired);
    // Nothing temporary stays behind.
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        EXPECT_FALSE(name.contains(QStringLiteral(".part"))) << name.toStdString();
}

// Weighings a killed workstation committed only into the write-ahead
// journal go with the replaced database; the restored one never sees them.
TEST_F(BackupTest, RestoreWritesTheJournalOfAKilledWriterIntoTheKeptDatabase)
{
    const BackupFile empty = Backup::create(dbFile(), folder(), Noon);
    Database::close();
    QProcess p;
    p.start(QStringLiteral(STORE_CRASH_HELPER), {dir, QStringLiteral("20")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);
    ASSERT_GT(QFileInfo(dbFile() + QStringLiteral("-wal")).size(), 0);

    const RestoreResult r = Backup::restore(empty.path, dir, tmp.path(), Noon.addSecs(60));
    EXPECT_EQ(events(r.keptAs), 20);
    for (const QString &side : r.keptWith)
        EXPECT_TRUE(QFileInfo(side).fileName().startsWith(QFileInfo(r.keptAs).fileName())) << side.toStdString();
    EXPECT_EQ(events(dbFile()), 0);
}

// Refused restores change nothing: not while the workstation holds its
// lock, not from a backup that fails its check.
TEST_F(BackupTest, RefusedRestoreChangesNothing)
{
    record(1, 10);
    const BackupFile good = Backup::create(dbFile(), folder(), Noon);
    const QString damaged = tmp.path() + QStringLiteral("/damaged.db");
    {
        QFile in(good.path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        bytes.replace(0, 16, QByteArray(16, 'x')); // no longer a database header
        writeFile(damaged, bytes);
    }
    record(11, 12);
    Database::close();
    const QByteArray before = fileHash(dbFile());
    const QStringList filesBefore = QDir(dir).entryList(QDir::Files);

    zv::SingleInstanceGuard workstation(tmp.path());
    ASSERT_EQ(workstation.acquire(), zv::SingleInstanceGuard::Result::Acquired);
    struct Case {
        QString backup;
        QString lockDir;
        const char *reason;
    };
    const QString freeLocks = tmp.path() + QStringLiteral("/free");
    QDir().mkpath(freeLocks);
    const Case cases[] = {
        {good.path, tmp.path(), "работает программа"},
        {damaged, freeLocks, "не прошла проверку"},
        {tmp.path() + QStringLiteral("/none.db"), freeLocks, "не найден"},
    };
    for (const Case &c : cases) {
        try {
            Backup::restore(c.backup, dir, c.lockDir, Noon);
            ADD_FAILURE() << "restored " << c.backup.toStdString();
        } catch (const BackupError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(fileHash(dbFile()), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), filesBefore);
}

// A restore asked for while the workstation runs: a backup that fails its
// check is not accepted; one whose file is gone by the next start is
// reported there and the request does not stay to fail at every start.
TEST_F(BackupTest, RestoreRequestedForTheNextStart)
{
    record(1, 3);
    const QString bad = tmp.path() + QStringLiteral("/not-a-backup.db");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    EXPECT_THROW(zv::store::requestRestore(dir, bad), BackupError);
    EXPECT_FALSE(zv::store::requestedRestore(dir).has_value());

    const BackupFile b = Backup::create(dbFile(), folder(), Noon);
    zv::store::requestRestore(dir, b.path);
    EXPECT_EQ(zv::store::requestedRestore(dir), b.path);
    ASSERT_TRUE(QFile::remove(b.path));
    Database::close();
    const QString locks = tmp.path() + QStringLiteral("/locks");
    QDir().mkpath(locks);
    const auto outcome = zv::store::runRequestedRestore(dir, locks, Noon);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->restored);
    EXPECT_TRUE(outcome->message.contains(QFileInfo(b.path).fileName())) << outcome->message.toStdString();
    EXPECT_FALSE(zv::store::requestedRestore(dir).has_value());
    EXPECT_FALSE(zv::store::runRequestedRestore(dir, locks, Noon).has_value());
    EXPECT_EQ(events(dbFile()), 3);
}

// The database and its backups are the site's: the database and its
// write-ahead files for the owner and the group (the operators), backups
// readable by them only; nothing for other accounts, whatever the umask allows.
TEST_F(BackupTest, DatabaseAndBackupsAreKeptFromOtherAccounts)
{
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    const mode_t old = ::umask(022);
    const QString fresh = tmp.path() + QStringLiteral("/fresh");
    zv::store::createDatabase(fresh);
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/zv.db")), 0640u); // the engine alone: 0644
    Database::setDirectory(fresh);
    sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN) VALUES (1, '2026-03-05')"));
    // The engine gives its write-ahead files the database's mode within the umask.
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/zv.db-wal")), 0640u);
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/zv.db-shm")), 0640u);
    const BackupFile b = Backup::create(fresh + QStringLiteral("/zv.db"), folder(), Noon);
    EXPECT_EQ(modeOf(b.path), 0640u);
    // A stricter umask is kept: nothing is widened.
    // A site whose umask lets the group write (the package's 0007): the operators' group writes the database.
    ::umask(007);
    zv::store::createDatabase(tmp.path() + QStringLiteral("/shared"));
    EXPECT_EQ(modeOf(tmp.path() + QStringLiteral("/shared/zv.db")), 0660u);
    ::umask(077);
    const BackupFile strict = Backup::create(fresh + QStringLiteral("/zv.db"), folder(), Noon.addSecs(1));
    EXPECT_EQ(modeOf(strict.path), 0600u);
    ::umask(old);
}

// ---------------------------------------------------------------- automatic backups of a server

// Workstations of one database server, each with its own program directory
// and so its own backup folder (the default on a server), in this process or
// as processes of their own.
class ServerAutoBackupTest : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        if (!server.available())
            GTEST_SKIP() << server.reason().toStdString();
        zv::Paths::setProgramDir(workstation(1));
        // An event recorded by the program: the journal's chain has a head.
        Database::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) "
                                      "VALUES (1, '2026-03-01', '07:10:00', '20100')"));
    }
    void TearDown() override
    {
        for (const QString &name : {QStringLiteral("blocker"), QStringLiteral("watch")}) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

    static QDateTime at(int day, int hour) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0)); }
    QString workstation(int n) const
    {
        const QString path = server.scratch() + QStringLiteral("/ws%1").arg(n);
        QDir().mkpath(path);
        return path;
    }
    QString folderOf(int n) const { return workstation(n) + QStringLiteral("/backup"); }
    // Every file of a workstation's folder, backups or not.
    QStringList filesOf(int n) const { return QDir(folderOf(n)).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    std::optional<BackupJob> dueAt(int n, BackupOccasion occasion, const QDateTime &t)
    {
        zv::Paths::setProgramDir(workstation(n));
        zv::Clock::setFixed(t);
        return dueBackup(occasion);
    }
    // A connection of the test's own to the server.
    QSqlDatabase own(const QString &name) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(parseServerLocation(server.location()).connectString());
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }
    static int scalarOn(const QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return -1;
        }
        return q.value(0).toInt();
    }

    zvtest::EngineDatabase server{zvtest::Engine::Server};
};

// Due on a server: a checked archive with the journal's audit, the chain's
// head noted; the server notes the backup, so that no workstation of the
// site, whatever its folder, makes another one that day; a backup asked for
// counts as well.
TEST_F(ServerAutoBackupTest, DueBackupIsMadeCheckedAndCountsForEveryWorkstation)
{
    const auto job = dueAt(1, BackupOccasion::Start, at(2, 8));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->folder, folderOf(1));
    const BackupOutcome outcome = runBackup(*job);
    ASSERT_TRUE(outcome.made) << outcome.error.toStdString();
    EXPECT_EQ(outcome.path, folderOf(1) + QStringLiteral("/zv-2026-03-02_080000.dump"));
    EXPECT_TRUE(Backup::verify(outcome.path).ok());
    ASSERT_TRUE(outcome.audit.has_value()) << outcome.auditError.toStdString();
    EXPECT_TRUE(outcome.audit->clean()) << outcome.audit->summary().toStdString();
    EXPECT_GT(outcome.audit->head.seq, 0);
    EXPECT_TRUE(reportBackup(*job, outcome));
    EXPECT_TRUE(zv::Messages::shown().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT SEQ FROM JRNCHKPT")).toLongLong(),
              outcome.audit->head.seq);
    EXPECT_EQ(filesOf(1), QStringList{QStringLiteral("zv-2026-03-02_080000.dump")});

    struct Case {
        int workstation;
        BackupOccasion occasion;
        QDateTime time;
        bool due;
    };
    const Case cases[] = {
        {1, BackupOccasion::Start, at(2, 9), false},
        {2, BackupOccasion::Start, at(2, 9), false}, // its own folder is empty
        {2, BackupOccasion::Close, at(2, 18), false},
        {2, BackupOccasion::Start, at(3, 7), false}, // 23 hours later
        {2, BackupOccasion::Close, at(3, 18), true},
        {1, BackupOccasion::Start, at(4, 9), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("workstation %1 at %2").arg(c.workstation).arg(c.time.toString()).toStdString());
        EXPECT_EQ(dueAt(c.workstation, c.occasion, c.time).has_value(), c.due);
    }
    EXPECT_TRUE(filesOf(2).isEmpty());

    // A backup asked for on workstation 2 (the maintenance window) on the
    // 4th: workstation 1 closes without another one.
    zv::Paths::setProgramDir(workstation(2));
    zv::Clock::setFixed(at(4, 10));
    const BackupJob now = backupJobNow();
    const BackupOutcome asked = runBackup(now);
    ASSERT_TRUE(asked.made) << asked.error.toStdString();
    EXPECT_TRUE(asked.noteError.isEmpty()) << asked.noteError.toStdString();
    EXPECT_FALSE(dueAt(1, BackupOccasion::Close, at(4, 18)));
    EXPECT_EQ(zvtest::TempDatabase::scalar(QStringLiteral("SELECT BACKUP FROM LASTBACKUP")), asked.path);
}

// Two workstations, each a process with its own folder, both finding the
// backup due at the same occasion and making it at once: exactly one
// archive, made by one of them, the other skips it without a word. Three
// occasions in a row.
TEST_F(ServerAutoBackupTest, TwoWorkstationsAtTheSameOccasionMakeOneBackup)
{
    Database::close();
    for (int round = 0; round < 3; ++round) {
        const QDateTime t = at(2 + 2 * round, 8);
        SCOPED_TRACE(t.toString().toStdString());
        QProcess ws[2];
        for (int i = 0; i < 2; ++i)
            ws[i].start(QStringLiteral(AUTOBACKUP_HELPER),
                        {workstation(i + 1), server.location(), QStringLiteral("start"), t.toString(Qt::ISODate)});
        for (QProcess &p : ws) {
            ASSERT_TRUE(p.waitForStarted(30000));
            ASSERT_TRUE(zvtest::waitFor([&] { return p.canReadLine(); }, 60000))
                << p.readAllStandardError().toStdString();
            ASSERT_EQ(p.readLine().trimmed(), "due") << p.readAllStandardError().toStdString();
        }
        for (QProcess &p : ws)
            p.write("go\n");
        QStringList said;
        for (QProcess &p : ws) {
            ASSERT_TRUE(p.waitForFinished(120000));
            said << QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            EXPECT_TRUE(p.readAllStandardError().trimmed().isEmpty());
        }
        EXPECT_EQ(said.filter(QRegularExpression(QStringLiteral("^made "))).size(), 1) << said.join('\n').toStdString();
        EXPECT_EQ(said.filter(QStringLiteral("skipped")).size(), 1) << said.join('\n').toStdString();
        EXPECT_EQ(filesOf(1).size() + filesOf(2).size(), round + 1);
    }
}

// A backup held up on the server (a table locked by another program): a
// second workstation meanwhile skips it at once, without a word. The server
// lost during the backup: one message naming the folder and the server,
// nothing left in the folder; the server back, the next occasion makes it.
TEST_F(ServerAutoBackupTest, HeldUpBackupIsLeftAloneAndALostServerLeavesNothing)
{
    const auto job = dueAt(1, BackupOccasion::Start, at(2, 8));
    ASSERT_TRUE(job);
    QSqlDatabase blocker = own(QStringLiteral("blocker"));
    QSqlQuery(blocker).exec(QStringLiteral("BEGIN"));
    ASSERT_TRUE(QSqlQuery(blocker).exec(QStringLiteral("LOCK TABLE evenjrn IN ACCESS EXCLUSIVE MODE")));
    BackupOutcome first;
    std::thread backup([&] { first = runBackup(*job); });
    QSqlDatabase watch = own(QStringLiteral("watch"));
    const bool waiting = zvtest::waitFor(
        [&] {
            return scalarOn(watch, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                                  "'pg_dump' AND wait_event_type = 'Lock'"))
                   > 0;
        },
        60000);
    if (!waiting) {
        QSqlQuery(blocker).exec(QStringLiteral("ROLLBACK"));
        backup.join();
        FAIL() << "the backup did not reach the locked table";
    }

    // (A mistyped Keep= is not said either: nothing was rotated.)
    writeFile(workstation(2) + QStringLiteral("/belvor.ini"), "[Set Backup]\r\nKeep=1O\r\n");
    const auto second = dueAt(2, BackupOccasion::Start, at(2, 8));
    ASSERT_TRUE(second);
    const BackupOutcome skipped = runBackup(*second);
    EXPECT_FALSE(skipped.made);
    EXPECT_TRUE(skipped.error.isEmpty()) << skipped.error.toStdString();
    EXPECT_FALSE(reportBackup(*second, skipped));
    EXPECT_TRUE(zv::Messages::shown().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_TRUE(filesOf(2).isEmpty());

    zvtest::PgServer *pg = zvtest::PgServer::shared();
    ASSERT_TRUE(pg->stop());
    backup.join();
    const bool started = pg->start();
    ASSERT_TRUE(started);
    EXPECT_FALSE(first.made);
    EXPECT_TRUE(filesOf(1).isEmpty()) << filesOf(1).join(' ').toStdString();
    zv::Paths::setProgramDir(workstation(1));
    EXPECT_FALSE(reportBackup(*job, first));
    ASSERT_EQ(zv::Messages::shown().size(), 1) << zv::Messages::shownTexts().join('\n').toStdString();
    const QString text = zv::Messages::shown().first().text;
    EXPECT_EQ(zv::Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Резервная копия базы данных не создана в папке \"%1\"")
                                    .arg(QDir::toNativeSeparators(folderOf(1)))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(parseServerLocation(server.location()).display())) << text.toStdString();
    zv::Messages::clear();

    const auto next = dueAt(1, BackupOccasion::Close, at(2, 17));
    ASSERT_TRUE(next);
    const BackupOutcome made = runBackup(*next);
    ASSERT_TRUE(made.made) << made.error.toStdString();
    EXPECT_EQ(filesOf(1), QStringList{QStringLiteral("zv-2026-03-02_170000.dump")});
}

// A workstation killed while its backup is held up on the server: its lock
// goes with its connection and another workstation makes the backup of the
// occasion. Nothing of the killed one is in the rotation; its temporary file
// goes a day later, while a fresh one (another machine may be writing it
// into a shared folder) stays.
TEST_F(ServerAutoBackupTest, WorkstationKilledDuringItsBackupLeavesItToTheOthers)
{
    Database::close();
    QSqlDatabase blocker = own(QStringLiteral("blocker"));
    QSqlQuery(blocker).exec(QStringLiteral("BEGIN"));
    ASSERT_TRUE(QSqlQuery(blocker).exec(QStringLiteral("LOCK TABLE evenjrn IN ACCESS EXCLUSIVE MODE")));
    QSqlDatabase watch = own(QStringLiteral("watch"));
    const auto count = [&](const char *sql) { return scalarOn(watch, QString::fromLatin1(sql)); };

    QProcess ws;
    ws.start(QStringLiteral(AUTOBACKUP_HELPER),
             {workstation(1), server.location(), QStringLiteral("start"), at(2, 8).toString(Qt::ISODate)});
    ASSERT_TRUE(zvtest::waitFor([&] { return ws.canReadLine(); }, 60000)) << ws.readAllStandardError().toStdString();
    ASSERT_EQ(ws.readLine().trimmed(), "due");
    const qint64 killedPid = ws.processId();
    ws.write("go\n");
    const bool waiting = zvtest::waitFor(
        [&] {
            return count("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'pg_dump' AND "
                         "wait_event_type = 'Lock'")
                   > 0;
        },
        60000);
    ws.kill();
    ws.waitForFinished();
    ASSERT_TRUE(waiting) << "the backup did not reach the locked table";
    EXPECT_TRUE(
        zvtest::waitFor([&] { return count("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'") == 0; }, 60000))
        << "the killed workstation's lock stayed";

    const auto other = dueAt(2, BackupOccasion::Start, at(2, 9));
    ASSERT_TRUE(other);
    std::optional<BackupOutcome> made;
    std::thread backup([&] { made = runBackup(*other); });
    // The other workstation's dump reads the table once it is let go; so
    // does the killed one's pg_dump, left running.
    QSqlQuery(blocker).exec(QStringLiteral("ROLLBACK"));
    backup.join();
    ASSERT_TRUE(made && made->made) << (made ? made->error.toStdString() : "");
    EXPECT_EQ(filesOf(2), QStringList{QStringLiteral("zv-2026-03-02_090000.dump")});
    EXPECT_TRUE(zvtest::waitFor(
        [&] {
            return count("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                         "'pg_dump'")
                   == 0;
        },
        60000));
    EXPECT_TRUE(Backup::list(folderOf(1)).isEmpty()) << filesOf(1).join(' ').toStdString();

    // A day later workstation 1 makes a backup: the killed one's scrap goes,
    // a fresh temporary file of another machine stays.
    const QString killed = folderOf(1) + QStringLiteral("/zv-2026-03-02_080000.dump.%1.part").arg(killedPid);
    if (!QFile::exists(killed))
        writeFile(killed, "PGDMP");
    // Named by a process that does not run here: another machine's.
    const QString freshName = QStringLiteral("zv-2026-03-03_090000.dump.%1.part").arg(killedPid);
    const QString fresh = folderOf(1) + QLatin1Char('/') + freshName;
    writeFile(fresh, "PGDMP");
    for (const QString &name : filesOf(1)) {
        QFile f(folderOf(1) + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        if (f.fileName() != fresh) {
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        }
    }
    const auto next = dueAt(1, BackupOccasion::Close, at(3, 18));
    ASSERT_TRUE(next);
    const BackupOutcome outcome = runBackup(*next);
    ASSERT_TRUE(outcome.made) << outcome.error.toStdString();
    EXPECT_EQ(filesOf(1), (QStringList{freshName, QStringLiteral("zv-2026-03-03_180000.dump")}));
}

// Without pg_dump a workstation says so once, naming the package, makes
// nothing and takes nothing from the others: one with the tools makes the
// backup of the same occasion.
TEST_F(ServerAutoBackupTest, MissingPgDumpIsSaidOnceAndLeftToTheOthers)
{
    serverbackup::setToolDirectory(server.scratch() + QStringLiteral("/no-tools"));
    const auto job = dueAt(1, BackupOccasion::Start, at(2, 8));
    ASSERT_TRUE(job);
    const BackupOutcome outcome = runBackup(*job);
    EXPECT_FALSE(outcome.made);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("нет программы pg_dump"))) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("postgresql-client"))) << outcome.error.toStdString();
    const auto close = dueAt(1, BackupOccasion::Close, at(2, 17));
    ASSERT_TRUE(close);
    const BackupOutcome again = runBackup(*close);
    EXPECT_FALSE(again.made);
    EXPECT_TRUE(again.error.isEmpty()) << again.error.toStdString();
    EXPECT_FALSE(QDir(folderOf(1)).exists() && !filesOf(1).isEmpty());

    serverbackup::setToolDirectory(QString());
    const auto other = dueAt(2, BackupOccasion::Start, at(2, 8));
    ASSERT_TRUE(other);
    const BackupOutcome made = runBackup(*other);
    EXPECT_TRUE(made.made) << made.error.toStdString();
}

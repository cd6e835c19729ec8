#include "store/core/backup.h"

#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/inifile.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/settingsfile.h"
#include "base/singleinstance.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/location.h"
#include "store/core/serverbackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zv::store {

namespace {

const QString DbSuffixes[] = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// Waiting for a lock of another connection: long enough to ride out a
// commit of the workstation, short enough not to hold up a closing program.
constexpr int BusyTimeoutMs = 2000;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The operator's words for what the system reported.
QString reasonOfErrno(int err) { return fileErrorReason(err); }

QString reasonOfEngine(int rc, const QString &engine, int systemErrno)
{
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("на диске нет места (%1)").arg(engine);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("файл повреждён или не является базой данных (%1)").arg(engine);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("файл занят другой программой (%1)").arg(engine);
    default:
        break;
    }
    if (systemErrno != 0)
        return QStringLiteral("%1 (%2)").arg(reasonOfErrno(systemErrno), engine);
    if ((rc & 0xff) == SQLITE_READONLY)
        return QStringLiteral("нет прав на запись (%1)").arg(engine);
    return engine;
}

// Owns one connection of the engine, opened without the store's settings:
// the backups only read their source and write files of their own.
class Connection {
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }

    // The engine's result code; the text of a failure is in error().
    int open(const QString &path, int flags)
    {
        close();
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (m_db) {
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        }
        return rc;
    }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *handle() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"); }
    int systemErrno() const { return m_db ? sqlite3_system_errno(m_db) : 0; }

    // Runs a statement and collects the first column of its rows (at most
    // maxRows). Returns the result code.
    int query(const char *sql, QStringList *rows = nullptr, int maxRows = 100)
    {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (rows && rows->size() < maxRows) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                *rows << (t ? QString::fromUtf8(t) : QString());
            }
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // The operator's words for the last failure of this connection.
    QString reason(int rc) const { return reasonOfEngine(rc, error(), systemErrno()); }

private:
    sqlite3 *m_db = nullptr;
};

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void removeWithSideFiles(const QString &path)
{
    QFile::remove(path);
    for (const QString &s : DbSuffixes)
        QFile::remove(path + s);
}

// Makes the folder and its parents; the reason when that is impossible.
std::optional<QString> makeFolder(const QString &folder)
{
    std::error_code ec;
    const std::filesystem::path p(QFile::encodeName(folder).toStdString());
    if (std::filesystem::is_directory(p, ec))
        return std::nullopt;
    std::filesystem::create_directories(p, ec);
    if (ec)
        return QStringLiteral("папка не может быть создана: %1").arg(reasonOfErrno(ec.value()));
    if (!std::filesystem::is_directory(p, ec))
        return QStringLiteral("папка не может быть создана: %1").arg(reasonOfErrno(ENOTDIR));
    return std::nullopt;
}

// Which side of a copy failed, and why.
struct CopyFailure {
    bool source = false;
    QString reason;
};

// A snapshot of the database `from`, read in one read transaction of the
// engine (a writer of another process goes on meanwhile), written page by
// page into the new file `to`. The source is opened read-only: nothing of
// it is written, not even a checkpoint of its write-ahead journal.
std::optional<CopyFailure> copySnapshot(const QString &from, const QString &to)
{
    Connection src;
    int rc = src.open(from, SQLITE_OPEN_READONLY);
    if (rc != SQLITE_OK)
        return CopyFailure{true, src.reason(rc)};
    Connection dst;
    rc = dst.open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK)
        return CopyFailure{false, dst.reason(rc)};
    // A half-written copy is thrown away, so it needs no journal of its own.
    dst.query("PRAGMA journal_mode=OFF");
    sqlite3_backup *b = sqlite3_backup_init(dst.handle(), "main", src.handle(), "main");
    if (!b)
        return CopyFailure{false, dst.reason(sqlite3_extended_errcode(dst.handle()))};
    // All pages in one step: one read transaction, one consistent snapshot.
    const int step = sqlite3_backup_step(b, -1);
    rc = sqlite3_backup_finish(b);
    if (step == SQLITE_DONE && rc == SQLITE_OK)
        return std::nullopt;
    const int code = step != SQLITE_DONE ? step : rc;
    // The engine reports both sides through the file written; errors of
    // reading belong to the source.
    const int primary = code & 0xff;
    const bool sourceSide = primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CORRUPT
                            || primary == SQLITE_NOTADB || code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ;
    const int err = sourceSide && src.systemErrno() != 0 ? src.systemErrno() : dst.systemErrno();
    return CopyFailure{sourceSide, reasonOfEngine(code, dst.error(), err)};
}

// A copy of a database in write-ahead mode carries that mode in its header
// and would grow -wal/-shm files beside it when opened. The backup is made a
// single self-contained file, then checked by the engine.
std::optional<QString> finishAndCheck(const QString &file)
{
    Connection c;
    int rc = c.open(file, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK)
        return c.reason(rc);
    QStringList mode;
    rc = c.query("PRAGMA journal_mode=DELETE", &mode);
    if (rc != SQLITE_OK)
        return c.reason(rc);
    QStringList rows;
    rc = c.query("PRAGMA integrity_check", &rows, 10);
    if (rc != SQLITE_OK)
        rows = QStringList{c.reason(rc)};
    if (rows != QStringList{QStringLiteral("ok")})
        return QStringLiteral("копия не прошла проверку целостности: %1").arg(rows.join(QStringLiteral("; ")));
    return std::nullopt;
}

// Temporary files of backups, "<backup name>.<process>.part" and its side
// files, that a killed copy left behind.
void removeStaleParts(const QString &folder, const QDateTime &now)
{
    static const QRegularExpression part(
        QStringLiteral("^zv-\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.(db|dump)\\.(\\d+)\\.part(-wal|-shm|-journal)?$"));
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &fi : entries) {
        const auto m = part.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        // A day old: surely no copy is still being written (a process of
        // another machine sharing the folder).
        const bool dayOld = fi.lastModified().secsTo(now) > 24 * 3600;
        // The archives of a server are made by the workstations of a site,
        // into a folder they may share: the process named may be another
        // machine's, so only the age counts.
        if (m.captured(1) == QLatin1String("dump")) {
            if (dayOld)
                QFile::remove(fi.absoluteFilePath());
            continue;
        }
        // The name carries the process that writes it: when that process is
        // gone (killed), the copy is scrap whatever its age.
        const qint64 pid = m.captured(2).toLongLong();
        if (pid == QCoreApplication::applicationPid() || !processRuns(pid) || dayOld)
            QFile::remove(fi.absoluteFilePath());
    }
}

// A backup that can stand in for the database: it opens and is a ZV
// database (the journal and the users are there). Only the file's schema is
// read, so the rotation can afford it for every kept backup; the pages were
// checked by the engine when the backup was made.
bool isSoundBackup(const QString &file)
{
    if (serverbackup::isDump(file))
        return serverbackup::verify(file).ok();
    Connection c;
    if (c.open(file, SQLITE_OPEN_READONLY) != SQLITE_OK)
        return false;
    QStringList tables;
    if (c.query("SELECT upper(name) FROM sqlite_master WHERE type = 'table' AND upper(name) IN ('EVENJRN', 'USERS')",
                &tables)
            != SQLITE_OK
        || tables.size() != 2)
        return false;
    return true;
}

QString createFailure(const QString &folder, const QString &reason)
{
    return QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": %2").arg(native(folder), reason);
}

QString restoreFailure(const QString &reason) { return QStringLiteral("База данных не восстановлена: %1").arg(reason); }

QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd_HHmmss")); }

// Writes the committed transactions of the database's write-ahead journal
// into the file itself. Throws when another program holds the database; a
// damaged database is left as it is (it is kept whole, with its -wal).
void checkpointLive(const QString &dbPath)
{
    Connection c;
    int rc = c.open(dbPath, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK)
        return;
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(c.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return;
    rc = sqlite3_step(st);
    const bool busy = (rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0) || (rc & 0xff) == SQLITE_BUSY
                      || (rc & 0xff) == SQLITE_LOCKED;
    sqlite3_finalize(st);
    if (busy)
        throw BackupError(restoreFailure(
            QStringLiteral("база данных \"%1\" занята другой программой; закройте её").arg(native(dbPath))));
}

// The process that has the database open, 0 when none. Every connection of
// the engine to a database in write-ahead mode holds a shared lock on the
// bytes of its -shm file from its first read to its close; one inside a
// transaction of a database with a rollback journal holds one on the file
// itself. Looked at with F_GETLK only, through a descriptor of the -shm file
// and one of the file: this process must hold no connection to it (closing
// a descriptor drops the process's locks on that file).
qint64 databaseUser(const QString &dbPath)
{
    const auto holder = [](const QString &file, off_t start, off_t length) -> qint64 {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        qint64 pid = 0;
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
            pid = fl.l_pid > 0 ? fl.l_pid : -1;
        ::close(fd);
        return pid;
    };
    // The -shm file's locks: the eight of the write-ahead index and the one
    // every open connection holds (bytes 120 to 128).
    if (const qint64 pid = holder(dbPath + QStringLiteral("-shm"), 120, 9))
        return pid;
    // The lock bytes of the database file (from 2^30: pending, reserved, shared).
    return holder(dbPath, 0x40000000, 512);
}

void refuseWhileInUse(const QString &dbPath)
{
    const qint64 pid = databaseUser(dbPath);
    if (pid == 0)
        return;
    const QString who = pid > 0 ? QStringLiteral("процессом %1").arg(pid) : QStringLiteral("другим процессом");
    throw BackupError(restoreFailure(QStringLiteral("база данных \"%1\" открыта %2; закройте программу, которая "
                                                    "с ней работает, и повторите восстановление")
                                         .arg(native(dbPath), who)));
}

QString uniqueName(const QString &base)
{
    QString name = base;
    for (int i = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++i)
        name = base + QStringLiteral("-%1").arg(i);
    return name;
}

// Renames `from` to `to` unless something has that name already: 0, EEXIST,
// or another errno.
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // A file system without it (some network shares): a hard link is refused
    // an existing name just the same.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS)
        return err;
    // Nor hard links (a FAT stick): looked at, then renamed. Only another
    // process naming a backup in the same instant could slip between.
    struct stat st {};
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

const QRegularExpression &backupName()
{
    // zv-….db of the file, zv-….dump of a server; -2, -3, … for the further
    // backups of a second.
    static const QRegularExpression re(QStringLiteral(
        "^zv-(\\d{4})-(\\d{2})-(\\d{2})_(\\d{2})(\\d{2})(\\d{2})(?:-([2-9]|[1-9]\\d{1,5}))?\\.(db|dump)$"));
    return re;
}

// 1 for the first backup of its second, 2, 3, … for the further ones.
int sequenceOf(const QString &fileName)
{
    const auto m = backupName().match(fileName);
    return m.hasMatch() && m.hasCaptured(7) ? m.captured(7).toInt() : 1;
}

// Copies a file to a name that does not exist yet, whole or not at all;
// the reason on failure.
std::optional<QString> copyFileSynced(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    AtomicFile out(to);
    if (!out.open())
        return out.errorString();
    QByteArray buf;
    while (!(buf = in.read(1 << 20)).isEmpty())
        if (!out.write(buf))
            return out.errorString();
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    if (!out.commitAsNew())
        return out.errorString();
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- names

QString Backup::fileNameFor(const QDateTime &taken) { return QStringLiteral("zv-%1.db").arg(stamp(taken)); }

std::optional<QDateTime> Backup::takenOf(const QString &fileName)
{
    const auto m = backupName().match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

QString Backup::place(const QString &temp, const QString &folder, const QDateTime &taken, const QString &extension)
{
    for (int n = 1; n < 100000; ++n) {
        const QString name = n == 1 ? QStringLiteral("zv-%1.%2").arg(stamp(taken), extension)
                                    : QStringLiteral("zv-%1-%2.%3").arg(stamp(taken)).arg(n).arg(extension);
        const QString path = QDir(folder).absoluteFilePath(name);
        const int err = renameNoReplace(temp, path);
        if (err == 0)
            return path;
        if (err != EEXIST && err != ENOTEMPTY)
            throw BackupError(createFailure(folder, reasonOfErrno(err)));
    }
    throw BackupError(createFailure(folder, reasonOfErrno(EEXIST)));
}

QString Backup::defaultFolder(const QString &databaseDir)
{
    QDir dir(QDir::cleanPath(QDir(databaseDir).absolutePath()));
    return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("../backup")));
}

QList<BackupFile> Backup::list(const QString &folder)
{
    QList<BackupFile> files;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &fi : entries) {
        if (const auto taken = takenOf(fi.fileName()))
            files.append({fi.absoluteFilePath(), *taken, fi.size()});
    }
    std::sort(files.begin(), files.end(), [](const BackupFile &a, const BackupFile &b) {
        if (a.taken != b.taken)
            return a.taken < b.taken;
        const int sa = sequenceOf(QFileInfo(a.path).fileName()), sb = sequenceOf(QFileInfo(b.path).fileName());
        return sa != sb ? sa < sb : a.path < b.path;
    });
    return files;
}

// ---------------------------------------------------------------- backup

BackupFile Backup::create(const QString &databaseFile, const QString &folder, const QDateTime &taken,
                          const std::function<void(const QString &connectionName)> &inSnapshot)
{
    // One copy at a time in a process: the copy of the day's first start
    // runs in a thread of its own, and the operator may ask for one
    // meanwhile. Both of one second would write the same temporary file,
    // each removing the other's.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock(oneAtATime);
    const bool server = isServerLocation(databaseFile);
    if (!server && !QFileInfo(databaseFile).isFile())
        throw BackupError(
            createFailure(folder, QStringLiteral("база данных \"%1\" не найдена").arg(native(databaseFile))));
    if (const auto problem = makeFolder(folder))
        throw BackupError(createFailure(folder, *problem));
    removeStaleParts(folder, QDateTime::currentDateTime());
    if (server)
        return serverbackup::create(databaseFile, folder, taken, inSnapshot);

    const QString temp = QDir(folder).absoluteFilePath(fileNameFor(taken))
                         + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    removeWithSideFiles(temp);
    // The copy's file is made here first: the engine, refused the folder,
    // retries read-only and reports a missing file instead of the reason.
    {
        const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int err = errno;
            throw BackupError(createFailure(folder, reasonOfErrno(err)));
        }
        ::close(fd);
    }
    if (const auto failure = copySnapshot(databaseFile, temp)) {
        removeWithSideFiles(temp);
        throw BackupError(
            failure->source ? createFailure(
                folder, QStringLiteral("база данных \"%1\" не читается: %2").arg(native(databaseFile), failure->reason))
                            : createFailure(folder, failure->reason));
    }
    if (const auto problem = finishAndCheck(temp)) {
        removeWithSideFiles(temp);
        throw BackupError(createFailure(folder, *problem));
    }
    // An empty file or another program's database copies without a fault:
    // such a copy is no backup, and must not push good ones out.
    if (!isSoundBackup(temp)) {
        removeWithSideFiles(temp);
        throw BackupError(
            createFailure(folder, QStringLiteral("файл \"%1\" не является базой данных ZV (в нём нет журнала событий и "
                                                 "пользователей); старые резервные копии не тронуты")
                                      .arg(native(databaseFile))));
    }
    // A backup holds the whole journal: the owner and the site's group read it.
    Database::keepPrivate(temp, false);
    QString finalPath;
    try {
        finalPath = place(temp, folder, taken, QStringLiteral("db"));
    } catch (const BackupError &) {
        removeWithSideFiles(temp);
        throw;
    }
    syncPath(folder, true);
    return {finalPath, taken, QFileInfo(finalPath).size()};
}

QStringList Backup::rotate(const QString &folder, int keep, const QString &newest)
{
    QStringList removed;
    if (keep < 1)
        return removed;
    const QList<BackupFile> files = list(folder);
    const QString keepPath = newest.isEmpty() ? QString() : QFileInfo(newest).absoluteFilePath();
    // Newest first: the `keep` newest stay (the one just made always);
    // of the older ones, as many sound backups stay as are needed for the
    // folder to hold no fewer sound backups than before (up to `keep`).
    // Only sound kept backups count: a damaged or empty file among the
    // newest never costs a good older one.
    QList<BackupFile> newestFirst(files.rbegin(), files.rend());
    std::stable_partition(newestFirst.begin(), newestFirst.end(),
                          [&](const BackupFile &f) { return f.path == keepPath; });
    int sound = 0;
    int kept = 0;
    for (const BackupFile &f : newestFirst) {
        if (kept < keep) {
            ++kept;
            // The one just made was checked when it was made.
            if (f.path == keepPath || isSoundBackup(f.path))
                ++sound;
            continue;
        }
        if (sound < keep && isSoundBackup(f.path)) {
            ++sound; // spared: a good backup instead of a bad newer one
            continue;
        }
        if (QFile::remove(f.path))
            removed << f.path;
    }
    if (!removed.isEmpty())
        syncPath(folder, true);
    return removed;
}

// ---------------------------------------------------------------- checks

BackupCheck Backup::verify(const QString &file)
{
    if (serverbackup::isDump(file))
        return serverbackup::verify(file);
    BackupCheck check;
    if (!QFileInfo(file).isFile()) {
        check.problems << QStringLiteral("файл \"%1\" не найден").arg(native(file));
        return check;
    }
    Connection c;
    int rc = c.open(file, SQLITE_OPEN_READONLY);
    if (rc != SQLITE_OK) {
        check.problems << c.reason(rc);
        return check;
    }
    QStringList rows;
    rc = c.query("PRAGMA integrity_check", &rows, 20);
    if (rc != SQLITE_OK) {
        check.problems << c.reason(rc);
        return check;
    }
    if (rows != QStringList{QStringLiteral("ok")})
        for (const QString &r : rows)
            check.problems << QStringLiteral("проверка целостности: %1").arg(r);

    // The tables and fields the program works with.
    for (const TableDef &t : catalogue()) {
        const QByteArray sql = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(t.name).toUtf8();
        QStringList columns;
        rc = c.query(sql.constData(), &columns, 1000);
        if (rc != SQLITE_OK) {
            check.problems << c.reason(rc);
            return check;
        }
        if (columns.isEmpty()) {
            check.problems << QStringLiteral("нет таблицы %1").arg(t.name);
            continue;
        }
        QSet<QString> have;
        for (const QString &col : columns)
            have.insert(col.toUpper());
        for (const ColumnDef &col : t.columns)
            if (!have.contains(col.name.toUpper()))
                check.problems << QStringLiteral("в таблице %1 нет поля %2").arg(t.name, col.name);
    }
    return check;
}

BackupContents Backup::contents(const QString &file)
{
    if (serverbackup::isDump(file))
        return serverbackup::contents(file);
    BackupContents r;
    Connection c;
    int rc = c.open(file, SQLITE_OPEN_READONLY);
    QStringList rows;
    if (rc == SQLITE_OK)
        rc = c.query("SELECT COUNT(*) FROM EVENJRN", &rows);
    if (rc != SQLITE_OK) {
        r.problem = c.reason(rc);
        return r;
    }
    r.events = rows.value(0).toLongLong();
    rows.clear();
    rc = c.query("SELECT MAX(DATE_EVEN) FROM EVENJRN", &rows);
    if (rc == SQLITE_OK && !rows.value(0).isEmpty()) {
        r.newestEventDate = QDate::fromString(rows.value(0).left(10), QStringLiteral("yyyy-MM-dd"));
        rows.clear();
        const QByteArray sql = QStringLiteral("SELECT MAX(TIME_EVEN) FROM EVENJRN WHERE DATE_EVEN = '%1'")
                                   .arg(r.newestEventDate.toString(QStringLiteral("yyyy-MM-dd")))
                                   .toUtf8();
        if (c.query(sql.constData(), &rows) == SQLITE_OK)
            r.newestEventTime = rows.value(0);
    }
    r.readable = true;
    return r;
}

// ---------------------------------------------------------------- restore

RestoreResult Backup::restore(const QString &backupFile, const QString &databaseDir, const QString &lockDir,
                              const QDateTime &now)
{
    // A server's backup goes back to a server, a file's to a file.
    if (isServerLocation(databaseDir) != serverbackup::isDump(backupFile))
        throw BackupError(restoreFailure(
            isServerLocation(databaseDir)
                ? QStringLiteral("\"%1\" — копия файла базы данных; на сервер восстанавливается только копия "
                                 "сервера (zv-….dump)")
                      .arg(native(backupFile))
                : QStringLiteral("\"%1\" — копия базы данных на сервере; она восстанавливается только на сервер "
                                 "(--db postgresql://...)")
                      .arg(native(backupFile))));
    if (isServerLocation(databaseDir))
        return serverbackup::restore(backupFile, databaseDir, now);
    // Held to the end: no workstation starts on a half-restored directory.
    SingleInstanceGuard guard(lockDir);
    switch (guard.acquire()) {
    case SingleInstanceGuard::Result::Acquired:
        break;
    case SingleInstanceGuard::Result::AlreadyRunning:
        throw BackupError(restoreFailure(
            QStringLiteral("работает программа весовой (блокировка \"%1\"); закройте её и повторите восстановление")
                .arg(native(guard.lockPath()))));
    case SingleInstanceGuard::Result::Failed:
        throw BackupError(
            restoreFailure(QStringLiteral("блокировка \"%1\" не может быть создана").arg(native(guard.lockPath()))));
    }

    const QFileInfo backup(backupFile);
    const QString dbPath = QDir(databaseDir).absoluteFilePath(QString::fromLatin1(Database::FileName));
    if (!backup.isFile())
        throw BackupError(restoreFailure(QStringLiteral("файл \"%1\" не найден").arg(native(backupFile))));
    if (QFileInfo::exists(dbPath) && backup.canonicalFilePath() == QFileInfo(dbPath).canonicalFilePath())
        throw BackupError(restoreFailure(QStringLiteral("файл \"%1\" и есть база данных").arg(native(backupFile))));

    const BackupCheck check = verify(backupFile);
    if (!check.ok())
        throw BackupError(restoreFailure(QStringLiteral("резервная копия \"%1\" не прошла проверку:\n%2")
                                             .arg(native(backupFile), check.problems.join(QLatin1Char('\n')))));

    if (const auto problem = makeFolder(databaseDir))
        throw BackupError(restoreFailure(QStringLiteral("%1 (\"%2\")").arg(*problem, native(databaseDir))));
    // Copies of restores broken off earlier (the lock shows none runs now).
    static const QRegularExpression part(QStringLiteral("^zv\\.db\\.restore-\\d+\\.part(-wal|-shm|-journal)?$"));
    for (const QFileInfo &fi : QDir(databaseDir).entryInfoList(QDir::Files | QDir::Hidden))
        if (part.match(fi.fileName()).hasMatch())
            QFile::remove(fi.absoluteFilePath());

    // The new database is prepared beside the old one under a temporary name.
    const QString temp = dbPath + QStringLiteral(".restore-%1.part").arg(QCoreApplication::applicationPid());
    if (const auto failure = copySnapshot(backupFile, temp)) {
        removeWithSideFiles(temp);
        throw BackupError(restoreFailure(
            QStringLiteral("копия не записана в папку \"%1\": %2").arg(native(databaseDir), failure->reason)));
    }
    {
        // A copy of a backup kept in write-ahead mode is made a single file
        // first: no -wal/-shm of the temporary name is left beside the database.
        Connection c;
        QStringList rows;
        int rc = c.open(temp, SQLITE_OPEN_READWRITE);
        if (rc == SQLITE_OK)
            rc = c.query("PRAGMA journal_mode=DELETE");
        if (rc == SQLITE_OK)
            rc = c.query("PRAGMA quick_check", &rows, 10);
        if (rc != SQLITE_OK || rows != QStringList{QStringLiteral("ok")}) {
            const QString why = rc != SQLITE_OK ? c.reason(rc) : rows.join(QStringLiteral("; "));
            c.close();
            removeWithSideFiles(temp);
            throw BackupError(restoreFailure(
                QStringLiteral("копия в папке \"%1\" не прошла проверку: %2").arg(native(databaseDir), why)));
        }
    }

    RestoreResult result;
    result.database = dbPath;
    // The restored file belongs to whoever owned the database (a restore
    // run by the administrator must not leave a file the workstation's user
    // cannot write).
    struct stat old {};
    if (::stat(QFile::encodeName(dbPath).constData(), &old) == 0) {
        ::chmod(QFile::encodeName(temp).constData(), old.st_mode & 07777);
        if (::chown(QFile::encodeName(temp).constData(), old.st_uid, old.st_gid) != 0) {
            // Only the superuser may give a file away; anyone else restores as himself.
        }
    }
    if (QFileInfo::exists(dbPath)) {
        try {
            // Any process with the database open (not only a workstation):
            // its later commits would land in the replaced file.
            refuseWhileInUse(dbPath);
            checkpointLive(dbPath);
            refuseWhileInUse(dbPath);
        } catch (...) {
            removeWithSideFiles(temp);
            throw;
        }
        // The old database keeps its name until the rename below replaces
        // it; a hard link gives it its second name without a moment when
        // zv.db is missing.
        const QString kept = uniqueName(dbPath + QStringLiteral(".before-restore-") + stamp(now));
        if (::link(QFile::encodeName(dbPath).constData(), QFile::encodeName(kept).constData()) != 0) {
            if (const auto problem = copyFileSynced(dbPath, kept)) {
                removeWithSideFiles(temp);
                throw BackupError(restoreFailure(
                    QStringLiteral("текущая база данных не сохранена как \"%1\": %2").arg(native(kept), *problem)));
            }
        }
        result.keptAs = kept;
        // Its write-ahead files go with it: the new zv.db must never be read
        // together with the journal of the old one.
        for (const QString &s : DbSuffixes) {
            if (!QFileInfo::exists(dbPath + s))
                continue;
            if (::rename(QFile::encodeName(dbPath + s).constData(), QFile::encodeName(kept + s).constData()) != 0) {
                const int err = errno;
                removeWithSideFiles(temp);
                throw BackupError(restoreFailure(
                    QStringLiteral("файл \"%1\" не перенесён: %2").arg(native(dbPath + s), reasonOfErrno(err))));
            }
            result.keptWith << kept + s;
        }
        syncPath(databaseDir, true);
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dbPath).constData()) != 0) {
        const int err = errno;
        removeWithSideFiles(temp);
        throw BackupError(
            restoreFailure(QStringLiteral("файл \"%1\" не заменён: %2").arg(native(dbPath), reasonOfErrno(err))));
    }
    removeWithSideFiles(temp); // only side files of the temporary name can be left
    syncPath(databaseDir, true);
    return result;
}

// ---------------------------------------------------------------- automatic backup

namespace {

BackupSettings configuredSettings()
{
    IniFile ini(Paths::inProgramDir(SettingsFileName));
    // An unreadable settings file leaves the defaults: the backup is still made.
    ini.load();
    return readBackupSettings(ini);
}

QString folderOf(const BackupSettings &s)
{
    if (s.path.isEmpty())
        return isServerLocation(Database::directory()) ? Paths::inProgramDir(QStringLiteral("backup"))
                                                       : Backup::defaultFolder(Database::directory());
    return QDir::cleanPath(QDir(Paths::programDir()).absoluteFilePath(s.path));
}

bool isDue(const QList<BackupFile> &files, BackupOccasion occasion, const QDateTime &now)
{
    if (occasion == BackupOccasion::Close) {
        // One a day: none yet with today's date.
        return std::none_of(files.begin(), files.end(),
                            [&](const BackupFile &f) { return f.taken.date() == now.date(); });
    }
    // At a start, only when the last backup is more than a day old (one
    // dated in the future, after the clock was put back, does not count).
    QDateTime last;
    for (const BackupFile &f : files)
        if (f.taken <= now && (!last.isValid() || f.taken > last))
            last = f.taken;
    return !last.isValid() || last.secsTo(now) > 24 * 3600;
}

} // namespace

QString configuredBackupFolder() { return folderOf(configuredSettings()); }

std::optional<BackupJob> dueBackup(BackupOccasion occasion)
{
    const QString db = Database::filePath();
    const bool server = Database::isServer();
    if (!server && !QFileInfo::exists(db))
        return std::nullopt; // nothing to keep: the program reports the missing database itself
    // Opening the store checks the file and says once what is wrong with it.
    // A foreign or damaged file is not copied: its message tells the user to
    // restore one of the good backups, which stay as they are.
    try {
        Database::connection();
    } catch (const DbError &) {
        return std::nullopt;
    }
    if (Database::isReadOnly())
        return std::nullopt;
    BackupJob job;
    job.database = db;
    job.settings = configuredSettings();
    job.folder = folderOf(job.settings);
    job.taken = Clock::now();
    job.occasion = occasion;
    QList<BackupFile> known = Backup::list(job.folder);
    if (server) {
        // The site's last backup, whichever workstation made it. Unread (the
        // server just lost): the backup decides again under its lock.
        try {
            if (const auto noted = serverbackup::lastNoted(Database::connection()))
                known << *noted;
        } catch (const DbError &) {
        }
    }
    if (!isDue(known, occasion, job.taken))
        return std::nullopt;
    return job;
}

AuditedBackup createAudited(const QString &database, const QString &folder, const QDateTime &taken)
{
    AuditedBackup b;
    // On a server the journal is read in the snapshot the archive is made
    // of: what the audit saw is what the backup holds.
    b.made = Backup::create(database, folder, taken, [&b](const QString &connectionName) {
        try {
            b.audit = auditJournal(connectionName);
        } catch (const DbError &e) {
            b.auditError = e.message();
        }
    });
    // The journal as the backup holds it, read from the copy, not the live file.
    if (!isServerLocation(database)) {
        try {
            b.audit = auditJournalFile(b.made.path);
        } catch (const DbError &e) {
            b.auditError = e.message();
        }
    }
    return b;
}

namespace {

// The backup of the job, its audit and the rotation of its folder.
void makeBackup(const BackupJob &job, BackupOutcome &outcome)
{
    AuditedBackup b;
    try {
        b = createAudited(job.database, job.folder, job.taken);
    } catch (const DbError &e) {
        outcome.error = e.message();
        return;
    }
    outcome.made = true;
    outcome.path = b.made.path;
    outcome.audit = b.audit;
    outcome.auditError = b.auditError;
    // A mistyped number must not cost old backups.
    if (job.settings.keepValid)
        Backup::rotate(job.folder, job.settings.keep, b.made.path);
}

// The automatic backup of a server: by one workstation of the site, under
// the server's lock, when it is still due then.
void makeServerBackup(const BackupJob &job, BackupOutcome &outcome)
{
    // Without the client programs this workstation leaves the backup to the
    // others, and does not take the lock from one that could make it.
    if (const auto missing = serverbackup::missingTool()) {
        if (serverbackup::firstReportOfMissingTool())
            outcome.error = createFailure(job.folder, *missing);
        return;
    }
    try {
        serverbackup::AutomaticBackupLock lock(job.database);
        if (!lock.held())
            return; // another workstation makes it now
        // Made meanwhile by another workstation (whose folder may be this
        // one's): not again.
        QList<BackupFile> known = Backup::list(job.folder);
        if (const auto noted = serverbackup::lastNoted(lock.connection()))
            known << *noted;
        if (!isDue(known, *job.occasion, job.taken))
            return;
        makeBackup(job, outcome);
        if (!outcome.made)
            return;
        try {
            serverbackup::noteMade(lock.connection(), {outcome.path, job.taken, 0});
        } catch (const DbError &e) {
            outcome.noteError = e.message();
        }
    } catch (const DbError &e) {
        outcome.error = createFailure(job.folder, e.message());
    }
}

} // namespace

BackupOutcome runBackup(const BackupJob &job)
{
    BackupOutcome outcome;
    const bool server = isServerLocation(job.database);
    if (server && job.occasion) {
        makeServerBackup(job, outcome);
        return outcome;
    }
    makeBackup(job, outcome);
    // A backup asked for counts for the site's automatic ones too.
    if (server && outcome.made) {
        try {
            serverbackup::noteMade(job.database, {outcome.path, job.taken, 0});
        } catch (const DbError &e) {
            outcome.noteError = e.message();
        }
    }
    return outcome;
}

namespace {

// The audit of the backup just made: shown when it found anything, and the
// chain's head it saw noted in the live journal.
void reportBackupAudit(const BackupJob &job, const BackupOutcome &outcome)
{
    if (!outcome.auditError.isEmpty()) {
        Messages::warning(QStringLiteral("Резервная копия \"%1\" сделана, но журнал в ней не проверен: %2")
                              .arg(native(outcome.path), outcome.auditError));
        return;
    }
    if (!outcome.audit)
        return;
    const AuditReport &a = *outcome.audit;
    if (a.hasChain && !a.clean())
        Messages::warning(QStringLiteral("Резервная копия \"%1\" сделана. %2").arg(native(outcome.path), a.summary()));
    // The head is noted in the database the backup was taken of, when that
    // is the workstation's own.
    const bool own = isServerLocation(job.database)
                         ? job.database == Database::filePath()
                         : QFileInfo(job.database).absoluteFilePath() == QFileInfo(Database::filePath()).absoluteFilePath();
    if (!a.hasChain || a.head.seq == 0 || !own)
        return;
    try {
        noteChainCheckpoint(Database::connection().connectionName(), QFileInfo(outcome.path).fileName(), a.head,
                            a.summary());
    } catch (const DbError &e) {
        Messages::warning(QStringLiteral("Отметка цепочки журнала для резервной копии \"%1\" не записана: %2")
                              .arg(native(outcome.path), e.message()));
    }
}

} // namespace

bool reportBackup(const BackupJob &job, const BackupOutcome &outcome)
{
    if (!outcome.error.isEmpty()) {
        Messages::error(outcome.error);
        return false;
    }
    // Only after a backup: one skipped on a server (another workstation
    // made it) rotated nothing.
    if (outcome.made && !job.settings.keepValid)
        Messages::error(QStringLiteral("Значение \"%1\" ключа \"Keep\" раздела [Set Backup] файла %2 не является "
                                       "целым числом больше нуля: старые резервные копии в папке \"%3\" не удалены")
                            .arg(job.settings.keepText, SettingsFileName, native(job.folder)));
    if (outcome.made)
        reportBackupAudit(job, outcome);
    if (!outcome.noteError.isEmpty())
        Messages::warning(
            QStringLiteral("Резервная копия \"%1\" сделана, но не отмечена на сервере базы данных (другие "
                           "рабочие места могут сделать ещё одну): %2")
                .arg(native(outcome.path), outcome.noteError));
    return outcome.made;
}

bool backupIfDue(BackupOccasion occasion)
{
    const std::optional<BackupJob> job = dueBackup(occasion);
    return job && reportBackup(*job, runBackup(*job));
}

} // namespace zv::store

namespace zv::store {

BackupJob backupJobNow()
{
    BackupJob job;
    job.database = Database::filePath();
    job.settings = configuredSettings();
    job.folder = folderOf(job.settings);
    job.taken = Clock::now();
    return job;
}

} // namespace zv::store

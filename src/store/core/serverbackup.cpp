/*
 * Makes, checks, reads and restores server backups by running pg_dump and pg_restore as child
 * processes, and records the last backup made in a one-row server table. create can first open a
 * HeldSnapshot, so that the dump and the caller's later reading see the same exported snapshot. It
 * then dumps to a .part file, verifies it, syncs it to disk and passes it to Backup::place.
 * restore verifies the archive, refuses while other client sessions use the database, dumps the
 * current contents as a kept copy, and then runs pg_restore in a single transaction. The tool
 * directory, guarded by a mutex, and the missing-tool flag are state shared by the whole process.
 */
#include "store/core/serverbackup.h"

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace zv::store::serverbackup {

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Zero-padded with the largest unit first, so the file names sort in time order; the time has no
// colons.
QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd_HHmmss")); }

// The advisory locks of the backups: (class, 0) held for an automatic
// backup, (class, 1) for the note of a backup made.
constexpr int BackupLockClass = 0x5a42;

// Function-local statics are built on first use, so the mutex and the directory exist before any
// caller reaches them, whatever the order of static initialisation.
std::mutex &toolDirMutex()
{
    static std::mutex m;
    return m;
}
QString &toolDir()
{
    static QString dir;
    return dir;
}
// A missing tool has been said by the automatic backup.
std::atomic<bool> &missingSaid()
{
    // Shared by every thread; only firstReportOfMissingTool and setToolDirectory touch it.
    static std::atomic<bool> said{false};
    return said;
}

// pg_dump or pg_restore of the directory set, else of the newest server
// version installed, else as found on PATH.
QString tool(const char *name)
{
    {
        // The lock covers only the reading of the set directory; the scan below touches no shared
        // state.
        const std::lock_guard<std::mutex> lock(toolDirMutex());
        if (!toolDir().isEmpty())
            return QDir(toolDir()).filePath(QLatin1String(name));
    }
    // With no directory set, each subdirectory of /usr/lib/postgresql is taken as a version
    // number.
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as numbers, highest first: "16" comes before "9.6" although it sorts after it as
    // text. A name that is not a number converts to 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
    for (const QString &v : std::as_const(versions)) {
        const QString path = root.filePath(v + QStringLiteral("/bin/") + QLatin1String(name));
        if (QFileInfo(path).isExecutable())
            return path;
    }
    // A bare name lets QProcess search PATH; missingTool tells this case apart because the path is
    // not absolute.
    return QString::fromLatin1(name);
}

struct Run {
    // Stays -1 when the tool did not start or crashed; otherwise it holds the exit code.
    int code = -1;
    QByteArray out;
    QString err; // the tool's message, or why it did not run
};

Run run(const char *name, const QStringList &args)
{
    Run r;
    QProcess p;
    p.start(tool(name), args);
    // Waits up to 30 seconds for the start; a program that cannot be found fails here with
    // QProcess's error text.
    if (!p.waitForStarted(30000)) {
        r.err =
            QStringLiteral("%1 не запускается (пакет postgresql-client): %2").arg(QLatin1String(name), p.errorString());
        return r;
    }
    // Standard input is closed so that a tool trying to read it gets end of file instead of
    // waiting.
    p.closeWriteChannel();
    // No time limit, since a large dump or restore may run long; output is read only afterwards,
    // so all of it is held in memory.
    p.waitForFinished(-1);
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // A crash counts as -1, whatever exitCode reports.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Every failure gets a reason, even a nonzero exit with nothing on standard error.
    if (r.code != 0 && r.err.isEmpty())
        r.err = QStringLiteral("%1 завершился с кодом %2").arg(QLatin1String(name)).arg(r.code);
    return r;
}

QString createFailure(const QString &folder, const QString &reason)
{
    return QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": %2").arg(native(folder), reason);
}

QString restoreFailure(const QString &reason) { return QStringLiteral("База данных не восстановлена: %1").arg(reason); }

// The archive of the database written to `path` (replaced when there).
std::optional<QString> dump(const QString &uri, const QString &path, const QString &snapshot)
{
    // Removed first so that nothing of an earlier file at this path survives.
    QFile::remove(path);
    // The custom format lets pg_restore list and select entries; owners and grants are left out so
    // the archive can be restored under another role.
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                     QStringLiteral("--no-privileges"), QStringLiteral("--file=") + path,
                     QStringLiteral("--dbname=") + uri};
    // With a snapshot id, pg_dump reads exactly the data seen by the transaction that exported it.
    if (!snapshot.isEmpty())
        args << QStringLiteral("--snapshot=") + snapshot;
    const Run r = run("pg_dump", args);
    // A failed dump leaves no partial file, and the returned reason names the server.
    if (r.code != 0) {
        QFile::remove(path);
        return QStringLiteral("сервер %1: %2").arg(parseServerLocation(uri).display(), r.err);
    }
    return std::nullopt;
}

// The archive on the disk before it takes the backup's name.
void syncFile(const QString &path)
{
    // Opened read-only only to call fsync; if the open fails, the sync is skipped without an
    // error.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString fileNameFor(const QDateTime &taken) { return QStringLiteral("zv-%1.dump").arg(stamp(taken)); }

// Decided by the name alone; the contents are not read.
bool isDump(const QString &file) { return file.endsWith(QLatin1String(".dump")); }

// A transaction holding the snapshot of the database an archive is made
// of, exported to the dump and kept for the caller's reading until the end.
class HeldSnapshot {
public:
    // REPEATABLE READ keeps one snapshot for the whole transaction, and pg_export_snapshot exports
    // it; the transaction stays open until close, so pg_dump and the caller can both use the id.
    HeldSnapshot(const QString &uri, const QString &folder)
        : m_name(QStringLiteral("zv-backup-snapshot-%1").arg(QCoreApplication::applicationPid()))
    {
        try {
            QSqlDatabase db = Database::openServer(uri, m_name, false);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
                || !q.exec(QStringLiteral("SELECT pg_export_snapshot()")) || !q.next())
                throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                      : q.lastError().databaseText());
            m_id = q.value(0).toString();
        } catch (const DbError &e) {
            // The destructor does not run when a constructor throws, so the connection is closed
            // here.
            close();
            throw BackupError(createFailure(folder, e.message()));
        }
    }
    ~HeldSnapshot() { close(); }
    HeldSnapshot(const HeldSnapshot &) = delete;
    HeldSnapshot &operator=(const HeldSnapshot &) = delete;

    QString id() const { return m_id; }
    QString connectionName() const { return m_name; }

private:
    void close()
    {
        // Nothing to do when no connection by this name exists.
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            // ROLLBACK ends the read-only transaction and with it the exported snapshot. The scope
            // drops the QSqlDatabase handle before removeDatabase, which Qt expects to be called
            // with no handle still in use.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QString m_name;
    QString m_id;
};

BackupFile create(const QString &uri, const QString &folder, const QDateTime &taken,
                  const std::function<void(const QString &connectionName)> &inSnapshot)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw BackupError(createFailure(folder, QStringLiteral("папка не может быть создана")));
    // The temporary name is the final name plus ".<pid>.part". An unfinished file never ends in
    // .dump, so isDump never takes it for a backup, and two processes never write the same file.
    const QString temp = QDir(folder).absoluteFilePath(fileNameFor(taken))
                         + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    // The snapshot is held only when a callback wants it, and it lives until create returns, so
    // the callback reads the state that was dumped.
    std::optional<HeldSnapshot> snapshot;
    if (inSnapshot)
        snapshot.emplace(uri, folder);
    if (const auto problem = dump(uri, temp, snapshot ? snapshot->id() : QString()))
        throw BackupError(createFailure(folder, *problem));
    // An archive of an empty or foreign database is no backup, and must not
    // push good ones out.
    const BackupCheck check = verify(temp);
    if (!check.ok()) {
        QFile::remove(temp);
        throw BackupError(createFailure(folder, check.problems.join(QStringLiteral("; "))));
    }
    Database::keepPrivate(temp, false);
    // Synced before Backup::place so that the contents are on disk before the file takes the
    // backup's name.
    syncFile(temp);
    QString finalPath;
    try {
        finalPath = Backup::place(temp, folder, taken, QStringLiteral("dump"));
    } catch (const BackupError &) {
        QFile::remove(temp);
        throw;
    }
    // Called only after the backup has its final name; an exception from the callback leaves the
    // placed backup where it is.
    if (snapshot)
        inSnapshot(snapshot->connectionName());
    // The size is read from the placed file.
    return {finalPath, taken, QFileInfo(finalPath).size()};
}

BackupCheck verify(const QString &file)
{
    BackupCheck check;
    if (!QFileInfo(file).isFile()) {
        check.problems << QStringLiteral("файл \"%1\" не найден").arg(native(file));
        return check;
    }
    // --list reads only the archive's table of contents; a file that is not an archive of this
    // format fails here.
    const Run list = run("pg_restore", {QStringLiteral("--list"), file});
    if (list.code != 0) {
        check.problems << QStringLiteral("архив не читается: %1").arg(list.err);
        return check;
    }
    // "123; 1259 16390 TABLE public evenjrn postgres"
    static const QRegularExpression table(QStringLiteral("^\\d+;\\s*\\d+\\s+\\d+\\s+TABLE\\s+\\S+\\s+(\\S+)\\s"),
                                          QRegularExpression::MultilineOption);
    // Table names are upper-cased so the tests below do not depend on the case pg_dump prints.
    QSet<QString> tables;
    for (auto it = table.globalMatch(QString::fromUtf8(list.out)); it.hasNext();)
        tables.insert(it.next().captured(1).toUpper());
    // These two tables are tested first and end the check, so a foreign archive gets one clear
    // reason instead of one line for each missing catalogue table.
    if (!tables.contains(QStringLiteral("EVENJRN")) || !tables.contains(QStringLiteral("USERS"))) {
        check.problems << QStringLiteral("архив не является резервной копией базы данных ZV (в нём нет журнала "
                                         "событий и пользователей)");
        return check;
    }
    // Each catalogue table missing from the archive adds its own problem, and the check goes on.
    for (const TableDef &t : catalogue())
        if (!tables.contains(t.name))
            check.problems << QStringLiteral("нет таблицы %1").arg(t.name);
    // Every block of the archive read to its end: a cut or damaged file fails.
    const Run whole = run("pg_restore", {QStringLiteral("--file=/dev/null"), file});
    if (whole.code != 0)
        check.problems << QStringLiteral("архив повреждён: %1").arg(whole.err);
    return check;
}

BackupContents contents(const QString &file)
{
    BackupContents c;
    // Only the rows of evenjrn, written to standard output as one COPY block.
    const Run r = run("pg_restore", {QStringLiteral("--data-only"), QStringLiteral("--table=evenjrn"),
                                     QStringLiteral("--file=-"), file});
    if (r.code != 0) {
        c.problem = r.err;
        return c;
    }
    // COPY public.evenjrn (id_record, date_even, ...) FROM stdin;  rows  \.
    const QList<QByteArray> lines = r.out.split('\n');
    // Column positions are taken from the COPY header and stay -1 when the column is absent; the
    // fields of each row follow the header's order.
    int dateAt = -1, timeAt = -1;
    bool inRows = false;
    QString newestDate, newestTime;
    for (const QByteArray &line : lines) {
        if (!inRows) {
            // Lines before the COPY of evenjrn, such as SET statements, are skipped.
            if (line.startsWith("COPY ") && line.contains("evenjrn")) {
                const int open = line.indexOf('('), close = line.lastIndexOf(')');
                const QList<QByteArray> names = line.mid(open + 1, close - open - 1).split(',');
                for (int i = 0; i < names.size(); ++i) {
                    const QByteArray n = names[i].trimmed();
                    if (n == "date_even")
                        dateAt = i;
                    else if (n == "time_even")
                        timeAt = i;
                }
                inRows = true;
            }
            continue;
        }
        // The "\." line ends the COPY data; everything after it is ignored.
        if (line == "\\.")
            break;
        // Every row is counted, including rows whose date is null.
        ++c.events;
        const QList<QByteArray> values = line.split('\t');
        // values.value gives an empty array for a missing field, so a short row yields empty
        // strings rather than failing.
        const QString date = dateAt >= 0 ? QString::fromUtf8(values.value(dateAt)) : QString();
        const QString time = timeAt >= 0 ? QString::fromUtf8(values.value(timeAt)) : QString();
        // "\N" is COPY's null; such a row is counted but can never be the newest.
        if (date == QLatin1String("\\N"))
            continue;
        // Compared as text, which follows time order for zero-padded, year-first values; the time
        // breaks a tie between equal dates.
        if (date > newestDate || (date == newestDate && time > newestTime)) {
            newestDate = date;
            newestTime = time;
        }
    }
    // With no dated row, newestDate stays empty and the QDate is invalid, yet the contents are
    // still marked readable.
    c.newestEventDate = QDate::fromString(newestDate, Qt::ISODate);
    c.newestEventTime = newestTime;
    c.readable = true;
    return c;
}

RestoreResult restore(const QString &backupFile, const QString &uri, const QDateTime &now)
{
    const QString server = parseServerLocation(uri).display();
    // Checked here so that a missing file gets its own reason before verify runs pg_restore.
    if (!QFileInfo(backupFile).isFile())
        throw BackupError(restoreFailure(QStringLiteral("файл \"%1\" не найден").arg(native(backupFile))));
    const BackupCheck check = verify(backupFile);
    if (!check.ok())
        throw BackupError(restoreFailure(QStringLiteral("резервная копия \"%1\" не прошла проверку:\n%2")
                                             .arg(native(backupFile), check.problems.join(QLatin1Char('\n')))));
    // No workstation may be working on the database meanwhile.
    {
        const QString conn = QStringLiteral("zv-restore-check");
        QString others;
        try {
            // A connection of its own, removed on both paths below after its handle has gone out
            // of scope.
            QSqlDatabase db = Database::openServer(uri, conn, false);
            QSqlQuery q(db);
            // Counts the other client sessions on this database, leaving out this session and
            // background processes. Each is named as application@address, with '?' for no
            // application name and 'local' for a socket connection.
            if (!q.exec(QStringLiteral(
                    "SELECT COUNT(*), string_agg(DISTINCT COALESCE(NULLIF(application_name, ''), '?') || '@' || "
                    "COALESCE(host(client_addr), 'local'), ', ') FROM pg_stat_activity WHERE datname = "
                    "current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'")))
                throw DbError(q.lastError().databaseText());
            if (q.next() && q.value(0).toInt() > 0)
                others = QStringLiteral("%1 (%2)").arg(q.value(0).toInt()).arg(q.value(1).toString());
            // The query and the connection are released before removeDatabase, which is called
            // after the scope ends.
            q.finish();
            db.close();
        } catch (const DbError &e) {
            QSqlDatabase::removeDatabase(conn);
            throw BackupError(restoreFailure(e.message()));
        }
        QSqlDatabase::removeDatabase(conn);
        // Any other session refuses the restore before anything has been changed.
        if (!others.isEmpty())
            throw BackupError(restoreFailure(
                QStringLiteral("с базой данных %1 работают другие программы: %2; закройте их и повторите "
                               "восстановление")
                    .arg(server, others)));
    }
    RestoreResult result;
    result.database = server;
    // What is replaced is kept first; without it nothing is replaced.
    const QString kept = QFileInfo(backupFile)
                             .absoluteDir()
                             .absoluteFilePath(QStringLiteral("zv.before-restore-%1.dump").arg(stamp(now)));
    // The kept dump goes beside the backup file, stamped with now; if it fails, the restore stops
    // before pg_restore runs.
    if (const auto problem = dump(uri, kept, QString()))
        throw BackupError(restoreFailure(QStringLiteral("нынешняя база данных не сохранена: %1").arg(*problem)));
    Database::keepPrivate(kept, false);
    // keptAs is set only once the kept dump exists.
    result.keptAs = kept;
    // --clean with --if-exists drops existing objects before recreating them, without failing on
    // those that are absent. --single-transaction with --exit-on-error rolls everything back at
    // the first error.
    const Run r = run("pg_restore",
                      {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                       QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"),
                       QStringLiteral("--no-privileges"), QStringLiteral("--dbname=") + uri, backupFile});
    if (r.code != 0)
        throw BackupError(
            restoreFailure(QStringLiteral("сервер %1: %2; база данных осталась прежней").arg(server, r.err)));
    return result;
}

std::optional<QString> missingTool()
{
    // pg_dump is checked first, so when both are missing only pg_dump is named.
    for (const char *name : {"pg_dump", "pg_restore"}) {
        const QString path = tool(name);
        // An absolute path must be executable; a bare name is looked up on PATH, as QProcess would
        // find it.
        const bool found = QDir::isAbsolutePath(path) ? QFileInfo(path).isExecutable()
                                                      : !QStandardPaths::findExecutable(path).isEmpty();
        if (!found)
            return QStringLiteral("на этом компьютере нет программы %1 (установите пакет postgresql-client версии "
                                  "сервера или новее)")
                .arg(QLatin1String(name));
    }
    return std::nullopt;
}

void setToolDirectory(const QString &dir)
{
    const std::lock_guard<std::mutex> lock(toolDirMutex());
    toolDir() = dir;
    // Reset so that a missing tool in the new directory is reported again.
    missingSaid() = false;
}

// exchange sets the flag and returns its old value in one atomic step, so of several concurrent
// callers exactly one gets true.
bool firstReportOfMissingTool() { return !missingSaid().exchange(true); }

namespace {

QString queryFailure(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    // Same preference as elsewhere: the server's text when there is one, else the driver's.
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

void execOrThrow(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw DbError(queryFailure(q));
}

} // namespace

std::optional<BackupFile> lastNoted(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Forward-only, since each result is read once from start to end.
    q.setForwardOnly(true);
    // No note yet before the first backup: the table is made by the first one.
    execOrThrow(q, QStringLiteral("SELECT to_regclass('lastbackup') IS NOT NULL"));
    // to_regclass gives null for an absent table, so a database never backed up gives no note
    // rather than an error.
    if (!q.next() || !q.value(0).toBool())
        return std::nullopt;
    // The server formats the time as ISO text for QDateTime to parse; the table's check allows
    // only the row with ID 1.
    execOrThrow(q, QStringLiteral("SELECT to_char(TAKEN, 'YYYY-MM-DD\"T\"HH24:MI:SS'), BACKUP FROM LASTBACKUP "
                                  "WHERE ID = 1"));
    if (!q.next())
        return std::nullopt;
    const QDateTime taken = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
    // A time that does not parse is treated as no note.
    if (!taken.isValid())
        return std::nullopt;
    // The size is 0 because the note does not record it.
    return BackupFile{q.value(1).toString(), taken, 0};
}

void noteMade(const QSqlDatabase &db, const BackupFile &made)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    try {
        // An explicit transaction on the caller's connection; pg_advisory_xact_lock is released by
        // the COMMIT or ROLLBACK that ends it.
        execOrThrow(q, QStringLiteral("BEGIN"));
        // Workstations noting at once do not make the table twice.
        execOrThrow(q, QStringLiteral("SELECT pg_advisory_xact_lock(%1, 1)").arg(BackupLockClass));
        // The check on ID keeps the table to one row at most.
        execOrThrow(q, QStringLiteral("CREATE TABLE IF NOT EXISTS LASTBACKUP (ID INTEGER PRIMARY KEY CHECK (ID = 1), "
                                      "TAKEN TIMESTAMP(0) NOT NULL, BACKUP VARCHAR(1000), MADEBY VARCHAR(250), "
                                      "NOTED TIMESTAMPTZ NOT NULL DEFAULT now())"));
        // The backup made last replaces the note, even when an earlier
        // note is dated later (a clock that was put back).
        if (!q.prepare(QStringLiteral("INSERT INTO LASTBACKUP (ID, TAKEN, BACKUP, MADEBY) VALUES (1, CAST(? AS "
                                      "TIMESTAMP), ?, ?) ON CONFLICT (ID) DO UPDATE SET TAKEN = EXCLUDED.TAKEN, "
                                      "BACKUP = EXCLUDED.BACKUP, MADEBY = EXCLUDED.MADEBY, NOTED = now()")))
            throw DbError(queryFailure(q));
        // Bound as text and cast on the server; seconds precision matches TIMESTAMP(0).
        q.addBindValue(made.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Cut to the column widths, so a long path or host name cannot make the insert fail.
        q.addBindValue(QDir::toNativeSeparators(made.path).left(1000));
        q.addBindValue(
            QStringLiteral("%1 (%2)").arg(QSysInfo::machineHostName(), QCoreApplication::applicationName()).left(250));
        if (!q.exec())
            throw DbError(queryFailure(q));
        execOrThrow(q, QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        // A new query on the same connection ends the failed transaction, so the connection is
        // usable again.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void noteMade(const QString &uri, const BackupFile &made)
{
    // A unique name for each call, so concurrent calls never share a connection.
    const QString name = QStringLiteral("zv-backup-note-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        {
            QSqlDatabase db = Database::openServer(uri, name, false);
            noteMade(db, made);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    } catch (...) {
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        throw;
    }
}

AutomaticBackupLock::AutomaticBackupLock(const QString &uri)
    : m_name(QStringLiteral("zv-backup-lock-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = Database::openServer(uri, m_name, true);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // pg_try_advisory_lock returns false at once when another session holds the lock, instead of
    // waiting.
    if (!q.exec(QStringLiteral("SELECT pg_try_advisory_lock(%1, 0)").arg(BackupLockClass)) || !q.next()) {
        const QString reason = queryFailure(q);
        // The query and the handle are dropped before removeDatabase. The constructor throws here,
        // so the destructor will not do this cleanup.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DbError(QStringLiteral("сервер %1: %2").arg(parseServerLocation(uri).display(), reason));
    }
    // Holds the result of the try; the connection stays open either way until the destructor runs.
    m_held = q.value(0).toBool();
}

AutomaticBackupLock::~AutomaticBackupLock()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        // Closing the session lets the lock go as well; said plainly when the
        // connection is still there.
        if (m_held && db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("SELECT pg_advisory_unlock(%1, 0)").arg(BackupLockClass));
        // Closing ends the session, which also releases a session-level advisory lock that is
        // still held.
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

// A handle to the lock's own connection, usable while this object lives.
QSqlDatabase AutomaticBackupLock::connection() const { return QSqlDatabase::database(m_name, false); }

} // namespace zv::store::serverbackup

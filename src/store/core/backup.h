#pragma once
// Backups of the database file zv.db: a consistent copy taken while the
// workstation may be recording, the rotation of the backup folder, the check
// of a backup and the restore of one in place of the database.
//
// A backup is the file zv-YYYY-MM-DD_HHMMSS.db (local time of the copy) in
// the backup folder, zv-YYYY-MM-DD_HHMMSS-2.db, -3, … for further backups of
// the same second; no backup ever replaces another, and no other file of the
// folder is ever deleted.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/settingsfile.h"
#include "store/core/dberror.h"
#include "store/core/journalchain.h"

namespace zv::store {

// A backup or a restore that did not happen. The text names the folder or
// file and the reason and is shown to the operator as it stands; nothing of
// the live database has been changed.
class BackupError : public DbError {
public:
    explicit BackupError(QString message) : DbError(std::move(message)) {}
};

// One backup file of a folder.
struct BackupFile {
    QString path;
    QDateTime taken; // from the file name
    qint64 size = 0;
};

// What a backup holds, for the list of backups.
struct BackupContents {
    bool readable = false;
    QString problem; // why it could not be read
    qint64 events = 0;
    QDate newestEventDate; // invalid for an empty journal
    QString newestEventTime;
};

// The result of checking a backup (or any database file).
struct BackupCheck {
    bool ok() const { return problems.isEmpty(); }
    QStringList problems; // empty: the engine's integrity check and the tables of the catalogue pass
};

// What a restore did.
struct RestoreResult {
    QString database;     // the restored zv.db
    QString keptAs;       // where the replaced database went; empty when there was none
    QStringList keptWith; // its -wal/-shm files moved along
};

class Backup {
public:
    // The name of the first backup of that second.
    static QString fileNameFor(const QDateTime &taken);
    // The time of a backup's file name; nullopt for any other name.
    static std::optional<QDateTime> takenOf(const QString &fileName);
    // Gives the finished file `temp` the first free backup name of `taken`
    // in the folder (zv-<time>.<extension>, else zv-<time>-2.<extension>, …)
    // without ever replacing a file, also against another process naming its
    // backup of the same second at the same moment. Returns the path; throws
    // BackupError (temp is left to the caller).
    static QString place(const QString &temp, const QString &folder, const QDateTime &taken,
                         const QString &extension);

    // "backup" beside the database directory.
    static QString defaultFolder(const QString &databaseDir);

    // The backups of the folder, oldest first. A missing folder has none.
    static QList<BackupFile> list(const QString &folder);

    // Copies the database file into the folder (created when missing) as
    // the backup of `taken`: a snapshot read through the engine, written to
    // a temporary name, checked, then renamed (place). A backup of the same
    // second gets the next name. A process makes one copy at a time (a second
    // one waits).
    // Throws BackupError; the database is only read. For a database server
    // (an archive of the server), inSnapshot, when given, is called with a
    // connection reading the database in the very snapshot the archive was
    // made of, before that snapshot is let go.
    static BackupFile create(const QString &databaseFile, const QString &folder, const QDateTime &taken,
                             const std::function<void(const QString &connectionName)> &inSnapshot = {});

    // Deletes the oldest backups of the folder until `keep` remain; the
    // backup `newest` (the one just made) is never deleted. Returns the
    // deleted files. Files that are not backups are not touched.
    static QStringList rotate(const QString &folder, int keep, const QString &newest = QString());

    // The engine's integrity check and the tables and fields of the catalogue.
    static BackupCheck verify(const QString &file);
    // Events of the journal and the date of the newest one.
    static BackupContents contents(const QString &file);

    // Puts the backup in place of databaseDir/zv.db. Refused (BackupError)
    // while a workstation holds the single-instance lock in lockDir, when
    // the backup fails its check, or when another program uses the database.
    // The database replaced is kept as zv.db.before-restore-<time>, its
    // -wal/-shm written into it first and moved along. The new file is put
    // in place by one rename: a restore broken off at any point leaves
    // either the old or the new database as zv.db.
    static RestoreResult restore(const QString &backupFile, const QString &databaseDir, const QString &lockDir,
                                 const QDateTime &now);
};

// The workstation's automatic backup: one a day, made when the main window
// closes, and at a start when the last backup is more than a day old. The
// folder and the number kept come from [Set Backup] of belvor.ini. A failure
// is shown in one error box naming the folder and the reason. Returns true
// when a backup was made.
//
// On a database server the workstations of a site share the backup: the
// last one made (by any workstation or zvtool) is noted on the server and
// counts beside the folder's own; one workstation at a time makes it, under
// an advisory lock of the server, and decides again under it whether it is
// still due. A workstation that finds another one making it skips it without
// a word; one without pg_dump says so once a run and leaves it to the others.
enum class BackupOccasion { Start, Close };
bool backupIfDue(BackupOccasion occasion);

// A backup with the audit of the journal it holds: of the copy read back for
// a file, of the database in the snapshot its archive is made of for a
// server. Throws DbError when no backup is made; an audit that could not be
// read leaves `audit` empty and says why in `auditError`.
struct AuditedBackup {
    BackupFile made;
    std::optional<AuditReport> audit;
    QString auditError;
};
AuditedBackup createAudited(const QString &database, const QString &folder, const QDateTime &taken);

// The same in three steps, so that the copy can run beside the work:
// dueBackup decides on the program's state (the database opened and sound,
// the settings file, the backups there are) whether a backup is due and
// what it is; runBackup makes it and rotates the folder without touching
// anything else of the program (it may run on a worker thread);
// reportBackup shows its failure. Returns of reportBackup: a backup was made.
struct BackupJob {
    QString database; // zv.db
    QString folder;
    QDateTime taken;
    BackupSettings settings;
    // The occasion of an automatic backup; none for one asked for.
    std::optional<BackupOccasion> occasion;
};
struct BackupOutcome {
    bool made = false;
    QString error; // the failure's message, empty when none
    // The audit of the journal in the backup just made (its snapshot: the
    // copy of the file read back; on a server the database read in the
    // snapshot its archive was made of), or why it could not be read.
    std::optional<AuditReport> audit;
    QString auditError;
    QString path; // the backup made
    // On a server: why the backup made could not be noted there (the other
    // workstations may then make one more).
    QString noteError;
};
std::optional<BackupJob> dueBackup(BackupOccasion occasion);
BackupOutcome runBackup(const BackupJob &job);
// reportBackup also shows the audit when it found anything, and notes the
// chain's head of the backup in the live journal (JRNCHKPT).
bool reportBackup(const BackupJob &job, const BackupOutcome &outcome);

// The folder of the automatic backups as [Set Backup] Path= names it (or
// the default beside the database directory).
QString configuredBackupFolder();

// A backup made now at the operator's request, into the configured folder
// with the configured number kept (run it with runBackup, report it with
// reportBackup).
BackupJob backupJobNow();

} // namespace zv::store

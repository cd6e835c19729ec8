#pragma once
// Backups of a database on a server, in the same folder, rotation and checks
// as the backups of the file: the server's own archive format (pg_dump -Fc)
// in zv-YYYY-MM-DD_HHMMSS.dump, written under a temporary name, checked,
// then renamed. A restore replaces the database's contents in one
// transaction (pg_restore --single-transaction): a failure at any point
// leaves the database as it was. The tools of the newest server version
// installed are used (/usr/lib/postgresql/<version>/bin), else those on PATH.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

#include "store/core/backup.h"

namespace zv::store::serverbackup {

// The name of a server backup of `taken`.
QString fileNameFor(const QDateTime &taken);
// The file is a server backup (by its name).
bool isDump(const QString &file);

// Makes the backup of the server database `uri` in `folder`. Throws
// BackupError naming the folder or the server and the reason. inSnapshot,
// when given, is called once the archive is made and checked, with a
// connection reading the database in the snapshot the archive holds.
BackupFile create(const QString &uri, const QString &folder, const QDateTime &taken,
                  const std::function<void(const QString &connectionName)> &inSnapshot = {});
// The archive reads whole and holds the journal and the users (and every
// table of the program).
BackupCheck verify(const QString &file);
// Events of the journal in the archive and the newest one.
BackupContents contents(const QString &file);
// Puts the backup in place of the contents of the server database `uri`.
// Refused while another program (a workstation) is connected to it, and
// when the backup fails its check. The contents replaced are first kept as
// a backup "zv.before-restore-<time>.dump" in the folder of `backupFile`
// (never rotated away).
RestoreResult restore(const QString &backupFile, const QString &uri, const QDateTime &now);

// The client program missing on this machine (pg_dump or pg_restore), as a
// reason for the operator naming the package; nullopt when both are there.
std::optional<QString> missingTool();
// The directory pg_dump and pg_restore are taken from; empty: the newest
// server version installed, else PATH (the default). Tests point it at a
// directory without them.
void setToolDirectory(const QString &dir);
// True the first time it is asked in a run (and after setToolDirectory):
// the automatic backup says a missing tool once, not at every occasion.
bool firstReportOfMissingTool();

// The last backup of a database the program made (a workstation or zvtool,
// whatever its folder), noted on the server itself in the table LASTBACKUP
// (one row): every workstation of the site decides by it, with its own
// folder, whether the day's backup is still due. Both throw DbError.
std::optional<BackupFile> lastNoted(const QSqlDatabase &db);
void noteMade(const QSqlDatabase &db, const BackupFile &made);
// The same on a connection of its own to the database `uri`.
void noteMade(const QString &uri, const BackupFile &made);

// The automatic backup of a database is made by one workstation at a time:
// an advisory lock of the server, held by a connection of its own for the
// whole backup (a workstation killed or cut off lets it go with its
// connection). The constructor connects and tries the lock without waiting;
// it throws DbError naming the server when it cannot connect.
class AutomaticBackupLock {
public:
    explicit AutomaticBackupLock(const QString &uri);
    ~AutomaticBackupLock();
    AutomaticBackupLock(const AutomaticBackupLock &) = delete;
    AutomaticBackupLock &operator=(const AutomaticBackupLock &) = delete;

    // false: another workstation is making the backup now.
    bool held() const { return m_held; }
    QSqlDatabase connection() const;

private:
    QString m_name;
    bool m_held = false;
};

} // namespace zv::store::serverbackup

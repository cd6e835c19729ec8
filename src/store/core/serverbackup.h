#pragma once
// Backups of a database on a server, in the same folder, rotation and checks
// as the backups of the file: the server's own archive format (pg_dump -Fc)
// in zv-YYYY-MM-DD_HHMMSS.dump, written under a temporary name, checked,
// then renamed. A restore replaces the database's contents in one
// transaction (pg_restore --single-transaction): a failure at any point
// leaves the database as it was. The tools of the newest server version
// installed are used (/usr/lib/postgresql/<version>/bin), else those on PATH.
#include <QDateTime>
#include <QString>

#include <functional>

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

} // namespace zv::store::serverbackup

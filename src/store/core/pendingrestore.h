#pragma once
// A restore asked for while the workstation runs. The workstation cannot put
// a backup in place of the database it holds open: the request is kept in a
// file beside the database (zv.db.restore-request, the backup's path) and
// carried out at the next start, before the database is opened.
#include <QDateTime>
#include <QString>

#include <optional>

namespace zv::store {

QString restoreRequestFile(const QString &databaseDir);

// Records the request after checking the backup (BackupError naming the
// file and the problems when it fails its check, or when the request cannot
// be written). A newer request replaces an older one.
void requestRestore(const QString &databaseDir, const QString &backupFile);
// The backup a request names, if there is one.
std::optional<QString> requestedRestore(const QString &databaseDir);
void cancelRestoreRequest(const QString &databaseDir);

// What became of a request at the start.
struct RequestedRestoreOutcome {
    bool restored = false;
    QString message; // for the operator: what was restored and where the old database went, or why not
};
// Carries out the request, if any, and removes it whatever the outcome (a
// refused restore is not tried again at every start).
std::optional<RequestedRestoreOutcome> runRequestedRestore(const QString &databaseDir, const QString &lockDir,
                                                           const QDateTime &now);

} // namespace zv::store

/*
 * Keeps a restore request as a one-line file beside the database and carries it out at the next
 * start. requestRestore checks the backup with Backup::verify before it writes the backup's
 * absolute path through QSaveFile, so the request file is replaced whole or not at all.
 * runRequestedRestore reads that path back and hands it to Backup::restore. It turns a DbError
 * into the operator's message and then deletes the request.
 */
#include "store/core/pendingrestore.h"

#include "store/core/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zv::store {

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }
} // namespace

QString restoreRequestFile(const QString &databaseDir)
{
    return QDir(databaseDir).absoluteFilePath(QStringLiteral("zv.db.restore-request"));
}

void requestRestore(const QString &databaseDir, const QString &backupFile)
{
    // Made absolute so that the request names the same file when it is read at the next start,
    // whatever the working directory is then.
    const QString path = QFileInfo(backupFile).absoluteFilePath();
    const BackupCheck check = Backup::verify(path);
    if (!check.ok())
        throw BackupError(QStringLiteral("Резервная копия \"%1\" не прошла проверку, восстановление не назначено:\n%2")
                              .arg(native(path), check.problems.join(QLatin1Char('\n'))));
    QSaveFile f(restoreRequestFile(databaseDir));
    const QByteArray text = path.toUtf8() + '\n';
    // The commit renames the temporary file over the request only once every write and the flush
    // have succeeded; on any failure an older request, if there is one, stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush() || !f.commit())
        throw BackupError(QStringLiteral("Восстановление не назначено: файл \"%1\" не записан: %2")
                              .arg(native(restoreRequestFile(databaseDir)), f.errorString()));
}

std::optional<QString> requestedRestore(const QString &databaseDir)
{
    QFile f(restoreRequestFile(databaseDir));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first line is read, up to 4096 bytes, and it is trimmed; an empty file or a blank
    // line counts as no request.
    const QString path = QString::fromUtf8(f.readLine(4096)).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void cancelRestoreRequest(const QString &databaseDir) { QFile::remove(restoreRequestFile(databaseDir)); }

std::optional<RequestedRestoreOutcome> runRequestedRestore(const QString &databaseDir, const QString &lockDir,
                                                           const QDateTime &now)
{
    const std::optional<QString> backup = requestedRestore(databaseDir);
    if (!backup) {
        cancelRestoreRequest(databaseDir); // an empty or unreadable request is none
        return std::nullopt;
    }
    RequestedRestoreOutcome out;
    try {
        const RestoreResult r = Backup::restore(*backup, databaseDir, lockDir, now);
        out.restored = true;
        out.message = QStringLiteral("База данных восстановлена из резервной копии \"%1\".").arg(native(*backup));
        if (!r.keptAs.isEmpty())
            out.message += QStringLiteral(" Прежняя база данных сохранена как \"%1\".").arg(native(r.keptAs));
    } catch (const DbError &e) {
        // A failed restore still yields an outcome, with restored left false and the error text as
        // its message.
        out.message = e.message();
    }
    // The request is deleted only after Backup::restore has returned or thrown, so a start cut off
    // in the middle of the restore finds the request again.
    cancelRestoreRequest(databaseDir);
    return out;
}

} // namespace zv::store

/*
 * State lives in file-scope globals for the whole run. g_next is a one-shot answer set by tests
 * and consumed by whichever chooser runs next. g_lastFolder is the folder of the last saved file,
 * used by proposedPath, and g_lastProposed is the dir given to the last save dialog. clearNext
 * resets all three.
 */
#include "widgets/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <optional>

namespace zv {
namespace {
std::optional<QString> g_next;
QString g_lastFolder, g_lastProposed;

// A set answer serves exactly one call; an empty text still counts as an answer and reads as
// cancelled.
std::optional<QString> takeNext()
{
    auto n = g_next;
    g_next.reset();
    return n;
}
} // namespace

QString FileDialogs::openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (auto n = takeNext())
        return *n;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString FileDialogs::saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // Recorded before the dialog, so it holds even when the save is cancelled.
    g_lastProposed = dir;
    const auto n = takeNext();
    const QString chosen = n ? *n : QFileDialog::getSaveFileName(parent, caption, dir, filter);
    // A cancelled save keeps the previous folder.
    if (!chosen.isEmpty())
        g_lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString FileDialogs::safeFileName(const QString &fileName)
{
    // Control characters 0–31 are replaced too.
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    QString safe = fileName;
    safe.replace(forbidden, QStringLiteral("_"));
    return safe;
}

QString FileDialogs::proposedPath(const QString &fileName)
{
    QString folder = g_lastFolder;
    // A remembered folder that no longer exists falls back to the documents folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(safeFileName(fileName));
}

QString FileDialogs::lastProposed() { return g_lastProposed; }

QString FileDialogs::folder(QWidget *parent, const QString &caption, const QString &root)
{
    if (auto n = takeNext())
        return *n;
    return QFileDialog::getExistingDirectory(parent, caption, root, QFileDialog::ShowDirsOnly);
}

void FileDialogs::setNextFileName(const QString &name) { g_next = name; }
void FileDialogs::clearNext()
{
    g_next.reset();
    g_lastFolder.clear();
    g_lastProposed.clear();
}

} // namespace zv

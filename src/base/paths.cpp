#include "base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace zv {
namespace {
QString g_dir;

// An installed program keeps nothing of a site beside itself: the file
// site.ini beside the executable names the site directory ([Site] Dir=)
// that holds what a program directory holds. Without it, the executable's
// own directory.
QString siteDirOf(const QString &executableDir)
{
    const QString conf = QDir(executableDir).filePath(QStringLiteral("site.ini"));
    if (!QFileInfo::exists(conf))
        return executableDir;
    QSettings s(conf, QSettings::IniFormat);
    const QString dir = s.value(QStringLiteral("Site/Dir")).toString().trimmed();
    if (dir.isEmpty())
        return executableDir;
    return QDir::cleanPath(QDir(executableDir).absoluteFilePath(dir));
}
} // namespace

QString Paths::programDir()
{
    if (!g_dir.isEmpty())
        return g_dir;
    return siteDirOf(QCoreApplication::applicationDirPath());
}

QString Paths::inProgramDir(const QString &fileName) { return QDir(programDir()).filePath(fileName); }
void Paths::setProgramDir(const QString &dir) { g_dir = dir; }

} // namespace zv

/*
 * Reads the site name from the [Set Site] section, from a given IniFile or from the settings file
 * in the program directory, with whitespace collapsed.
 */
#include "base/sitesettings.h"

#include <QFileInfo>

#include "base/inifile.h"
#include "base/paths.h"
#include "base/settingsfile.h"

namespace zv {

QString readSiteName(const IniFile &ini)
{
    return ini.readString(QStringLiteral("Set Site"), QStringLiteral("Name")).simplified();
}

QString programSiteName()
{
    IniFile ini(Paths::inProgramDir(SettingsFileName));
    if (!QFileInfo::exists(ini.path()) || !ini.load())
        return QString();
    return readSiteName(ini);
}

} // namespace zv

// zvtool demo-ini INI_PATH PORT: the settings file of the demo setup. The
// indicator port is PORT (the simulator's pseudo-terminal), the weighing
// mode static without automatic start, the weights whole numbers. Other settings already in the
// file stay, and so do its foreign lines.
#include "cli.h"
#include "commands.h"

#include <QTextStream>

#include "base/inifile.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"

int zvtool::runDemoIni(const QStringList &args)
{
    QTextStream err(stderr);
    const zvtool::Options options(args, {});
    options.expectPositional({QStringLiteral("ФАЙЛ_INI"), QStringLiteral("ПОРТ")});
    const QString iniPath = options.positionalArguments().at(0), port = options.positionalArguments().at(1);
    zv::IniFile ini(iniPath);
    QString error;
    if (!ini.load(&error))
        throw zvtool::WorkError{iniPath + QStringLiteral(": ") + error};
    zv::SettingsValues applied = zv::defaultSettings();
    zv::SettingsPageState page;
    try {
        zv::readSettings(ini, applied, page);
    } catch (const zv::SettingsError &e) {
        // A broken value is replaced by the defaults; the foreign lines stay.
        err << "zvtool demo-ini: " << e.message() << "; вместо них записаны значения по умолчанию\n";
        applied = zv::defaultSettings();
        page = zv::SettingsPageState{};
    }
    page.indicator.port = port;
    applied.indicatorPort.port = port;
    applied.indicatorPort.comPortIndex = 0;
    page.mode = QStringLiteral("Статический режим");
    page.modeItem = 0;
    applied.modeIndex = 0;
    applied.DecimalPoint = 0;
    // Static weighing is driven by the operator's button, not by the
    // automatic start.
    page.checkAutomatic = false;
    applied.AutoMode = false;
    zv::writeSettings(ini, applied, page);
    if (!ini.save(&error))
        throw zvtool::WorkError{iniPath + QStringLiteral(": ") + error};
    return 0;
}

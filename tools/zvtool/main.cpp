// zvtool: command-line companion of the workstation.
//   zvtool indicator ...   indicator simulator
//   zvtool db ...          database preparation and import
//   zvtool demo-ini ...    settings file of the demo setup
//   zvtool replay ...      processing of a captured dynamic measurement
//   zvtool export-1c|sync-cargo|export-xlsx|demo-1c ...   exchange with accounting
#include <QCoreApplication>
#include <QTextStream>

#include "commands.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    if (cmd == QLatin1String("indicator"))
        return zvtool::runIndicator(args);
    if (cmd == QLatin1String("db"))
        return zvtool::runDb(args);
    if (cmd == QLatin1String("demo-ini"))
        return zvtool::runDemoIni(args);
    if (cmd == QLatin1String("replay"))
        return zvtool::runReplay(args);
    if (cmd == QLatin1String("export-1c"))
        return zvtool::runExport1C(args);
    if (cmd == QLatin1String("sync-cargo"))
        return zvtool::runSyncCargo(args);
    if (cmd == QLatin1String("export-xlsx"))
        return zvtool::runExportXlsx(args);
    if (cmd == QLatin1String("demo-1c"))
        return zvtool::runDemo1C(args);
    QTextStream(stderr) << "usage: zvtool indicator|db|demo-ini|replay|export-1c|sync-cargo|export-xlsx|demo-1c ...\n";
    return 2;
}

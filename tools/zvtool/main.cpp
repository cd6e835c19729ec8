// zvtool: command-line companion of the workstation.
//   zvtool indicator ...   indicator simulator
//   zvtool db ...          database preparation and import
//   zvtool demo-ini ...    settings file of the demo setup
//   zvtool replay ...      processing of a captured dynamic measurement
//   zvtool export-1c|sync-cargo|export-xlsx|demo-1c ...   exchange with accounting
//   zvtool report ...      journal report as PDF
//   zvtool waybill ...     waybill of a cargo document as PDF
//   zvtool record ...      one weighing recorded as the weighing page records it
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>
#include <memory>

#include "commands.h"

int main(int argc, char **argv)
{
    // Drawing a report needs fonts, hence the GUI application object; it
    // runs without a display (offscreen) unless told otherwise.
    const bool drawing = argc > 1 && (std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "waybill") == 0);
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(drawing ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QStringList args = app->arguments().mid(1);
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    if (cmd == QLatin1String("--version")) {
        QTextStream(stdout) << "zvtool " << ZV_VERSION << "\n";
        return 0;
    }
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
    if (cmd == QLatin1String("report"))
        return zvtool::runReport(args);
    if (cmd == QLatin1String("waybill"))
        return zvtool::runWaybill(args);
    if (cmd == QLatin1String("record"))
        return zvtool::runRecord(args);
    QTextStream(stderr)
        << "usage: zvtool indicator|db|demo-ini|replay|export-1c|sync-cargo|export-xlsx|demo-1c|report|waybill|record "
           "...\n";
    return 2;
}

// Exchange with the accounting system from the command line, on the same
// core as the workstation's windows:
//   zvtool export-1c --event ID [--db DIR] [--dir PATH]
//   zvtool sync-cargo FILE [--db DIR] [--dry-run]
//   zvtool export-xlsx --from DATE --to DATE --out FILE [--db DIR]
//   zvtool demo-1c INI_PATH DIR   (the demo's exchange folder and item file)
#include "cli.h"
#include "commands.h"

#include <limits>

#include "base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "base/cp1251.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "exchange/core/accountingexport.h"
#include "exchange/core/cargosync.h"
#include "exchange/core/exchangeerror.h"
#include "exchange/core/journalworkbook.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

using namespace zvtool;

namespace {

using namespace zv::exchange;

// Runs a command body; the exchange's and the store's failures end it with
// their message and exit code 1.
template<typename Body>
int guarded(Body body)
{
    // Both exchange and store failures become a WorkError with the same message. Other exceptions
    // pass through unchanged.
    try {
        return body();
    } catch (const ExchangeError &e) {
        throw WorkError{e.message()};
    } catch (const zv::store::DbError &e) {
        throw WorkError{e.message()};
    }
}

} // namespace

int zvtool::runExport1C(const QStringList &args)
{
    const Options p(args, {QStringLiteral("event"), QStringLiteral("db"), QStringLiteral("dir")});
    p.expectNoPositional();
    // Calling required first makes a missing --event a usage error. Because of that, the
    // dereference of integer() below always has a value, which must lie in 1 through INT_MAX.
    p.required(QStringLiteral("event"));
    const int event = *p.integer(QStringLiteral("event"), 1, std::numeric_limits<int>::max());
    useDatabaseOption(p);
    // --dir wins. Otherwise the exchange folder is Path1C from the program's settings.
    const QString folder =
        p.isSet(QStringLiteral("dir")) ? p.required(QStringLiteral("dir")) : programSettings().Path1C;
    return guarded([&] {
        const ExportedFile file = exportWeighing(event, folder);
        QTextStream(stdout) << exportedMessage(file, folder) << "\n";
        return 0;
    });
}

int zvtool::runSyncCargo(const QStringList &args)
{
    const Options p(args, {QStringLiteral("db")}, {QStringLiteral("dry-run")});
    p.expectPositional({QStringLiteral("ФАЙЛ")});
    useDatabaseOption(p);
    // With --dry-run the item file is still read and compared. fillMemCargo is skipped, and
    // synchronise is called with false.
    const bool apply = !p.isSet(QStringLiteral("dry-run"));
    return guarded([&] {
        QTextStream out(stdout);
        const NomenclatureFile file = readNomenclatureFile(p.positionalArguments().first());
        out << "Прочитано строк: " << file.lines << " (" << file.encoding << "), позиций: " << file.items.size()
            << "\n";
        if (file.controlsReplaced > 0)
            out << "управляющих символов в кодах и наименованиях заменено пробелами: " << file.controlsReplaced << "\n";
        for (const SkippedLine &s : file.skipped)
            out << "пропущена строка " << s.lineNo << ": " << problemText(s.problem) << "\n";
        SyncResult r;
        if (apply) {
            fillMemCargo(file.items);
            r = synchronise(file.items, true);
        } else {
            r = synchronise(file.items, false);
        }
        // Any change that is not a rename is printed as an addition.
        for (const CargoChange &c : r.changes) {
            if (c.kind == CargoChange::Rename)
                out << "переименован " << c.id << " [" << c.code << "] \"" << c.oldName << "\" -> \"" << c.name
                    << "\"\n";
            else
                out << "добавлен     " << c.id << " [" << c.code << "] \"" << c.name << "\"\n";
        }
        // The skipped total adds the lines the reader rejected to the items synchronise skipped.
        // In a dry run the line starts with "Было бы: ".
        out << (apply ? "" : "Было бы: ") << "переименовано " << r.renamed << ", добавлено " << r.added
            << ", без изменений " << r.unchanged << ", пропущено " << file.skipped.size() + r.skipped << "\n";
        return 0;
    });
}

int zvtool::runExportXlsx(const QStringList &args)
{
    const Options p(args, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("out"), QStringLiteral("db")});
    p.expectNoPositional();
    p.required(QStringLiteral("from"));
    p.required(QStringLiteral("to"));
    // Both dates are required before they are parsed, so the dereferences have values. A start
    // after the end is refused as an empty period.
    const QDate from = *p.date(QStringLiteral("from")), to = *p.date(QStringLiteral("to"));
    if (from > to)
        throw UsageError{
            QStringLiteral("--from %1 позже --to %2: период пуст")
                .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")))};
    const QString outPath = p.required(QStringLiteral("out"));
    useDatabaseOption(p);
    return guarded([&] {
        ProgressLine progress(QStringLiteral("export-xlsx"));
        const WorkbookResult r =
            exportJournalWorkbook(outPath, from, to, programSettings().DecimalPoint, [&](qint64 done, qint64 total) {
                progress.show(QStringLiteral("%1 из %2 взвешиваний").arg(done).arg(total));
                return true;
            });
        progress.finish();
        QTextStream(stdout) << "Записано взвешиваний: " << r.written << " в " << QDir::toNativeSeparators(outPath)
                            << " (без веса нетто не вошло: " << r.skipped << ")\n";
        // Weighings left out for lack of a net weight get the workbook summary on stderr. The exit
        // code stays 0.
        if (r.skipped > 0)
            QTextStream(stderr) << workbookSummary(r) << "\n";
        return 0;
    });
}

int zvtool::runDemo1C(const QStringList &args)
{
    const Options p(args, {});
    p.expectPositional({QStringLiteral("ФАЙЛ_INI"), QStringLiteral("ПАПКА")});
    const QString iniPath = p.positionalArguments().at(0);
    const QString dir = QDir(p.positionalArguments().at(1)).absolutePath();
    // The folder is created first, then written as Path1C in [Set 1C] of the INI file. The sample
    // item file is written only after the INI is saved.
    if (!QDir().mkpath(dir))
        throw WorkError{QStringLiteral("папка \"%1\" не создаётся").arg(dir)};
    zv::IniFile ini(iniPath);
    QString error;
    if (!ini.load(&error))
        throw WorkError{iniPath + QStringLiteral(": ") + error};
    ini.writeString(QStringLiteral("Set 1C"), QStringLiteral("Path1C"), dir);
    if (!ini.save(&error))
        throw WorkError{iniPath + QStringLiteral(": ") + error};
    // One renamed item, two new ones, one unchanged; written as the accounting
    // system writes it.
    const QString sample = QStringLiteral("\"00-00000101\",\"Щебень гранитный фракции 5-20\"\r\n"
                                          "\"00-00000102\",\"Песок строительный\"\r\n"
                                          "\"00-00000501\",\"Керамзит, фракция 10-20\"\r\n"
                                          "\"00-00000502\",\"Цемент М500\"\r\n");
    // The sample is encoded in CP1251 with CRLF line ends. AtomicFile writes it to Перенос.txt
    // only on commit, and any failing step ends the command with the file's error.
    zv::AtomicFile file(QDir(dir).filePath(QStringLiteral("Перенос.txt")));
    if (!file.open() || !file.write(zv::toCp1251(sample)) || !file.commit())
        throw WorkError{file.finalPath() + QStringLiteral(": ") + file.errorString()};
    return 0;
}

// Exchange with the accounting system from the command line, on the same
// core as the workstation's windows:
//   zvtool export-1c --event ID [--db DIR] [--dir PATH]
//   zvtool sync-cargo FILE [--db DIR] [--dry-run]
//   zvtool export-xlsx --from DATE --to DATE --out FILE [--db DIR]
//   zvtool demo-1c INI_PATH DIR   (the demo's exchange folder and item file)
#include "commands.h"

#include "base/atomicfile.h"

#include <QCommandLineParser>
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

namespace {

using namespace zv::exchange;

// The applied settings of belvor.ini beside the program (defaults without it).
zv::SettingsValues programSettings()
{
    zv::SettingsValues applied = zv::defaultSettings();
    zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
    if (!QFileInfo::exists(ini.path()) || !ini.load())
        return applied;
    zv::SettingsPageState page;
    try {
        zv::readSettings(ini, applied, page);
    } catch (const zv::SettingsError &) {
        // The keys read before the bad value stay; the rest keep their defaults.
    }
    return applied;
}

QDate parseDate(const QString &text)
{
    QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(text, Qt::ISODate);
    return d;
}

// Runs a command body; the exchange's and the store's failures end it with
// their message and exit code 1.
template<typename Body>
int guarded(const char *command, Body body)
{
    try {
        return body();
    } catch (const ExchangeError &e) {
        QTextStream(stderr) << "zvtool " << command << ": " << e.message() << "\n";
    } catch (const zv::store::DbError &e) {
        QTextStream(stderr) << "zvtool " << command << ": " << e.message() << "\n";
    }
    return 1;
}

void useDatabase(const QCommandLineParser &p)
{
    if (p.isSet(QStringLiteral("db")))
        zv::store::Database::setDirectory(p.value(QStringLiteral("db")));
}

const QCommandLineOption DbOption(QStringLiteral("db"), QStringLiteral("database directory (default: the alias zv)"),
                                  QStringLiteral("DIR"));

bool parse(QCommandLineParser &p, const QString &command, const QStringList &args)
{
    p.addHelpOption();
    QStringList argv = args;
    argv.prepend(QStringLiteral("zvtool ") + command);
    if (!p.parse(argv)) {
        QTextStream(stderr) << p.errorText() << "\n" << p.helpText();
        return false;
    }
    if (p.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << p.helpText();
        return false;
    }
    return true;
}

} // namespace

int zvtool::runExport1C(const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Writes the accounting export file of one weighing."));
    p.addOption({QStringLiteral("event"), QStringLiteral("journal event (ID_RECORD)"), QStringLiteral("ID")});
    p.addOption(DbOption);
    p.addOption({QStringLiteral("dir"), QStringLiteral("exchange folder (default: Path1C of belvor.ini)"),
                 QStringLiteral("PATH")});
    if (!parse(p, QStringLiteral("export-1c"), args))
        return p.isSet(QStringLiteral("help")) ? 0 : 2;
    bool ok = false;
    const int event = p.value(QStringLiteral("event")).toInt(&ok);
    if (!ok || !p.positionalArguments().isEmpty()) {
        QTextStream(stderr) << p.helpText();
        return 2;
    }
    useDatabase(p);
    const QString folder = p.isSet(QStringLiteral("dir")) ? p.value(QStringLiteral("dir")) : programSettings().Path1C;
    return guarded("export-1c", [&] {
        const ExportedFile file = exportWeighing(event, folder);
        QTextStream(stdout) << exportedMessage(file, folder) << "\n";
        return 0;
    });
}

int zvtool::runSyncCargo(const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Brings the cargo reference into line with the accounting system's "
                                               "item file (\"code\",\"name\" per line)."));
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("item file of the accounting system"));
    p.addOption(DbOption);
    p.addOption({QStringLiteral("dry-run"), QStringLiteral("only print what would change")});
    if (!parse(p, QStringLiteral("sync-cargo"), args))
        return p.isSet(QStringLiteral("help")) ? 0 : 2;
    if (p.positionalArguments().size() != 1) {
        QTextStream(stderr) << p.helpText();
        return 2;
    }
    useDatabase(p);
    const bool apply = !p.isSet(QStringLiteral("dry-run"));
    return guarded("sync-cargo", [&] {
        QTextStream out(stdout);
        const NomenclatureFile file = readNomenclatureFile(p.positionalArguments().first());
        out << "Read " << file.lines << " lines (" << file.encoding << "): " << file.items.size() << " items\n";
        if (file.controlsReplaced > 0)
            out << "replaced " << file.controlsReplaced << " control characters in codes and names with blanks\n";
        for (const SkippedLine &s : file.skipped)
            out << "skipped line " << s.lineNo << ": " << problemText(s.problem) << "\n";
        SyncResult r;
        if (apply) {
            fillMemCargo(file.items);
            r = synchronise(file.items, true);
        } else {
            r = synchronise(file.items, false);
        }
        for (const CargoChange &c : r.changes) {
            if (c.kind == CargoChange::Rename)
                out << "rename " << c.id << " [" << c.code << "] \"" << c.oldName << "\" -> \"" << c.name << "\"\n";
            else
                out << "add    " << c.id << " [" << c.code << "] \"" << c.name << "\"\n";
        }
        out << (apply ? "" : "Would be: ") << "renamed " << r.renamed << ", added " << r.added << ", unchanged "
            << r.unchanged << ", skipped " << file.skipped.size() + r.skipped << "\n";
        return 0;
    });
}

int zvtool::runExportXlsx(const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Writes the weighings of a period with a net weight into a workbook."));
    p.addOption(
        {QStringLiteral("from"), QStringLiteral("first day, dd.mm.yyyy or yyyy-mm-dd"), QStringLiteral("DATE")});
    p.addOption({QStringLiteral("to"), QStringLiteral("last day, dd.mm.yyyy or yyyy-mm-dd"), QStringLiteral("DATE")});
    p.addOption({QStringLiteral("out"), QStringLiteral("workbook to write (.xlsx)"), QStringLiteral("FILE")});
    p.addOption(DbOption);
    if (!parse(p, QStringLiteral("export-xlsx"), args))
        return p.isSet(QStringLiteral("help")) ? 0 : 2;
    const QDate from = parseDate(p.value(QStringLiteral("from"))), to = parseDate(p.value(QStringLiteral("to")));
    const QString outPath = p.value(QStringLiteral("out"));
    if (!from.isValid() || !to.isValid() || outPath.isEmpty() || !p.positionalArguments().isEmpty()) {
        QTextStream(stderr) << p.helpText();
        return 2;
    }
    useDatabase(p);
    return guarded("export-xlsx", [&] {
        const WorkbookResult r = exportJournalWorkbook(outPath, from, to, programSettings().DecimalPoint);
        QTextStream(stdout) << "Wrote " << r.written << " weighings to " << QDir::toNativeSeparators(outPath) << " ("
                            << r.skipped << " without a net weight left out)\n";
        return 0;
    });
}

int zvtool::runDemo1C(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: zvtool demo-1c INI_PATH DIR\n"
               "  makes DIR the exchange folder (Path1C of section \"Set 1C\") in INI_PATH and writes\n"
               "  a sample item file DIR/Перенос.txt in Windows-1251\n";
        return 2;
    }
    const QString dir = QDir(args[1]).absolutePath();
    if (!QDir().mkpath(dir)) {
        err << "zvtool demo-1c: cannot create " << dir << "\n";
        return 1;
    }
    zv::IniFile ini(args[0]);
    QString error;
    if (!ini.load(&error)) {
        err << "zvtool demo-1c: " << args[0] << ": " << error << "\n";
        return 1;
    }
    ini.writeString(QStringLiteral("Set 1C"), QStringLiteral("Path1C"), dir);
    if (!ini.save(&error)) {
        err << "zvtool demo-1c: " << args[0] << ": " << error << "\n";
        return 1;
    }
    // One renamed item, two new ones, one unchanged; written as the accounting
    // system writes it.
    const QString sample = QStringLiteral("\"00-00000101\",\"Щебень гранитный фракции 5-20\"\r\n"
                                          "\"00-00000102\",\"Песок строительный\"\r\n"
                                          "\"00-00000501\",\"Керамзит, фракция 10-20\"\r\n"
                                          "\"00-00000502\",\"Цемент М500\"\r\n");
    zv::AtomicFile file(QDir(dir).filePath(QStringLiteral("Перенос.txt")));
    if (!file.open() || !file.write(zv::toCp1251(sample)) || !file.commit()) {
        err << "zvtool demo-1c: " << file.finalPath() << ": " << file.errorString() << "\n";
        return 1;
    }
    return 0;
}

// zvtool db init DIR             create DIR/zv.db with every table and the built-in rows
// zvtool db demo DIR             add the demo reference data and users to DIR/zv.db
// zvtool db import DBF_DIR DIR   import an installation's dBase tables into a new DIR/zv.db
// zvtool db backup|backups|verify|restore ...   backups of the database (see backupUsage)
#include "commands.h"

#include "store/core/backup.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dbfimport.h"
#include "store/core/dberror.h"

#include "app/core/clock.h"
#include "app/core/inifile.h"
#include "app/core/paths.h"
#include "app/core/settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: zvtool db init DIR\n"
                           "       zvtool db demo DIR\n"
                           "       zvtool db import DBF_DIR DIR\n"
                           "       zvtool db backup [--db DIR] [--to DIR] [--keep N]\n"
                           "       zvtool db backups [--to DIR]\n"
                           "       zvtool db verify FILE\n"
                           "       zvtool db restore FILE [--db DIR]\n";
    return 2;
}

// --- backups -----------------------------------------------------------------
//   backup   a consistent copy of DIR/zv.db (default: the workstation's
//            database) into the backup folder, then the oldest backups beyond
//            N are deleted (default: [Set Backup] of belvor.ini, else 14)
//   backups  the backups of the folder with their date, size, events and
//            the date of the newest event
//   verify   the engine's integrity check and the tables of the catalogue
//   restore  puts a backup in place of DIR/zv.db; refused while the
//            workstation runs; the replaced database is kept beside it

struct BackupArgs {
    QStringList positional;
    QString db, to;
    std::optional<int> keep;
};

// Options after the command word; nullopt on a malformed line.
std::optional<BackupArgs> parseBackupArgs(const QStringList &args, const QStringList &allowed)
{
    BackupArgs a;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            a.positional << arg;
            continue;
        }
        if (!allowed.contains(arg) || i + 1 >= args.size())
            return std::nullopt;
        const QString value = args[++i];
        if (arg == QLatin1String("--db"))
            a.db = value;
        else if (arg == QLatin1String("--to"))
            a.to = value;
        else {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1)
                return std::nullopt;
            a.keep = n;
        }
    }
    return a;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// Returns the exit code, or nullopt when `sub` is not a backup command.
std::optional<int> runBackupCommand(const QString &sub, const QStringList &args)
{
    using zv::store::Backup;
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString dateFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

    if (sub == QLatin1String("backup")) {
        const auto a =
            parseBackupArgs(args, {QStringLiteral("--db"), QStringLiteral("--to"), QStringLiteral("--keep")});
        if (!a || !a->positional.isEmpty())
            return usage();
        if (!a->db.isEmpty())
            zv::store::Database::setDirectory(QDir(a->db).absolutePath());
        const QString folder = a->to.isEmpty() ? zv::store::configuredBackupFolder() : QDir(a->to).absolutePath();
        // Without a valid number no old backup is deleted, as at the workstation.
        std::optional<int> keep = a->keep;
        if (!keep) {
            zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
            ini.load();
            const zv::BackupSettings s = zv::readBackupSettings(ini);
            if (s.keepValid)
                keep = s.keep;
            else
                err << "zvtool db backup: Keep=" << s.keepText << " in [Set Backup] of " << ini.path()
                    << " is not a whole number above 0: no old backup is deleted (give --keep N)\n";
        }
        const auto made = Backup::create(zv::store::Database::filePath(), folder, zv::Clock::now());
        out << "Backup " << QDir::toNativeSeparators(made.path) << " (" << sizeText(made.size) << ")\n";
        for (const QString &removed : keep ? Backup::rotate(folder, *keep, made.path) : QStringList())
            out << "Removed old backup " << QDir::toNativeSeparators(removed) << "\n";
        return 0;
    }

    if (sub == QLatin1String("backups")) {
        const auto a = parseBackupArgs(args, {QStringLiteral("--to")});
        if (!a || !a->positional.isEmpty())
            return usage();
        const QString folder = a->to.isEmpty() ? zv::store::configuredBackupFolder() : QDir(a->to).absolutePath();
        const auto files = Backup::list(folder);
        out << "Backups in " << QDir::toNativeSeparators(folder) << ": " << files.size() << "\n";
        if (files.isEmpty())
            return 0;
        out << QStringLiteral("File").leftJustified(27) << QStringLiteral("Taken").leftJustified(21)
            << QStringLiteral("Size").rightJustified(10) << QStringLiteral("Events").rightJustified(10)
            << "  Newest event\n";
        for (const auto &f : files) {
            const auto c = Backup::contents(f.path);
            out << QFileInfo(f.path).fileName().leftJustified(27) << f.taken.toString(dateFormat).leftJustified(21)
                << sizeText(f.size).rightJustified(10);
            if (!c.readable)
                out << "  unreadable: " << c.problem << "\n";
            else
                out << QString::number(c.events).rightJustified(10) << "  "
                    << (c.newestEventDate.isValid()
                            ? c.newestEventDate.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
                                  + c.newestEventTime
                            : QStringLiteral("-"))
                    << "\n";
        }
        return 0;
    }

    if (sub == QLatin1String("verify")) {
        const auto a = parseBackupArgs(args, {});
        if (!a || a->positional.size() != 1)
            return usage();
        const QString file = a->positional.first();
        const auto check = Backup::verify(file);
        if (!check.ok()) {
            err << QDir::toNativeSeparators(file) << ": FAILED\n";
            for (const QString &p : check.problems)
                err << "  " << p << "\n";
            return 1;
        }
        const auto c = Backup::contents(file);
        out << QDir::toNativeSeparators(file) << ": OK (integrity check, " << zv::store::catalogue().size()
            << " tables of the catalogue); " << c.events << " events";
        if (c.newestEventDate.isValid())
            out << ", newest " << c.newestEventDate.toString(QStringLiteral("dd.MM.yyyy")) << ' ' << c.newestEventTime;
        out << "\n";
        return 0;
    }

    if (sub == QLatin1String("restore")) {
        const auto a = parseBackupArgs(args, {QStringLiteral("--db")});
        if (!a || a->positional.size() != 1)
            return usage();
        const QString dir = a->db.isEmpty() ? zv::store::Database::directory() : QDir(a->db).absolutePath();
        const auto r = Backup::restore(a->positional.first(), dir, QDir::tempPath(), zv::Clock::now());
        out << "Restored " << QDir::toNativeSeparators(a->positional.first()) << " as "
            << QDir::toNativeSeparators(r.database) << "\n";
        if (!r.keptAs.isEmpty())
            out << "The replaced database is kept as " << QDir::toNativeSeparators(r.keptAs) << "\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace

int zvtool::runDb(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.isEmpty())
        return usage();
    const QString sub = args.first();
    try {
        if (const auto code = runBackupCommand(sub, args))
            return *code;
        if (sub == QLatin1String("init") && args.size() == 2) {
            const QString service = zv::store::createDatabase(args[1]);
            out << "Created " << QDir::toNativeSeparators(QDir(args[1]).absoluteFilePath(QStringLiteral("zv.db")))
                << "\n"
                << "Administrator: login \"" << zv::store::InitialAdminLogin << "\", password \""
                << zv::store::InitialAdminPassword << "\" (must be changed at the first login)\n"
                << "Journal password: \"" << zv::store::InitialJournalPassword << "\"; service journal password: \""
                << service << "\" (keep it)\n";
            return 0;
        }
        if (sub == QLatin1String("demo") && args.size() == 2) {
            zv::store::addDemoData(args[1]);
            out << "Demo data added to " << QDir::toNativeSeparators(QDir(args[1]).absoluteFilePath(QStringLiteral("zv.db")))
                << "\n";
            for (const auto &u : zv::store::demoUsers())
                out << "User \"" << u.login << "\", password \"" << u.password << "\", group " << u.group << "\n";
            return 0;
        }
        if (sub == QLatin1String("import") && args.size() == 3) {
            const auto result = zv::store::importDbfDirectory(args[1], args[2]);
            int total = 0;
            for (const auto &c : result.counts) {
                out << c.first.leftJustified(12) << c.second << "\n";
                total += c.second;
            }
            out << "Imported " << total << " rows into "
                << QDir::toNativeSeparators(QDir(args[2]).absoluteFilePath(QStringLiteral("zv.db"))) << "\n";
            return 0;
        }
    } catch (const zv::store::DbError &e) {
        err << "zvtool db " << sub << ": " << e.message() << "\n";
        return 1;
    }
    return usage();
}

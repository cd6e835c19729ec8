// zvtool db init DIR|URI         create DIR/zv.db (or the tables on the server) with the built-in rows
// zvtool db demo DIR|URI         add the demo reference data and users
// zvtool db import DBF_DIR DIR   import an installation's dBase tables into a new DIR/zv.db
// zvtool db import --check DBF_DIR   read them all and report what an import would find, writing nothing
// zvtool db backup|backups|verify|restore ...   backups of the database (see backupUsage)
#include "commands.h"

#include "store/core/backup.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/dbfimport.h"
#include "store/core/location.h"

#include "base/clock.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "base/settingsfile.h"
#include "base/singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include "store/core/journalchain.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// The database a DIR or server URI argument names, for the reports.
QString databaseName(const QString &location)
{
    if (zv::store::isServerLocation(location))
        return zv::store::parseServerLocation(location).display();
    return QDir::toNativeSeparators(QDir(location).absoluteFilePath(QStringLiteral("zv.db")));
}

int usage()
{
    QTextStream(stderr) << "usage: zvtool db init DIR|postgresql://...\n"
                           "       zvtool db demo DIR|postgresql://...\n"
                           "       zvtool db import DBF_DIR DIR\n"
                           "       zvtool db import --check DBF_DIR\n"
                           "       zvtool db backup [--db DIR] [--to DIR] [--keep N]\n"
                           "       zvtool db backups [--to DIR]\n"
                           "       zvtool db verify FILE\n"
                           "       zvtool db restore FILE [--db DIR]\n"
                           "       zvtool db audit [--db DIR | FILE]\n";
    return 2;
}

// Progress of an import: on a terminal one line per table, rewritten in
// place; otherwise (a log file, a pipe) a line every few seconds.
class ImportProgressPrinter {
public:
    ImportProgressPrinter(QTextStream &out, bool check)
        : m_out(out), m_tty(::isatty(::fileno(stdout)) != 0), m_check(check)
    {
    }

    void progress(const zv::store::ImportProgress &p)
    {
        using zv::store::ImportProgress;
        if (p.stage != ImportProgress::Rows) {
            endLine();
            m_out << (p.stage == ImportProgress::Indexes ? "Building indexes...\n" : "Checking the database...\n");
            m_out.flush();
            return;
        }
        if (p.done == 0) {
            m_table.start();
            m_lastPrint.start();
            if (m_tty)
                print(p);
            return;
        }
        const bool last = p.done == p.total;
        if (m_tty) {
            if (last || m_lastPrint.elapsed() >= 200)
                print(p);
            if (last)
                endLine();
        } else if (m_lastPrint.elapsed() >= 5000) {
            print(p);
            m_out << "\n";
            m_out.flush();
        }
    }

    void finding(const zv::store::ImportFinding &f)
    {
        endLine();
        m_out << (f.fatal   ? "Damaged identifier: "
                  : m_check ? "Cannot convert: "
                            : "Imported empty: ")
              << f.text() << "\n";
        m_out.flush();
    }

    // Ends a progress line left open on the terminal.
    void endLine()
    {
        if (m_open)
            m_out << "\n";
        m_open = false;
        m_out.flush();
    }

private:
    void print(const zv::store::ImportProgress &p)
    {
        const double seconds = double(std::max<qint64>(1, m_table.elapsed())) / 1000.0;
        const int percent = p.total ? int(qint64(p.done) * 100 / p.total) : 100;
        if (m_tty)
            m_out << "\r\033[K";
        m_out << QStringLiteral("%1 %2 / %3 %4%  %5 rows/s")
                     .arg(p.table, -11)
                     .arg(p.done, 9)
                     .arg(p.total)
                     .arg(percent, 4)
                     .arg(qint64(p.done / seconds));
        m_out.flush();
        m_open = m_tty;
        m_lastPrint.restart();
    }

    QTextStream &m_out;
    bool m_tty;
    bool m_check;
    bool m_open = false;
    QElapsedTimer m_table;
    QElapsedTimer m_lastPrint;
};

// zvtool db import DBF_DIR DIR | zvtool db import --check DBF_DIR
int runImport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() != 2)
        return usage();
    const bool check = args.first() == QLatin1String("--check");
    ImportProgressPrinter printer(out, check);
    zv::store::ImportOptions options;
    options.progress = [&](const zv::store::ImportProgress &p) { printer.progress(p); };
    options.finding = [&](const zv::store::ImportFinding &f) { printer.finding(f); };
    try {
        const auto result = check ? zv::store::checkDbfDirectory(args[1], options)
                                  : zv::store::importDbfDirectory(args[0], args[1], options);
        for (const QString &note : result.notes)
            out << note << "\n";
        out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                   .arg(QStringLiteral("Table"), -11)
                   .arg(QStringLiteral("Rows"), 9)
                   .arg(QStringLiteral("Deleted"), 8)
                   .arg(QStringLiteral("Memos"), 8)
                   .arg(QStringLiteral("Empty"), 7)
                   .arg(QStringLiteral("Code page"));
        quint64 total = 0, deleted = 0, memos = 0;
        QStringList faults;
        for (const auto &t : result.tables) {
            if (!t.fault.isEmpty()) {
                out << t.table.leftJustified(11) << " not readable: " << t.fault << "\n";
                faults << t.fault;
                continue;
            }
            out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                       .arg(t.table, -11)
                       .arg(t.rows, 9)
                       .arg(t.deleted, 8)
                       .arg(t.memos, 8)
                       .arg(t.findings, 7)
                       .arg(t.codePage);
            total += t.rows;
            deleted += t.deleted;
            memos += t.memos;
        }
        const QString seconds = QString::number(double(result.elapsedMs) / 1000.0, 'f', 1);
        if (check) {
            out << "Checked " << total << " rows (" << deleted << " deleted records skipped, " << memos
                << " memo values read) in " << seconds << " s; " << result.findingCount
                << " values could not be converted" << (result.findingCount ? " (listed above)\n" : "\n");
            if (result.refused) {
                out << "An import would be refused: "
                    << (faults.isEmpty() ? QStringLiteral("a record has a damaged identifier (listed above)")
                                         : faults.first())
                    << "\nNothing was written.\n";
                return 1;
            }
            out << "Nothing was written."
                << (result.findingCount ? " An import takes those values as empty values.\n" : "\n");
            return 0;
        }
        out << "Imported " << total << " rows (" << deleted << " deleted records skipped, " << memos
            << " memo values read) into "
            << QDir::toNativeSeparators(QDir(args[1]).absoluteFilePath(QStringLiteral("zv.db"))) << " in " << seconds
            << " s\n";
        if (result.findingCount)
            out << result.findingCount << " values could not be converted and were imported empty (listed above)\n";
        return 0;
    } catch (const zv::store::DbError &e) {
        printer.endLine();
        err << "zvtool db import: " << e.message() << "\n";
        return 1;
    }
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
        // The source is checked as the workstation checks it before anything
        // else: an empty, foreign or damaged file gives no backup, and no old
        // backup is rotated away for it.
        try {
            zv::store::Database::checkFile(zv::store::Database::filePath());
        } catch (const zv::store::DbError &e) {
            throw zv::store::BackupError(
                QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": %2 Старые резервные копии "
                               "не тронуты.")
                    .arg(QDir::toNativeSeparators(folder), e.message()));
        }
        const auto made = Backup::create(zv::store::Database::filePath(), folder, zv::Clock::now());
        out << "Backup " << QDir::toNativeSeparators(made.path) << " (" << sizeText(made.size) << ")\n";
        // The journal as the backup holds it, as after the workstation's backups.
        try {
            out << zv::store::auditJournalFile(made.path).summary() << "\n";
        } catch (const zv::store::DbError &e) {
            err << "zvtool db backup: the journal of the backup was not audited: " << e.message() << "\n";
        }
        for (const QString &removed : keep ? Backup::rotate(folder, *keep, made.path) : QStringList())
            out << "Removed old backup " << QDir::toNativeSeparators(removed) << "\n";
        return 0;
    }

    if (sub == QLatin1String("backups")) {
        const auto a = parseBackupArgs(args, {QStringLiteral("--to")});
        if (!a || !a->positional.isEmpty())
            return usage();
        const QString folder = a->to.isEmpty() ? zv::store::configuredBackupFolder() : QDir(a->to).absolutePath();
        const QFileInfo where(folder);
        if (where.exists() && !where.isDir()) {
            err << "zvtool db backups: " << QDir::toNativeSeparators(folder) << " is not a folder\n";
            return 1;
        }
        const auto files = Backup::list(folder);
        out << "Backups in " << QDir::toNativeSeparators(folder) << ": " << files.size()
            << (where.exists() ? "\n" : " (the folder does not exist)\n");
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
                    << (c.newestEventDate.isValid() ? c.newestEventDate.toString(QStringLiteral("dd.MM.yyyy"))
                                                          + QLatin1Char(' ') + c.newestEventTime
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

    if (sub == QLatin1String("audit")) {
        // The live journal (its chain begins at the first opening by the
        // program), or a copy such as a backup, read only.
        const auto a = parseBackupArgs(args, {QStringLiteral("--db")});
        if (!a || a->positional.size() > 1 || (!a->db.isEmpty() && !a->positional.isEmpty()))
            return usage();
        zv::store::AuditReport r;
        if (!a->positional.isEmpty()) {
            r = zv::store::auditJournalFile(QDir(a->positional.first()).absolutePath());
        } else {
            if (!a->db.isEmpty())
                zv::store::Database::setDirectory(QDir(a->db).absolutePath());
            zv::store::Database::connection();
            r = zv::store::auditJournal(zv::store::Database::connection().connectionName());
        }
        for (const zv::store::AuditFinding &f : r.findings)
            out << f.text() << "\n";
        out << r.summary() << "\n";
        if (r.hasChain && !r.begun.isEmpty())
            out << "Chain kept since " << r.begun << "\n";
        return r.clean() ? 0 : 1;
    }

    if (sub == QLatin1String("restore")) {
        const auto a = parseBackupArgs(args, {QStringLiteral("--db")});
        if (!a || a->positional.size() != 1)
            return usage();
        const QString dir = a->db.isEmpty() ? zv::store::Database::directory() : QDir(a->db).absolutePath();
        const auto r =
            Backup::restore(a->positional.first(), dir, zv::SingleInstanceGuard::machineDirectory(), zv::Clock::now());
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
            out << "Created " << databaseName(args[1]) << "\n"
                << "Administrator: login \"" << zv::store::InitialAdminLogin << "\", password \""
                << zv::store::InitialAdminPassword << "\" (must be changed at the first login)\n"
                << "Journal password: \"" << zv::store::InitialJournalPassword << "\"; service journal password: \""
                << service << "\" (keep it)\n";
            return 0;
        }
        if (sub == QLatin1String("demo") && args.size() == 2) {
            zv::store::addDemoData(args[1]);
            out << "Demo data added to " << databaseName(args[1]) << "\n";
            for (const auto &u : zv::store::demoUsers())
                out << "User \"" << u.login << "\", password \"" << u.password << "\", group " << u.group << "\n";
            return 0;
        }
        if (sub == QLatin1String("import"))
            return runImport(args.mid(1), out, err);
    } catch (const zv::store::DbError &e) {
        err << "zvtool db " << sub << ": " << e.message() << "\n";
        return 1;
    }
    return usage();
}

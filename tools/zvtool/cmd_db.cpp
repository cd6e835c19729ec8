// zvtool db init DIR|URI         create DIR/zv.db (or the tables on the server) with the built-in rows
// zvtool db demo DIR|URI         add the demo reference data and users
// zvtool db import DBF_DIR DIR   import an installation's dBase tables into a new DIR/zv.db
// zvtool db import --check DBF_DIR   read them all and report what an import would find, writing nothing
// zvtool db backup|backups|verify|restore|audit ...   backups of the database and the journal's audit
#include "cli.h"
#include "commands.h"

#include "store/core/backup.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/dbfimport.h"
#include "store/core/location.h"
#include "store/core/serverbackup.h"
#include "store/core/sitecopy.h"

#include "base/clock.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "base/settingsfile.h"
#include "base/singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "store/core/journalchain.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace zvtool;

namespace {

// The database a DIR or server URI argument names, for the reports.
QString databaseName(const QString &location)
{
    // Returns what a report shows for a location: a server URI is parsed and shown in its display
    // form, and a directory becomes the absolute path of its zv.db with native separators. A
    // relative DIR such as "data" is resolved against the current directory.
    if (zv::store::isServerLocation(location))
        return zv::store::parseServerLocation(location).display();
    return QDir::toNativeSeparators(QDir(location).absoluteFilePath(QStringLiteral("zv.db")));
}

// Progress of an import on stderr: on a terminal one line per table,
// rewritten in place; otherwise (a log file, a pipe) a line every few
// seconds. The findings are part of the import's report, on stdout.
class ImportProgressPrinter {
public:
    // Progress always goes to stderr and findings to the caller's stream. Whether stderr is a
    // terminal is checked once here and decides between rewriting one line in place and printing
    // separate lines now and then.
    ImportProgressPrinter(QTextStream &out, bool check)
        : m_out(out), m_err(stderr), m_tty(::isatty(::fileno(stderr)) != 0), m_check(check)
    {
    }

    // Any stage other than Rows first closes an open progress line, then announces index building
    // or the database check. Within a table, done == 0 starts both timers. One measures the
    // table's rows per second, the other limits how often lines are printed.
    void progress(const zv::store::ImportProgress &p)
    {
        using zv::store::ImportProgress;
        if (p.stage != ImportProgress::Rows) {
            endLine();
            m_err << (p.stage == ImportProgress::Indexes ? "Строятся индексы...\n" : "Проверяется база данных...\n");
            m_err.flush();
            return;
        }
        if (p.done == 0) {
            m_table.start();
            m_lastPrint.start();
            if (m_tty)
                print(p);
            return;
        }
        // On a terminal a line is printed at most every 200 ms, and the table's last count is
        // always printed and closed with a newline. Otherwise a separate line is printed every 5
        // seconds at most.
        const bool last = p.done == p.total;
        if (m_tty) {
            if (last || m_lastPrint.elapsed() >= 200)
                print(p);
            if (last)
                endLine();
        } else if (m_lastPrint.elapsed() >= 5000) {
            print(p);
            m_err << "\n";
            m_err.flush();
        }
    }

    // The open progress line is closed first, so on a terminal the finding does not land after the
    // line that is being rewritten. The prefix names the kind: a damaged identifier is fatal, a
    // check reports a value that does not convert, and an import reports a value carried over
    // empty.
    void finding(const zv::store::ImportFinding &f)
    {
        endLine();
        m_out << (f.fatal   ? "Повреждён идентификатор: "
                  : m_check ? "Не преобразуется: "
                            : "Перенесено пустым: ")
              << f.text() << "\n";
        m_out.flush();
    }

    // Ends a progress line left open on the terminal.
    void endLine()
    {
        // Flushes even when no line is open, so output already sent to stderr shows before the
        // next write to stdout.
        if (m_open)
            m_err << "\n";
        m_open = false;
        m_err.flush();
    }

private:
    void print(const zv::store::ImportProgress &p)
    {
        // The elapsed time is clamped to at least 1 ms, so the rate never divides by zero. An
        // empty table shows 100%. For example, 5000 of 20000 rows after 2500 ms gives 25% and 2000
        // rows/s.
        const double seconds = double(std::max<qint64>(1, m_table.elapsed())) / 1000.0;
        const int percent = p.total ? int(qint64(p.done) * 100 / p.total) : 100;
        // On a terminal, the carriage return and the erase-line escape overwrite the previous
        // progress line. The table name is left-justified to 11 characters, matching the report's
        // columns.
        if (m_tty)
            m_err << "\r\033[K";
        m_err << QStringLiteral("%1 %2 / %3 %4%  %5 строк/с")
                     .arg(p.table, -11)
                     .arg(p.done, 9)
                     .arg(p.total)
                     .arg(percent, 4)
                     .arg(qint64(p.done / seconds));
        m_err.flush();
        // A line stays open without a newline only on a terminal. The non-terminal caller adds the
        // newline itself.
        m_open = m_tty;
        m_lastPrint.restart();
    }

    // The caller's stdout stream is held by reference, so it has to outlive the printer.
    QTextStream &m_out;
    QTextStream m_err;
    // Fixed at construction. A terminal gets in-place rewriting and the 200 ms limit; a file or
    // pipe gets the 5-second interval.
    bool m_tty;
    bool m_check;
    // True while a progress line has been printed on the terminal without its newline. endLine
    // clears it.
    bool m_open = false;
    // Restarted when each table begins (done == 0). It is the base for the rows-per-second figure.
    QElapsedTimer m_table;
    // Restarted on every print. It spaces out the prints.
    QElapsedTimer m_lastPrint;
};

// zvtool db import DBF_DIR DIR | zvtool db import --check DBF_DIR
int runImport(const QStringList &args, QTextStream &out)
{
    // --check is a flag. With it only the dBase folder is expected, and without it the target
    // directory as well, so places[1] exists exactly when it is used.
    const Options options(args, {}, {QStringLiteral("check")});
    const bool check = options.isSet(QStringLiteral("check"));
    if (check)
        options.expectPositional({QStringLiteral("КАТАЛОГ_DBF")});
    else
        options.expectPositional({QStringLiteral("КАТАЛОГ_DBF"), QStringLiteral("КАТАЛОГ")});
    const QStringList places = options.positionalArguments();
    // The callbacks capture the printer by reference. This is valid because they are called only
    // during the check or import call below.
    ImportProgressPrinter printer(out, check);
    zv::store::ImportOptions importOptions;
    importOptions.progress = [&](const zv::store::ImportProgress &p) { printer.progress(p); };
    importOptions.finding = [&](const zv::store::ImportFinding &f) { printer.finding(f); };
    try {
        // A check only reads the dBase folder. The import writes a new database into places[1].
        const auto result = check ? zv::store::checkDbfDirectory(places[0], importOptions)
                                  : zv::store::importDbfDirectory(places[0], places[1], importOptions);
        for (const QString &note : result.notes)
            out << note << "\n";
        // The header's widths (11 left-justified, then 9, 8, 8, 7) match the row format below, so
        // the columns line up.
        out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                   .arg(QStringLiteral("Таблица"), -11)
                   .arg(QStringLiteral("Строк"), 9)
                   .arg(QStringLiteral("Удалено"), 8)
                   .arg(QStringLiteral("Мемо"), 8)
                   .arg(QStringLiteral("Пустых"), 7)
                   .arg(QStringLiteral("Кодовая страница"));
        quint64 total = 0, deleted = 0, memos = 0;
        QStringList faults;
        // A table with a fault is listed as unreadable and left out of the totals. Its message is
        // kept so a refusal can give it as the reason.
        for (const auto &t : result.tables) {
            if (!t.fault.isEmpty()) {
                out << t.table.leftJustified(11) << " не читается: " << t.fault << "\n";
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
        // Converts milliseconds to seconds with one decimal, for example 12345 ms gives "12.3".
        const QString seconds = QString::number(double(result.elapsedMs) / 1000.0, 'f', 1);
        if (check) {
            out << "Проверено строк: " << total << " (удалённых записей пропущено: " << deleted
                << ", значений мемо прочитано: " << memos << ") за " << seconds
                << " с; не преобразуются значений: " << result.findingCount
                << (result.findingCount ? " (перечислены выше)\n" : "\n");
            // A refused check exits with code 1. The reason given is the first unreadable table's
            // fault, or, if every table was read, a damaged identifier among the findings printed
            // above.
            if (result.refused) {
                out << "Перенос был бы отклонён: "
                    << (faults.isEmpty() ? QStringLiteral("у записи повреждён идентификатор (см. выше)")
                                         : faults.first())
                    << "\nНичего не записано.\n";
                return 1;
            }
            // A check that would not be refused exits 0 even with findings, and only warns that
            // those values would become empty.
            out << "Ничего не записано."
                << (result.findingCount ? " При переносе эти значения станут пустыми.\n" : "\n");
            return 0;
        }
        out << "Перенесено строк: " << total << " (удалённых записей пропущено: " << deleted
            << ", значений мемо прочитано: " << memos << ") в " << databaseName(places[1]) << " за " << seconds
            << " с\n";
        // Findings do not make a finished import fail; only their count is added to the report.
        if (result.findingCount)
            out << "Не преобразованы и перенесены пустыми значений: " << result.findingCount << " (перечислены выше)\n";
        return 0;
    } catch (const zv::store::DbError &e) {
        // The open progress line is closed so the error message starts on a line of its own. The
        // error is then rethrown as a WorkError with the same message.
        printer.endLine();
        throw WorkError{e.message()};
    }
}

// Below 1 MiB the size is shown in KB, otherwise in MB, with one decimal each. For example, 1536
// bytes gives "1.5 КБ" and 3145728 bytes gives "3.0 МБ".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 КБ").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 МБ").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// A store or backup failure ends the command with its message, exit code 1.
template<typename Body>
int guarded(Body body)
{
    // Only DbError is turned into a WorkError. Any other exception passes through unchanged.
    try {
        return body();
    } catch (const zv::store::DbError &e) {
        throw WorkError{e.message()};
    }
}

} // namespace

int zvtool::runDbInit(const QStringList &args)
{
    const Options options(args, {});
    options.expectPositional({QStringLiteral("КАТАЛОГ")});
    const QString place = options.positionalArguments().first();
    return guarded([&] {
        // createDatabase returns the journal's service password. It is printed together with the
        // initial administrator and journal passwords, and the output asks the user to keep it.
        const QString service = zv::store::createDatabase(place);
        QTextStream(stdout) << "Создана база данных " << databaseName(place) << "\nАдминистратор: имя \""
                            << zv::store::InitialAdminLogin << "\", пароль \"" << zv::store::InitialAdminPassword
                            << "\" (сменить при первом входе)\n"
                            << "Пароль журнала: \"" << zv::store::InitialJournalPassword
                            << "\"; служебный пароль журнала: \"" << service << "\" (сохраните его)\n";
        return 0;
    });
}

int zvtool::runDbDemo(const QStringList &args)
{
    const Options options(args, {});
    options.expectPositional({QStringLiteral("КАТАЛОГ")});
    const QString place = options.positionalArguments().first();
    return guarded([&] {
        // The demo rows are added to the given location first. Only then are the demo users listed
        // with their passwords and groups.
        zv::store::addDemoData(place);
        QTextStream out(stdout);
        out << "Демонстрационные данные добавлены в " << databaseName(place) << "\n";
        for (const auto &u : zv::store::demoUsers())
            out << "Пользователь \"" << u.login << "\", пароль \"" << u.password << "\", группа " << u.group << "\n";
        return 0;
    });
}

int zvtool::runDbCopy(const QStringList &args)
{
    const Options options(args, {QStringLiteral("to"), QStringLiteral("db")});
    options.expectNoPositional();
    // The target must be a server URI. It is parsed here so that a malformed URI fails as a usage
    // error before any copying starts.
    const QString to = options.required(QStringLiteral("to")).trimmed();
    if (!zv::store::isServerLocation(to))
        throw UsageError{QStringLiteral("--to: \"%1\" не является адресом сервера postgresql://...").arg(to)};
    try {
        zv::store::parseServerLocation(to);
    } catch (const zv::store::DbError &e) {
        throw UsageError{QStringLiteral("--to: %1").arg(e.message())};
    }
    QString dir;
    // The source is always a file database: either the --db directory made absolute, or the
    // directory the zv alias points to. An alias pointing at a server is refused, because there
    // would be nothing to copy from.
    if (options.isSet(QStringLiteral("db"))) {
        const QString db = options.required(QStringLiteral("db"));
        if (zv::store::isServerLocation(db))
            throw UsageError{QStringLiteral("--db: копируется база данных из файла; \"%1\" — сервер").arg(db)};
        dir = QDir(db).absolutePath();
    } else {
        dir = zv::store::Database::directory();
        if (zv::store::isServerLocation(dir))
            throw UsageError{
                QStringLiteral("псевдоним zv указывает на сервер %1; укажите каталог базы данных (--db)").arg(dir)};
    }
    return guarded([&] {
        ProgressLine line(QStringLiteral("Копирование"));
        // The callback rewrites one progress line with the current table and its row counts.
        // finish() is called only after the copy returns.
        const auto r = zv::store::copySiteToServer(dir, to, [&](const QString &table, qint64 done, qint64 total) {
            line.show(QStringLiteral("%1: %2 из %3").arg(table).arg(done).arg(total));
        });
        line.finish();
        QTextStream out(stdout);
        out << "База данных " << r.source << " скопирована на сервер " << r.target << "\n";
        for (const auto &t : r.tables)
            out << "  " << t.name << ": " << t.rows << "\n";
        // Lists what the copy did not carry over because the server has no place for it.
        if (!r.leftBehind.isEmpty())
            out << "Не перенесено (на сервере этого нет): " << r.leftBehind.join(QStringLiteral(", ")) << "\n";
        // The copy itself does not switch workstations over. The output only tells which PATH line
        // of aliases.ini does that.
        out << "Рабочие места переводятся на сервер строкой PATH=" << to << " раздела [zv] файла aliases.ini\n";
        return 0;
    });
}

int zvtool::runDbImport(const QStringList &args)
{
    QTextStream out(stdout);
    return runImport(args, out);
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
//   audit    the journal's chain, of the live database or of a copy

namespace {
// --to is made absolute. Without it, the configured backup folder is used.
QString backupFolder(const Options &options)
{
    return options.isSet(QStringLiteral("to")) ? QDir(options.required(QStringLiteral("to"))).absolutePath()
                                               : zv::store::configuredBackupFolder();
}
const QString DateFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// --json: one object on stdout, for monitoring; the exit code as without it.
void printJson(const QJsonObject &object)
{
    // Prints the object indented, as UTF-8 text.
    QTextStream(stdout) << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// An empty string becomes JSON null rather than "".
QJsonValue orNull(const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// The newest event of a database or backup, "гггг-мм-дд чч:мм:сс"; null when the journal is empty.
QJsonValue newestEvent(const zv::store::BackupContents &c)
{
    // An invalid date means an empty journal and gives null. Otherwise the ISO date and the time
    // are joined, and trimming drops the trailing space when the time is empty.
    if (!c.newestEventDate.isValid())
        return QJsonValue();
    return (c.newestEventDate.toString(Qt::ISODate) + QLatin1Char(' ') + c.newestEventTime).trimmed();
}

// Maps each kind to the fixed English name used in the JSON output. A value outside the
// enumeration gives an empty string.
QString kindName(zv::store::AuditFinding::Kind kind)
{
    using Kind = zv::store::AuditFinding::Kind;
    switch (kind) {
    case Kind::BrokenLink:
        return QStringLiteral("broken-link");
    case Kind::Changed:
        return QStringLiteral("changed");
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::Added:
        return QStringLiteral("added");
    case Kind::Checkpoint:
        return QStringLiteral("checkpoint");
    }
    return {};
}
} // namespace

int zvtool::runDbBackup(const QStringList &args)
{
    using zv::store::Backup;
    const Options options(args, {QStringLiteral("db"), QStringLiteral("to"), QStringLiteral("keep")});
    options.expectNoPositional();
    // When --keep is given it must be an integer from 1 to 100000. When it is absent, the settings
    // file is consulted below.
    std::optional<int> keep = options.integer(QStringLiteral("keep"), 1, 100000);
    // The --db choice is applied before the database is checked or copied below.
    useDatabaseOption(options);
    const QString folder = backupFolder(options);
    QTextStream out(stdout), err(stderr);
    // Without a valid number no old backup is deleted, as at the workstation.
    if (!keep) {
        // Reads [Set Backup] of the settings file in the program directory. A Keep value that is
        // not a valid positive integer only gives a warning, and keep stays empty, so nothing is
        // rotated.
        zv::IniFile ini(zv::Paths::inProgramDir(zv::SettingsFileName));
        ini.load();
        const zv::BackupSettings s = zv::readBackupSettings(ini);
        if (s.keepValid)
            keep = s.keep;
        else
            err << "zvtool db backup: Keep=" << s.keepText << " в [Set Backup] файла " << ini.path()
                << " не целое число больше 0: старые копии не удаляются (задайте --keep N)\n";
    }
    try {
        // The source is checked as the workstation checks it before anything
        // else: an empty, foreign or damaged file gives no backup, and no old
        // backup is rotated away for it.
        try {
            // A server: it answers, and holds the journal and the users.
            if (zv::store::Database::isServer())
                zv::store::Database::connection();
            else
                zv::store::Database::checkFile(zv::store::Database::filePath());
        } catch (const zv::store::DbError &e) {
            // The check failure is rewrapped so the message names the backup folder and says the
            // old backups were left alone. This happens before any copy is made or rotated.
            throw zv::store::BackupError(
                QStringLiteral("Резервная копия базы данных не создана в папке \"%1\": %2 Старые резервные копии "
                               "не тронуты.")
                    .arg(QDir::toNativeSeparators(folder), e.message()));
        }
        // Returns the new copy, the audit of its journal if one was made, and otherwise the reason
        // it was not.
        const auto [made, audit, auditError] =
            zv::store::createAudited(zv::store::Database::filePath(), folder, zv::Clock::now());
        out << "Резервная копия " << QDir::toNativeSeparators(made.path) << " (" << sizeText(made.size) << ")\n";
        // Noted on the server: the workstations make no second one that day.
        if (zv::store::Database::isServer()) {
            try {
                // Failing to note the backup on the server only gives a warning. The backup exists
                // and the command still exits 0.
                zv::store::serverbackup::noteMade(zv::store::Database::filePath(), made);
            } catch (const zv::store::DbError &e) {
                err << "zvtool db backup: копия не отмечена на сервере: " << e.message() << "\n";
            }
        }
        // An audit that could not run is reported on stderr, but it does not change the exit code.
        if (audit)
            out << audit->summary() << "\n";
        else if (!auditError.isEmpty())
            err << "zvtool db backup: журнал копии не проверен: " << auditError << "\n";
        // Rotation runs only after a copy was made and only when keep is known. The new copy's
        // path is passed along, and every removed path is printed.
        for (const QString &removed : keep ? Backup::rotate(folder, *keep, made.path) : QStringList())
            out << "Удалена старая копия " << QDir::toNativeSeparators(removed) << "\n";
    } catch (const zv::store::DbError &e) {
        throw WorkError{e.message()};
    }
    return 0;
}

int zvtool::runDbBackups(const QStringList &args)
{
    using zv::store::Backup;
    const Options options(args, {QStringLiteral("to")}, {QStringLiteral("json")});
    options.expectNoPositional();
    const bool json = options.isSet(QStringLiteral("json"));
    const QString folder = backupFolder(options);
    // A missing folder is not an error: it is reported as "(папки нет)" in text and as
    // folder_exists false in JSON. An existing path that is not a folder stops the command.
    const QFileInfo where(folder);
    if (where.exists() && !where.isDir())
        throw WorkError{QStringLiteral("%1 не является папкой").arg(QDir::toNativeSeparators(folder))};
    return guarded([&] {
        QTextStream out(stdout);
        const auto files = Backup::list(folder);
        QJsonArray list;
        if (!json) {
            out << "Резервные копии в " << QDir::toNativeSeparators(folder) << ": " << files.size()
                << (where.exists() ? "\n" : " (папки нет)\n");
            if (!files.isEmpty())
                out << QStringLiteral("Файл").leftJustified(27) << QStringLiteral("Сделана").leftJustified(21)
                    << QStringLiteral("Размер").rightJustified(10) << QStringLiteral("Событий").rightJustified(10)
                    << "  Последнее событие\n";
        }
        // Each backup is opened to count its events. An unreadable one is still listed, with its
        // problem instead of the event count.
        for (const auto &f : files) {
            const auto c = Backup::contents(f.path);
            if (json) {
                QJsonObject b{{QStringLiteral("file"), QFileInfo(f.path).fileName()},
                              {QStringLiteral("path"), QDir::toNativeSeparators(f.path)},
                              {QStringLiteral("taken"), f.taken.toString(Qt::ISODate)},
                              {QStringLiteral("size"), f.size},
                              {QStringLiteral("readable"), c.readable}};
                if (c.readable) {
                    b.insert(QStringLiteral("events"), c.events);
                    b.insert(QStringLiteral("newest_event"), newestEvent(c));
                } else {
                    b.insert(QStringLiteral("problem"), c.problem);
                }
                list.append(b);
                continue;
            }
            out << QFileInfo(f.path).fileName().leftJustified(27) << f.taken.toString(DateFormat).leftJustified(21)
                << sizeText(f.size).rightJustified(10);
            if (!c.readable)
                out << "  не читается: " << c.problem << "\n";
            else
                out << QString::number(c.events).rightJustified(10) << "  "
                    << (c.newestEventDate.isValid() ? c.newestEventDate.toString(QStringLiteral("dd.MM.yyyy"))
                                                          + QLatin1Char(' ') + c.newestEventTime
                                                    : QStringLiteral("-"))
                    << "\n";
        }
        // newest_taken is the time of the last entry in the list, or null when the folder has no
        // backups.
        if (json)
            printJson({{QStringLiteral("folder"), QDir::toNativeSeparators(folder)},
                       {QStringLiteral("folder_exists"), where.exists()},
                       {QStringLiteral("count"), qint64(files.size())},
                       {QStringLiteral("newest_taken"),
                        files.isEmpty() ? QJsonValue() : QJsonValue(files.last().taken.toString(Qt::ISODate))},
                       {QStringLiteral("backups"), list}});
        return 0;
    });
}

int zvtool::runDbVerify(const QStringList &args)
{
    using zv::store::Backup;
    const Options options(args, {}, {QStringLiteral("json")});
    options.expectPositional({QStringLiteral("ФАЙЛ")});
    const bool json = options.isSet(QStringLiteral("json"));
    return guarded([&] {
        const QString file = options.positionalArguments().first();
        // A failed check exits 1. With --json the object goes to stdout; otherwise the problems go
        // to stderr, one per line.
        const auto check = Backup::verify(file);
        QJsonObject result{{QStringLiteral("file"), QDir::toNativeSeparators(file)},
                           {QStringLiteral("ok"), check.ok()},
                           {QStringLiteral("problems"), QJsonArray::fromStringList(check.problems)}};
        if (!check.ok()) {
            if (json) {
                printJson(result);
                return 1;
            }
            QTextStream err(stderr);
            err << QDir::toNativeSeparators(file) << ": ОШИБКА\n";
            for (const QString &p : check.problems)
                err << "  " << p << "\n";
            return 1;
        }
        const auto c = Backup::contents(file);
        if (json) {
            // "tables" is the size of the program's own catalogue, not a count read from the file.
            // The file's contents give only the events and the newest event.
            result.insert(QStringLiteral("tables"), qint64(zv::store::catalogue().size()));
            result.insert(QStringLiteral("events"), c.events);
            result.insert(QStringLiteral("newest_event"), newestEvent(c));
            printJson(result);
            return 0;
        }
        QTextStream out(stdout);
        out << QDir::toNativeSeparators(file)
            << ": OK (проверка целостности, таблиц программы: " << zv::store::catalogue().size()
            << "); событий: " << c.events;
        if (c.newestEventDate.isValid())
            out << ", последнее " << c.newestEventDate.toString(QStringLiteral("dd.MM.yyyy")) << ' '
                << c.newestEventTime;
        out << "\n";
        return 0;
    });
}

int zvtool::runDbAudit(const QStringList &args)
{
    // The live journal (its chain begins at the first opening by the
    // program), or a copy such as a backup, read only.
    const Options options(args, {QStringLiteral("db")}, {QStringLiteral("json")});
    // Takes at most one FILE, and either --db or FILE but not both. Each mistake is a usage error.
    if (options.positionalArguments().size() > 1)
        throw UsageError{QStringLiteral("лишний аргумент \"%1\"").arg(options.positionalArguments().at(1))};
    if (options.isSet(QStringLiteral("db")) && !options.positionalArguments().isEmpty())
        throw UsageError{QStringLiteral("задайте либо --db КАТАЛОГ, либо ФАЙЛ")};
    return guarded([&] {
        zv::store::AuditReport r;
        QString audited;
        // A FILE is audited as a file on disk. Otherwise --db is applied and the open database's
        // journal is audited through its connection.
        if (!options.positionalArguments().isEmpty()) {
            audited = QDir(options.positionalArguments().first()).absolutePath();
            r = zv::store::auditJournalFile(audited);
        } else {
            useDatabaseOption(options);
            // A server is reported by its display name and a file database by its path.
            audited = zv::store::Database::isServer() ? databaseName(zv::store::Database::directory())
                                                      : zv::store::Database::filePath();
            r = zv::store::auditJournal(zv::store::Database::connection().connectionName());
        }
        if (options.isSet(QStringLiteral("json"))) {
            QJsonArray findings;
            // For a checkpoint the finding's table field carries the backup's name. A broken link
            // carries neither table nor key; the other kinds carry both.
            for (const zv::store::AuditFinding &f : r.findings) {
                QJsonObject o{{QStringLiteral("kind"), kindName(f.kind)},
                              {QStringLiteral("seq"), f.seq},
                              {QStringLiteral("text"), f.text()}};
                // A checkpoint's finding names the backup that noted it.
                if (f.kind == zv::store::AuditFinding::Kind::Checkpoint) {
                    o.insert(QStringLiteral("backup"), f.table);
                } else if (f.kind != zv::store::AuditFinding::Kind::BrokenLink) {
                    o.insert(QStringLiteral("table"), f.table);
                    o.insert(QStringLiteral("key"), f.key);
                }
                findings.append(o);
            }
            printJson({{QStringLiteral("database"), QDir::toNativeSeparators(audited)},
                       {QStringLiteral("clean"), r.clean()},
                       {QStringLiteral("has_chain"), r.hasChain},
                       {QStringLiteral("links"), r.links},
                       {QStringLiteral("rows"), r.rows},
                       {QStringLiteral("begun"), orNull(r.begun)},
                       {QStringLiteral("findings"), findings},
                       {QStringLiteral("summary"), r.summary()}});
            // Findings give exit code 1 in both the JSON and the text form.
            return r.clean() ? 0 : 1;
        }
        QTextStream out(stdout);
        for (const zv::store::AuditFinding &f : r.findings)
            out << f.text() << "\n";
        out << r.summary() << "\n";
        // The start of the chain is printed only when a chain exists and its start is known.
        if (r.hasChain && !r.begun.isEmpty())
            out << "Цепочка ведётся с " << r.begun << "\n";
        return r.clean() ? 0 : 1;
    });
}

int zvtool::runDbRestore(const QStringList &args)
{
    using zv::store::Backup;
    const Options options(args, {QStringLiteral("db")});
    options.expectPositional({QStringLiteral("ФАЙЛ")});
    QString dir;
    try {
        // --db is resolved like other locations, so a location that cannot be resolved is a usage
        // error. Without it the configured database directory is used.
        dir = options.isSet(QStringLiteral("db")) ? zv::store::resolveLocation(options.required(QStringLiteral("db")))
                                                  : zv::store::Database::directory();
    } catch (const zv::store::DbError &e) {
        throw UsageError{QStringLiteral("--db: %1").arg(e.message())};
    }
    return guarded([&] {
        const QString file = options.positionalArguments().first();
        // The machine directory of the single-instance guard is passed along; the header describes
        // the refusal while the workstation runs.
        const auto r = Backup::restore(file, dir, zv::SingleInstanceGuard::machineDirectory(), zv::Clock::now());
        QTextStream out(stdout);
        out << "Восстановлена копия " << QDir::toNativeSeparators(file) << " как "
            << QDir::toNativeSeparators(r.database) << "\n";
        // keptAs is empty when nothing was replaced, and then no line is printed about it.
        if (!r.keptAs.isEmpty())
            out << "Заменённая база данных сохранена как " << QDir::toNativeSeparators(r.keptAs) << "\n";
        return 0;
    });
}

// zvtool db init DIR             create DIR/zv.db with every table and the built-in rows
// zvtool db demo DIR             add the demo reference data and users to DIR/zv.db
// zvtool db import DBF_DIR DIR   import an installation's dBase tables into a new DIR/zv.db
// zvtool db import --check DBF_DIR   read them all and report what an import would find, writing nothing
#include "commands.h"

#include "store/core/catalogue.h"
#include "store/core/dbfimport.h"
#include "store/core/dberror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: zvtool db init DIR\n"
                           "       zvtool db demo DIR\n"
                           "       zvtool db import DBF_DIR DIR\n"
                           "       zvtool db import --check DBF_DIR\n";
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
        m_out << (f.fatal ? "Damaged identifier: " : m_check ? "Cannot convert: " : "Imported empty: ") << f.text()
              << "\n";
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

} // namespace

int zvtool::runDb(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.isEmpty())
        return usage();
    const QString sub = args.first();
    try {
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
        if (sub == QLatin1String("import"))
            return runImport(args.mid(1), out, err);
    } catch (const zv::store::DbError &e) {
        err << "zvtool db " << sub << ": " << e.message() << "\n";
        return 1;
    }
    return usage();
}

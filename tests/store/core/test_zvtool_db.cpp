// The `zvtool db` commands as an installer runs them.
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "dbfwriter.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "support/process.h"

using zvtest::runTool;
using zvtest::ToolRun;

namespace {

ToolRun zvtool(const QStringList &args)
{
    // Every call runs the binary whose path is compiled in as ZVTOOL_PATH, with "db" put in front
    // of the given arguments, so `zvtool({"init", dir})` runs `db init dir`.
    return runTool(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("db")} + args);
}

} // namespace

// Exit codes are split into two kinds here: 1 for a refused run (the database already exists, or
// the source is missing) and 2 for a wrong command line (an unknown subcommand, or `init` without
// a directory).
TEST(ZvtoolDb, InitDemoAndRefusals)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/db");
    ToolRun r = zvtool({QStringLiteral("init"), dir});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // On success, init prints something that contains the quoted word admin on stdout, and it
    // creates zv.db inside the new directory.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"admin\""))) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/zv.db")));

    // A second init on the same directory must fail and leave the first database alone.
    r = zvtool({QStringLiteral("init"), dir});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("уже существует"))) << r.err.toStdString();

    r = zvtool({QStringLiteral("demo"), dir});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("CreaterReport")));

    // An import from a directory that does not exist must name that directory in its error and
    // must not create a database at the target.
    r = zvtool(
        {QStringLiteral("import"), tmp.path() + QStringLiteral("/nothing"), tmp.path() + QStringLiteral("/db2")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nothing")));
    EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/db2/zv.db")));

    EXPECT_EQ(zvtool({QStringLiteral("frobnicate")}).code, 2);
    EXPECT_EQ(zvtool({QStringLiteral("init")}).code, 2);
}

namespace {

// An installation: every catalogue table empty but the journal, which holds
// `events` events (one in a hundred with a snapshot) and the extra records.
void writeInstallation(const QString &dir, int events, const QList<QByteArray> &extraJournalRecords = {})
{
    using namespace zv::store;
    // The directory is created first, because DbfWriter::write is only given a file path.
    QDir().mkpath(dir);
    // One empty dBase file is written for every catalogue table, so the import finds each table it
    // expects. The journal is skipped here and written below with rows.
    for (const TableDef &t : catalogue()) {
        if (t.name == QLatin1String("EVENJRN"))
            continue;
        // A date column is made 'D' of width 8, a number column 'N' of width 10, and anything else
        // 'C' of its catalogue size. The size is raised to at least 1, so a column whose size is 0
        // still gets a field.
        DbfWriter w(0x03, 0xC9, 1251);
        for (const ColumnDef &c : t.columns)
            w.addField(c.name,
                       c.type == FieldType::Date                                      ? 'D'
                       : (c.type == FieldType::Integer || c.type == FieldType::Float) ? 'N'
                                                                                      : 'C',
                       c.type == FieldType::Date                                      ? 8
                       : (c.type == FieldType::Integer || c.type == FieldType::Float) ? 10
                                                                                      : std::max(c.size, 1));
        w.write(dir + QLatin1Char('/') + t.fileStem + QStringLiteral(".dbf"));
    }
    // The journal's fields are laid out in this order: deletion flag (1), ID_RECORD (10),
    // DATE_EVEN (8), TIME_EVEN (8), ID_TRANSP (10), WCARGO (20), COMMENT (60), PICTURECAR (10).
    // The raw records passed in by the callers have to follow this byte layout exactly.
    DbfWriter w(0x8B, 0xC9, 1251);
    w.addField(QStringLiteral("ID_RECORD"), 'N', 10);
    w.addField(QStringLiteral("DATE_EVEN"), 'D', 8);
    w.addField(QStringLiteral("TIME_EVEN"), 'C', 8);
    w.addField(QStringLiteral("ID_TRANSP"), 'N', 10);
    w.addField(QStringLiteral("WCARGO"), 'C', 20);
    w.addField(QStringLiteral("COMMENT"), 'C', 60);
    w.addField(QStringLiteral("PICTURECAR"), 'B', 10);
    // Records are numbered from 1. The date moves forward one day every 274 records, so 150000
    // events cover 548 days. ID_TRANSP cycles through i % 500, and WCARGO is 8000 + i % 9000.
    // Every seventh record has no comment, because i % 7 is 0 for it. Each multiple of 100 carries
    // a 1000-byte picture, filled with the low byte of i.
    for (int i = 1; i <= events; ++i)
        w.addRecord({i, QDate(2015, 1, 1).addDays(i / 274), QStringLiteral("8:00:00"), i % 500,
                     QString::number(8000 + i % 9000), i % 7 ? QString() : QStringLiteral("Перевес на второй оси"),
                     i % 100 ? QVariant() : QVariant(QByteArray(1000, char(i)))});
    // The raw records are appended unchanged after the generated ones, so they get numbers above
    // `events`. They can hold values that addRecord would refuse to write.
    for (const QByteArray &r : extraJournalRecords)
        w.addRawRecord(r);
    w.write(dir + QStringLiteral("/EvenJrn.dbf"));
}

// Returns -1 when the database cannot be opened or the count query fails, so a missing zv.db never
// reads as an empty journal.
int journalRows(const QString &dir)
{
    int n = -1;
    {
        // The inner block destroys the query and the connection handle before removeDatabase runs.
        // Without it, Qt would remove a connection that is still in use. The fixed connection name
        // means that only one call can be open at a time.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("zvtool-test"));
        db.setDatabaseName(dir + QStringLiteral("/zv.db"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM EVENJRN")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zvtool-test"));
    return n;
}

} // namespace

// The dry run names every value it could not convert and writes nothing; the
// import prints the same findings and keeps the rows.
TEST(ZvtoolDb, DryRunReportsAndWritesNothing)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/dbf");
    // The three raw records differ from a valid row in one field each. Record 4 has month 13 in
    // its date, record 5 has "1x1" in ID_TRANSP, and record 6 has a block number in PICTURECAR
    // that the memo file does not contain.
    const QByteArray blank(60, ' ');
    writeInstallation(src, 3,
                      {QByteArray(" ") + "         4" + "20101399" + "9:00:00 " + "         1" + QByteArray(20, ' ')
                           + blank + "          ",
                       QByteArray(" ") + "         5" + "20100101" + "9:00:00 " + "       1x1" + QByteArray(20, ' ')
                           + blank + "          ",
                       QByteArray(" ") + "         6" + "20100101" + "9:00:00 " + "         1" + QByteArray(20, ' ')
                           + blank + "     88888"});
    // Every entry under the temporary root, the source files included, is listed before the check,
    // so the comparison afterwards also catches a target directory or a temporary file that the
    // dry run may have created.
    QStringList before;
    for (QDirIterator it(tmp.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        before << it.next();

    // In `--check` mode only the source is given; there is no target.
    ToolRun r = zvtool({QStringLiteral("import"), QStringLiteral("--check"), src});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    for (const char *line :
         {"EVENJRN, запись 4, поле DATE_EVEN: неверная дата \"20101399\"", "EVENJRN, запись 5, поле ID_TRANSP: \"1x1\"",
          "EVENJRN, запись 6, поле PICTURECAR: ссылка на блок 88888"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
    // The report also names the code page it used to decode the source.
    EXPECT_TRUE(r.out.contains(QStringLiteral("windows-1251")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ничего не записано")));
    QStringList after;
    for (QDirIterator it(tmp.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        after << it.next();
    // The listing must be identical, so the dry run has created, renamed and deleted nothing.
    EXPECT_EQ(after, before);

    const QString target = tmp.path() + QStringLiteral("/db");
    r = zvtool({QStringLiteral("import"), src, target});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Progress on stderr, the report on stdout: a log of the output holds
    // the findings and the counts, not the progress.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Строятся индексы"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Строятся индексы"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Перенесено пустым: EVENJRN, запись 4, поле DATE_EVEN")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Не преобразованы и перенесены пустыми значений: 3")));
    // 3 generated rows plus 3 raw records make 6. The rows whose values could not be converted are
    // kept, with those values left empty, and the count line reports 3 of them.
    EXPECT_EQ(journalRows(target), 6);

    // `--check` without a source directory is a command-line error, so the exit code is 2.
    r = zvtool({QStringLiteral("import"), QStringLiteral("--check")});
    EXPECT_EQ(r.code, 2);
}

namespace {

// zvtool with its standard output and error on a terminal of its own, where the import
// reports its progress as it goes (a line rewritten in place); what it printed
// so far is read by `poll`.
class ToolOnTerminal {
public:
    // If opening, granting or unlocking the pseudo-terminal fails, the process is never started.
    // started() then returns false, either through m_master < 0 or through waitForStarted on a
    // process that was never started.
    explicit ToolOnTerminal(const QStringList &args)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // The master side is non-blocking, so that poll can drain whatever is there without
        // waiting for more.
        const QByteArray slave = ::ptsname(m_master);
        // The modifier runs in the child after the fork and before exec. It opens the slave side
        // and makes it both stdout and stderr, so the tool sees a terminal. O_NOCTTY keeps the
        // slave from becoming the child's controlling terminal.
        m_process.setChildProcessModifier([slave] {
            const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        });
        m_process.start(QStringLiteral(ZVTOOL_PATH), QStringList{QStringLiteral("db")} + args);
    }
    // Any run still going is killed and reaped before the master is closed, so no child outlives
    // the object.
    ~ToolOnTerminal()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    // This only tells whether the process started, not whether it is still running.
    bool started() { return m_master >= 0 && m_process.waitForStarted(); }
    QProcess &process() { return m_process; }

    // Reads what the tool printed since the last call; false once it ended.
    bool poll()
    {
        char buf[4096];
        for (;;) {
            // Reading ends when read returns 0, or returns -1 because nothing is pending on the
            // non-blocking master. All output available so far is appended in chunks of up to 4096
            // bytes.
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            m_out.append(buf, int(n));
        }
        // The 1 ms wait lets the polling loop run without busy spinning. It returns false once the
        // process has exited.
        return !m_process.waitForFinished(1);
    }
    const QByteArray &output() const { return m_out; }

    // The share of the journal's rows in, from the last progress line (0 before the first).
    double journalShare() const
    {
        // The bytes are decoded as Latin-1. Any Cyrillic text comes out garbled, but "EVENJRN" and
        // the digits are ASCII and still match.
        static const QRegularExpression line(QStringLiteral("EVENJRN\\s+(\\d+) / (\\d+)"));
        double share = 0;
        // Every progress line is scanned, and the last one with a nonzero total wins. For example,
        // "EVENJRN 37500 / 150000" gives 0.25. Lines with a zero total are skipped, so there is no
        // division by zero.
        for (auto it = line.globalMatch(QString::fromLatin1(m_out)); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2).toDouble() > 0)
                share = m.captured(1).toDouble() / m.captured(2).toDouble();
        }
        return share;
    }

private:
    int m_master = -1;
    QProcess m_process;
    QByteArray m_out;
};

} // namespace

// An import killed at any moment leaves no zv.db (nor its journal files), and
// the next run completes with every row.
TEST(ZvtoolDb, KilledImportLeavesNoDatabaseAndTheNextRunCompletes)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/dbf");
    // The journal is large enough that the import is still running when each of the progress
    // points is reached.
    const int events = 150000;
    writeInstallation(src, events);
    const QString target = tmp.path() + QStringLiteral("/db");

    // Kill points, taken from the import's own progress: as soon as it
    // reports the journal, at shares of the journal's rows, and the moments
    // the rows are all in (the indexes are being built) and the file is
    // being checked.
    struct KillPoint {
        double share;     // of the journal's rows in, or
        const char *line; // kill once this line is printed
    };
    const KillPoint points[] = {{0, nullptr},    {0.25, nullptr},         {0.5, nullptr},
                                {0.75, nullptr}, {0, "Строятся индексы"}, {0, "Проверяется база данных"}};
    int kills = 0;
    // Each kill point gets a fresh tool run against the same target. Directories left behind by
    // earlier kills stay in place, so later runs also have to cope with them.
    for (const KillPoint &k : points) {
        const QString label = k.line ? QString::fromUtf8(k.line) : QString::number(k.share);
        ToolOnTerminal run({QStringLiteral("import"), src, target});
        ASSERT_TRUE(run.started()) << label.toStdString();
        bool killed = false;
        while (run.poll()) {
            // A line point compares raw bytes, so the UTF-8 literal matches the tool's UTF-8
            // output. A share point also needs the journal to have appeared, which is why share 0
            // means "at the first journal report".
            const bool reached = k.line ? run.output().contains(k.line)
                                        : run.output().contains("EVENJRN") && run.journalShare() >= k.share;
            if (reached) {
                run.process().kill();
                killed = true;
                break;
            }
        }
        // The process is reaped in both cases, so that its exit status is final before it is
        // checked.
        run.process().waitForFinished();
        // A kill counts only if the process actually died from it. A run that exited on its own
        // just before the kill is checked as complete instead.
        if (killed && run.process().exitStatus() == QProcess::CrashExit) {
            ++kills;
            // Besides zv.db itself, none of SQLite's companion files (write-ahead log, shared
            // memory, rollback journal) may remain after the kill.
            for (const char *name : {"zv.db", "zv.db-wal", "zv.db-shm", "zv.db-journal"})
                EXPECT_FALSE(QFile::exists(target + QLatin1Char('/') + QLatin1String(name)))
                    << name << " after kill at " << label.toStdString();
        } else {
            // Finished before the kill: then it is complete.
            EXPECT_EQ(journalRows(target), events) << label.toStdString();
            // The finished database is removed, so that the next kill point imports into an empty
            // target again.
            QDir(target).removeRecursively();
        }
    }
    EXPECT_GE(kills, 4); // the progress points come before the run ends
    const ToolRun again = zvtool({QStringLiteral("import"), src, target});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(journalRows(target), events);
    // After all the killed runs, the target holds exactly one file, so no interrupted run left a
    // stray file behind.
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("zv.db")});
}

// The audit of the journal's chain: clean after changes through the
// program; a row changed, one deleted and one inserted by another connection
// (as the sqlite3 shell would) each named, exit 1; the same for a backup.
TEST(ZvtoolDb, AuditNamesWhatWasChangedBehindTheProgramsBack)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/db");
    // init creates a database whose journal chain the audit can check.
    ASSERT_EQ(zvtool({QStringLiteral("init"), dir}).code, 0);
    {
        // Events recorded through the program's connection.
        zv::store::Database::setDirectory(dir);
        // The arguments expand per row. For id 1, the time becomes '08:01:00' and the weight
        // '1%100' becomes '1100'; ids 2 and 3 give '1200' and '1300'.
        for (int id = 1; id <= 3; ++id)
            zv::store::Database::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO) "
                                                     "VALUES (%1, '2026-03-02', '08:0%1:00', '1%100')")
                                          .arg(id));
        // An UPDATE made through the program's own connection must not show up as a finding.
        zv::store::Database::exec(QStringLiteral("UPDATE EVENJRN SET RESFIELD_2 = -1 WHERE ID_RECORD = 1"));
        // Clearing the directory detaches the program's store from zv.db before the tool audits
        // it.
        zv::store::Database::setDirectory(QString());
    }
    // A clean audit exits 0 and says on stdout that nothing was found.
    ToolRun r = zvtool({QStringLiteral("audit"), QStringLiteral("--db"), dir});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("не найдено"))) << r.out.toStdString();
    // The same for monitoring: one JSON object, the same exit code.
    const auto json = [&](const ToolRun &run) {
        const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8());
        EXPECT_TRUE(doc.isObject()) << run.out.toStdString();
        return doc.object();
    };
    // In JSON mode the exit code is the same as in text mode. The human output must also contain
    // the same links and rows counts and the same summary.
    ToolRun j = zvtool({QStringLiteral("audit"), QStringLiteral("--db"), dir, QStringLiteral("--json")});
    EXPECT_EQ(j.code, 0) << j.err.toStdString();
    QJsonObject o = json(j);
    EXPECT_EQ(o.value("clean"), QJsonValue(true));
    EXPECT_EQ(o.value("has_chain"), QJsonValue(true));
    EXPECT_EQ(o.value("database").toString(), dir + QStringLiteral("/zv.db"));
    EXPECT_GT(o.value("links").toInt(), 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("звеньев: %1, записей: %2")
                                   .arg(o.value("links").toInt())
                                   .arg(o.value("rows").toInt())))
        << r.out.toStdString();
    EXPECT_FALSE(o.value("begun").toString().isEmpty());
    EXPECT_TRUE(o.value("findings").toArray().isEmpty());
    EXPECT_TRUE(r.out.contains(o.value("summary").toString())) << r.out.toStdString();

    {
        // The changes are made on a plain second connection, outside the program's Database layer.
        QSqlDatabase sh = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sh"));
        sh.setDatabaseName(dir + QStringLiteral("/zv.db"));
        ASSERT_TRUE(sh.open());
        QSqlQuery q(sh);
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '9999' WHERE ID_RECORD = 2")));
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = 3")));
        EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, WCARGO) VALUES (77, '5000')")));
        // The query is released before close, so that the connection is not closed while a query
        // still uses it. removeDatabase follows outside the block, once `sh` itself is gone.
        q = QSqlQuery();
        sh.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sh"));

    r = zvtool({QStringLiteral("audit"), QStringLiteral("--db"), dir});
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    // Findings come one per line, in this order: changed row 2, deleted row 3, added row 77. The
    // fourth line is a summary naming the first finding.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("EVENJRN 2: значения изменены"))) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("EVENJRN 3: запись удалена"))) << r.out.toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("EVENJRN 77: запись добавлена"))) << r.out.toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("первое: EVENJRN 2"))) << r.out.toStdString();
    j = zvtool({QStringLiteral("audit"), QStringLiteral("--json"), QStringLiteral("--db"), dir});
    EXPECT_EQ(j.code, 1) << j.err.toStdString();
    o = json(j);
    EXPECT_EQ(o.value("clean"), QJsonValue(false));
    // The JSON summary and each finding's text are byte-for-byte the same lines as in the text
    // output, so monitoring and a person read the same words.
    EXPECT_EQ(o.value("summary").toString(), lines[3]);
    const QJsonArray findings = o.value("findings").toArray();
    ASSERT_EQ(findings.size(), 3) << j.out.toStdString();
    // The expected JSON kinds go with the text lines in order. A deleted row is reported as
    // "missing".
    const struct {
        const char *kind;
        int key;
    } expected[] = {{"changed", 2}, {"missing", 3}, {"added", 77}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject f = findings[i].toObject();
        EXPECT_EQ(f.value("kind").toString(), QLatin1String(expected[i].kind)) << i;
        EXPECT_EQ(f.value("table").toString(), QStringLiteral("EVENJRN")) << i;
        EXPECT_EQ(f.value("key").toInt(), expected[i].key) << i;
        EXPECT_EQ(f.value("text").toString(), lines[i]) << i;
    }

    // A backup holds the same journal and says the same.
    const QString backups = tmp.path() + QStringLiteral("/backup");
    // `--keep 3` allows up to three backups. After a single backup, exactly one zv-*.db file is
    // expected.
    ASSERT_EQ(zvtool({QStringLiteral("backup"), QStringLiteral("--db"), dir, QStringLiteral("--to"), backups,
                      QStringLiteral("--keep"), QStringLiteral("3")})
                  .code,
              0);
    const QStringList files = QDir(backups).entryList({QStringLiteral("zv-*.db")});
    ASSERT_EQ(files.size(), 1);
    // The backup is given as a positional path rather than through --db. It holds the tampered
    // journal, so it reports the same added row and exits 1.
    r = zvtool({QStringLiteral("audit"), backups + QLatin1Char('/') + files.first()});
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("EVENJRN 77: запись добавлена"))) << r.out.toStdString();
    // `--db` without a value is a command-line error, so the exit code is 2.
    EXPECT_EQ(zvtool({QStringLiteral("audit"), QStringLiteral("--db")}).code, 2);
}

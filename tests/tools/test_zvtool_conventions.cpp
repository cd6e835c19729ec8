// The conventions of zvtool for every subcommand, run as an administrator
// runs it: help on stdout with exit code 0 in one style, a wrong or a
// missing value named on stderr with exit code 2, a failure of the work
// named with exit code 1, no platform noise, progress on stderr, "--" before
// operands that start with '-', output that cannot be written a failure.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/process.h"

using zvtest::runTool;
using zvtest::ToolRun;

namespace {

// Outside a desktop session: no XDG_RUNTIME_DIR, no display.
QProcessEnvironment bareEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

ToolRun zvtool(const QStringList &args, const QProcessEnvironment &env = bareEnvironment())
{
    return runTool(QStringLiteral(ZVTOOL_PATH), args, env);
}

// The commands the tool lists in its help.
QStringList listedCommands()
{
    const ToolRun r = zvtool({QStringLiteral("--help")});
    QStringList names;
    bool inList = false;
    static const QRegularExpression row(QStringLiteral("^  (\\S+(?: [a-z]\\S*)?)\\s{2,}"));
    for (const QString &line : r.out.split(QLatin1Char('\n'))) {
        if (line == QStringLiteral("Команды:"))
            inList = true;
        else if (inList && line.isEmpty())
            break;
        else if (inList) {
            const auto m = row.match(line);
            if (m.hasMatch())
                names << m.captured(1);
        }
    }
    return names;
}

// Texts that only Qt itself prints about the platform or its own options.
void expectNoNoise(const ToolRun &r, const std::string &what)
{
    for (const char *noise :
         {"QStandardPaths", "XDG_RUNTIME_DIR", "--help-all", "Qt specific", "propagateSizeHints", "Usage:"})
        EXPECT_FALSE(r.err.contains(QLatin1String(noise)) || r.out.contains(QLatin1String(noise)))
            << what << " prints " << noise << "\n"
            << r.err.toStdString();
}

TEST(ZvtoolConventions, TheToolItselfAnswersHelpAndVersion)
{
    for (const char *word : {"--help", "-h", "help"}) {
        const ToolRun r = zvtool({QString::fromLatin1(word)});
        EXPECT_EQ(r.code, 0) << word;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Использование: zvtool КОМАНДА"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    const ToolRun v = zvtool({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("zvtool "))) << v.out.toStdString();

    struct Case {
        QStringList args;
        const char *says;
    } const wrong[] = {
        {{}, "не указана команда"},
        {{"frobnicate"}, "нет команды \"frobnicate\""},
        {{"db"}, "не указана команда"},
        {{"db", "frobnicate"}, "нет команды \"frobnicate\""},
        {{"help", "frobnicate"}, "нет команды \"frobnicate\""},
    };
    for (const Case &c : wrong) {
        const ToolRun r = zvtool(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    const ToolRun group = zvtool({QStringLiteral("db"), QStringLiteral("--help")});
    EXPECT_EQ(group.code, 0);
    EXPECT_TRUE(group.out.contains(QStringLiteral("  db backup"))) << group.out.toStdString();
}

// One row per subcommand: a wrong value and a missing one, each with the
// option or argument the message must name. A subcommand without a row
// fails the test.
struct BadLine {
    const char *command;
    QStringList wrong;
    const char *wrongNames;
    QStringList missing;
    const char *missingNames;
};

const BadLine kBadLines[] = {
    {"indicator", {"--pty", "--mode", "constant", "--weight", "abc"}, "--weight", {"--pty", "--mode"}, "--mode"},
    {"db init", {"a", "b"}, "\"b\"", {}, "КАТАЛОГ"},
    {"db demo", {"a", "b"}, "\"b\"", {}, "КАТАЛОГ"},
    {"db import", {"--chek", "a"}, "--chek", {"a"}, "КАТАЛОГ"},
    {"db copy", {"--to", "/srv/zv"}, "--to", {"--db", "x"}, "--to"},
    {"db backup", {"--keep", "0"}, "--keep", {"--to"}, "--to"},
    {"db backups", {"--keep", "3"}, "--keep", {"--to"}, "--to"},
    {"db verify", {"a", "b"}, "\"b\"", {}, "ФАЙЛ"},
    {"db restore", {"a", "--keep", "2"}, "--keep", {}, "ФАЙЛ"},
    {"db audit", {"--db", "x", "file"}, "--db", {"--db"}, "--db"},
    {"demo-ini", {"a", "b", "c"}, "\"c\"", {"a"}, "ПОРТ"},
    {"replay", {"--event", "abc"}, "--event", {}, "ФАЙЛ"},
    {"export-1c", {"--event", "abc"}, "--event", {}, "--event"},
    {"sync-cargo", {"f", "--dry-run=yes"}, "--dry-run", {}, "ФАЙЛ"},
    {"export-xlsx",
     {"--from", "32.01.2026", "--to", "01.02.2026", "--out", "x.xlsx"},
     "--from",
     {"--from", "01.01.2026", "--to", "02.01.2026"},
     "--out"},
    {"demo-1c", {"a", "b", "c"}, "\"c\"", {"a"}, "ПАПКА"},
    {"report", {"--pdf", "x.pdf", "--from", "32.01.2026"}, "--from", {"--from", "01.01.2026"}, "--pdf"},
    {"waybill", {"--document", "abc", "--pdf", "x.pdf"}, "--document", {"--document", "1"}, "--pdf"},
    {"passes", {"--from", "01.02.2026", "--to", "2026-13-01"}, "--to", {"--to", "01.02.2026"}, "--from"},
    {"record", {"--vehicle", "A123BC", "--weight", "abc"}, "--weight", {"--weight", "100"}, "--vehicle"},
};

// Whatever follows "--" is an operand, even when it starts with '-': the
// command works on the file or folder of that name, never on one named "--".
TEST(ZvtoolConventions, DoubleDashEndsTheOptionsOfEveryCommand)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto inTmp = [&](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(bareEnvironment());
        p.setWorkingDirectory(tmp.path());
        p.start(QStringLiteral(ZVTOOL_PATH), args);
        p.waitForFinished(120000);
        return ToolRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                       QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };
    // Without "--" such a word is an unknown option.
    ToolRun r = inTmp({"db", "init", "-odd"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("неизвестный параметр -odd"))) << r.err.toStdString();

    struct Case {
        QStringList args;
        int code;
        const char *says;    // in stdout or stderr
        const char *creates; // a file made under the operand's name, or null
    } const cases[] = {
        {{"db", "init", "--", "-odd"}, 0, "-odd/zv.db", "-odd/zv.db"},
        {{"db", "demo", "--", "-odd"}, 0, "-odd/zv.db", nullptr},
        {{"db", "verify", "--", "-odd/zv.db"}, 0, "-odd/zv.db: OK", nullptr},
        {{"db", "audit", "--", "-odd/zv.db"}, 1, "цепочка журнала не ведётся", nullptr},
        {{"db", "import", "--check", "--", "-dbf"}, 1, "-dbf", nullptr},
        {{"demo-ini", "--", "-odd.ini", "-port"}, 0, "", "-odd.ini"},
        {{"demo-1c", "--", "-odd.ini", "-exchange"}, 0, "", "-exchange/Перенос.txt"},
        {{"sync-cargo", "--db", "-odd", "--", "-cargo.txt"}, 1, "-cargo.txt", nullptr},
        {{"replay", "--", "-capture.txt"}, 1, "-capture.txt", nullptr},
    };
    for (const Case &c : cases) {
        const std::string label = c.args.join(' ').toStdString();
        r = inTmp(c.args);
        EXPECT_EQ(r.code, c.code) << label << "\n" << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << label << "\n"
                                                                          << r.out.toStdString() << r.err.toStdString();
        if (c.creates)
            EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QString::fromUtf8(c.creates)))) << label;
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("--")))) << label;
    }
    QFile ini(tmp.filePath(QStringLiteral("-odd.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("=-port")) << "the port after -- is the operand";
}

// Output that does not arrive (a full disk, /dev/full) is a failure of the
// work: exit code 1 and a message on stderr, not a silent success.
TEST(ZvtoolConventions, OutputThatCannotBeWrittenIsAFailure)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QStringList runs[] = {
        {"--help"},
        {"--version"},
        {"db", "--help"},
        {"db", "init", "--help"},
        {"report", "--help"},
        {"db", "backups", "--to", tmp.path()},
        {"db", "init", tmp.filePath("db")},
    };
    for (const QStringList &args : runs) {
        for (const char *to : {"/dev/full", "/dev/null"}) {
            const bool full = QLatin1String(to) == QLatin1String("/dev/full");
            QProcess p;
            p.setProcessEnvironment(bareEnvironment());
            p.setStandardOutputFile(QString::fromLatin1(to));
            p.start(QStringLiteral(ZVTOOL_PATH), args);
            ASSERT_TRUE(p.waitForFinished(60000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            const std::string label = args.join(' ').toStdString() + " > " + to;
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << label;
            EXPECT_EQ(p.exitCode(), full ? 1 : 0) << label << "\n" << err.toStdString();
            EXPECT_EQ(err.contains(QStringLiteral("ошибка записи в стандартный вывод")), full)
                << label << "\n" << err.toStdString();
            QDir(tmp.filePath(QStringLiteral("db"))).removeRecursively();
        }
    }
}

TEST(ZvtoolConventions, EverySubcommandHelpsAndNamesWhatIsWrong)
{
    const QStringList listed = listedCommands();
    ASSERT_FALSE(listed.isEmpty());
    for (const QString &name : listed) {
        const std::string label = name.toStdString();
        const QStringList words = name.split(QLatin1Char(' '));
        // Help in one style, on stdout, whichever way it is asked for.
        for (const QStringList &ask : {words + QStringList{"--help"}, words + QStringList{"-h"},
                                       words + QStringList{"help"}, QStringList{"help"} + words}) {
            const ToolRun r = zvtool(ask);
            EXPECT_EQ(r.code, 0) << ask.join(' ').toStdString();
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("Использование: zvtool ") + name + QLatin1Char(' ')))
                << ask.join(' ').toStdString() << "\n"
                << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << label << ": " << r.err.toStdString();
            expectNoNoise(r, label);
        }
        // The options the help names are the ones the command takes: each
        // is read (with a value where it takes one), and the unknown option
        // after it stops the run before any work.
        const ToolRun help = zvtool(words + QStringList{"--help"});
        static const QRegularExpression option(QStringLiteral("(--[a-z][a-z0-9-]*)"));
        for (auto it = option.globalMatch(help.out); it.hasNext();) {
            const QString opt = it.next().captured(1);
            const ToolRun r = zvtool(words + QStringList{opt, "x", "--zz-probe"});
            EXPECT_EQ(r.code, 2) << label << " " << opt.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("неизвестный параметр --zz-probe")))
                << label << " " << opt.toStdString() << ": " << r.err.toStdString();
        }

        const BadLine *row = nullptr;
        for (const BadLine &b : kBadLines)
            if (name == QLatin1String(b.command))
                row = &b;
        ASSERT_NE(row, nullptr) << "no wrong and missing value for " << label;
        for (const auto &[args, names] :
             {std::pair{row->wrong, row->wrongNames}, std::pair{row->missing, row->missingNames}}) {
            const ToolRun r = zvtool(words + args);
            EXPECT_EQ(r.code, 2) << (words + args).join(' ').toStdString() << "\n" << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << label << ": " << r.out.toStdString();
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("zvtool ") + name + QStringLiteral(": ")))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(names))) << label << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Справка: zvtool ") + name + QStringLiteral(" --help")))
                << r.err.toStdString();
            expectNoNoise(r, label);
        }
    }
    // Every row stands for a listed command (a renamed one is noticed).
    for (const BadLine &b : kBadLines)
        EXPECT_TRUE(listed.contains(QString::fromUtf8(b.command))) << b.command;
}

// A failure of the work is exit code 1, and the message names the file or
// the object; a run that works prints no platform noise and, asked for,
// its progress on stderr.
class ZvtoolWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        db = tmp.filePath(QStringLiteral("db"));
        ASSERT_EQ(zvtool({QStringLiteral("db"), QStringLiteral("init"), db}).code, 0);
    }

    // Journal events of one day, written straight into the file.
    void addEvents(int count)
    {
        const QString conn = QStringLiteral("events");
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            d.setDatabaseName(db + QStringLiteral("/zv.db"));
            ASSERT_TRUE(d.open());
            QSqlQuery q(d);
            ASSERT_TRUE(
                q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                      "i < %1) INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, "
                                      "WCARGO, RESFIELD_1, ID_DOCUMEN) SELECT i, '2026-03-05', '09:00:00', "
                                      "126, '20000', '12000', i FROM n")
                           .arg(count)));
            d.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    QTemporaryDir tmp;
    QString db;
};

TEST_F(ZvtoolWork, AFailureOfTheWorkIsExitCodeOneAndNamesWhatFailed)
{
    const QString missingDb = tmp.filePath(QStringLiteral("none"));
    struct Case {
        QStringList args;
        QString names;
    } const cases[] = {
        {{"indicator", "--device", "/nonexistent/ttyX", "--mode", "constant"}, "/nonexistent/ttyX"},
        {{"db", "verify", tmp.filePath("absent.db")}, tmp.filePath("absent.db")},
        {{"report", "--pdf", tmp.filePath("r.pdf"), "--db", missingDb}, missingDb},
        {{"export-xlsx", "--from", "01.03.2026", "--to", "31.03.2026", "--out", tmp.filePath("no/dir/j.xlsx"), "--db",
          db},
         tmp.filePath("no/dir")},
        {{"waybill", "--document", "77", "--pdf", tmp.filePath("w.pdf"), "--db", db}, "77"},
    };
    for (const Case &c : cases) {
        const ToolRun r = zvtool(c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.names)) << r.err.toStdString();
        expectNoNoise(r, c.args.join(' ').toStdString());
    }
}

TEST_F(ZvtoolWork, LongWorkShowsItsProgressOnStderr)
{
    addEvents(250);
    QProcessEnvironment env = bareEnvironment();
    env.insert(QStringLiteral("ZVTOOL_PROGRESS_MS"), QStringLiteral("0"));
    const QString pdf = tmp.filePath(QStringLiteral("r.pdf"));
    ToolRun r = zvtool({QStringLiteral("report"), QStringLiteral("--pdf"), pdf, QStringLiteral("--db"), db}, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Through every stage of the report, not only while the rows are read:
    // the pages laid out, drawn, and the file written. Not on a terminal,
    // whole lines without carriage returns.
    static const QRegularExpression pages(QStringLiteral("отчёт: страница (\\d+) из (\\d+)\n"));
    const auto lastPage = [&] {
        QRegularExpressionMatch m;
        for (auto it = pages.globalMatch(r.err); it.hasNext();)
            m = it.next();
        return m;
    };
    for (const char *line : {"отчёт: прочитано событий: 200\n", "отчёт: разметка страниц: 0 из 250 событий\n",
                             "отчёт: разметка страниц: 200 из 250 событий\n", "отчёт: страница 1 из ",
                             "отчёт: запись файла\n"})
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(line))) << line << "\n" << r.err.toStdString();
    const QRegularExpressionMatch last = lastPage();
    ASSERT_TRUE(last.hasMatch()) << r.err.toStdString();
    EXPECT_EQ(last.captured(1), last.captured(2)) << "the last page drawn is told";
    EXPECT_GT(last.captured(2).toInt(), 1);
    EXPECT_LT(r.err.indexOf(QStringLiteral("страница")), r.err.indexOf(QStringLiteral("запись файла")));
    EXPECT_FALSE(r.err.contains(QLatin1Char('\r'))) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Отчёт: событий 250, страниц ") + last.captured(2)))
        << r.out.toStdString();
    expectNoNoise(r, "report");

    const QString book = tmp.filePath(QStringLiteral("j.xlsx"));
    r = zvtool({"export-xlsx", "--from", "01.03.2026", "--to", "31.03.2026", "--out", book, "--db", db}, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QRegularExpression(QStringLiteral("export-xlsx: \\d+ из \\d+ взвешиваний\n"))))
        << r.err.toStdString();
    expectNoNoise(r, "export-xlsx");

    // Without the request and not on a terminal, a run of a moment prints
    // nothing but its result.
    r = zvtool({QStringLiteral("report"), QStringLiteral("--pdf"), pdf, QStringLiteral("--db"), db});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

} // namespace

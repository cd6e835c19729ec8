// The recorder beside the command-line tool: while a weighing after another
// is recorded in one process, every zvtool command that writes into the
// same database runs in another, again and again. No recording may fail and
// no command may fail: each waits for the other's transaction to end instead
// of giving up because the other one wrote between its reads and its write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "base/cp1251.h"
#include "journaltestdb.h"
#include "support/process.h"

using zvtest::JournalDatabase;

namespace {

// An item file of the accounting system with `count` items, every name
// carrying `variant`, so that each run renames them all.
void writeItems(const QString &path, int count, const QString &variant)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("\"00-%1\",\"Груз %2 %3\"\r\n").arg(i, 8, 10, QLatin1Char('0')).arg(i).arg(variant);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(zv::toCp1251(text));
}

// The recorder process: started, and followed through what it prints.
class Recorder {
public:
    explicit Recorder(const QString &dbDir)
    {
        m_p.start(QStringLiteral(RECORDER_CRASH_HELPER), {dbDir, QStringLiteral("28")});
        EXPECT_TRUE(m_p.waitForStarted(10000));
    }
    ~Recorder()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    // Reads what it printed; the number of weighings recorded so far.
    int recorded()
    {
        m_out += m_p.readAllStandardOutput();
        return int(m_out.count("recorded"));
    }
    // Waits until `n` weighings in all are recorded; false when it stopped.
    bool waitForRecorded(int n)
    {
        while (recorded() < n) {
            if (m_p.state() != QProcess::Running)
                return false;
            m_p.waitForReadyRead(30000);
        }
        return true;
    }
    bool running() const { return m_p.state() == QProcess::Running; }
    QString errors() { return QString::fromUtf8(m_p.readAllStandardError()); }
    int exitCode() const { return m_p.exitCode(); }

private:
    QProcess m_p;
    QByteArray m_out;
};

} // namespace

TEST(RecorderBesideTools, NoRecordingAndNoCommandFailsWhileTheOtherWrites)
{
    JournalDatabase db;
    JournalDatabase::addRecorderHelperRows();
    const int exported = zvtest::seedEvent(QDate(2026, 3, 5), QStringLiteral("09:05:00"), 1, 0, QStringLiteral("19620"),
                                           1, QStringLiteral("12320"), 1);
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();

    const QString work = db.root() + QStringLiteral("/work");
    const QString exchange = work + QStringLiteral("/1c");
    ASSERT_TRUE(QDir().mkpath(exchange));
    const QString itemsA = work + QStringLiteral("/items-a.txt");
    const QString itemsB = work + QStringLiteral("/items-b.txt");
    writeItems(itemsA, 3000, QStringLiteral("первый"));
    writeItems(itemsB, 3000, QStringLiteral("второй"));

    const QStringList dbArgs{QStringLiteral("--db"), db.path()};
    struct Command {
        const char *name;
        QStringList args;
    };
    const QList<Command> commands{
        {"sync-cargo", QStringList{QStringLiteral("sync-cargo"), itemsA} + dbArgs},
        {"export-1c", QStringList{QStringLiteral("export-1c"), QStringLiteral("--event"), QString::number(exported),
                                  QStringLiteral("--dir"), exchange}
                          + dbArgs},
        {"sync-cargo", QStringList{QStringLiteral("sync-cargo"), itemsB} + dbArgs},
        {"export-1c", QStringList{QStringLiteral("export-1c"), QStringLiteral("--event"), QString::number(exported),
                                  QStringLiteral("--dir"), exchange}
                          + dbArgs},
    };

    Recorder recorder(db.path());
    ASSERT_TRUE(recorder.waitForRecorded(1)) << recorder.errors().toStdString();
    int runs = 0;
    for (int round = 0; round < 4; ++round) {
        for (const Command &c : commands) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            const zvtest::ToolRun r = zvtest::runTool(QStringLiteral(ZVTOOL_PATH), c.args);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            ++runs;
            // The recorder goes on after the command: two more weighings.
            ASSERT_TRUE(recorder.waitForRecorded(recorder.recorded() + 2))
                << "the recorder stopped (exit code " << recorder.exitCode()
                << "): " << recorder.errors().toStdString();
        }
    }
    EXPECT_TRUE(recorder.running());
    const QString errors = recorder.errors();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    std::printf("%d commands beside %d recorded weighings\n", runs, recorder.recorded());
    // Every export got a file of its own.
    EXPECT_EQ(QDir(exchange).entryList(QDir::Files).size(), 8);
}

// The workstation shares its database file with other programs: a backup
// from cron, a waybill printed by the command-line tool, the engine's own
// shell. Whatever further connections the workstation opens and closes in
// its own process, it keeps its lock on the file, so another program that
// opens and closes the database never takes itself for the last user: the
// write-ahead journal the workstation writes into is never checkpointed and
// deleted under it, and a weighing recorded afterwards survives a kill.
#include "storefixture.h"

#include "support/process.h"
#include "support/waitfor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using namespace zv::store;

namespace {

class SharedFileTest : public StoreTest {
protected:
    // Descriptors of the process that point at a file deleted under it.
    static QStringList deletedDescriptors(qint64 pid)
    {
        QStringList found;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &fi : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target =
                fi.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fi.filePath()) : fi.symLinkTarget();
            if (target.endsWith(QLatin1String(" (deleted)")))
                found << target;
        }
        return found;
    }

    // Whether the process holds a lock on the file (the system's lock table).
    static bool holdsLock(qint64 pid, const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QByteArray inode = ":" + QByteArray::number(qulonglong(st.st_ino)) + " ";
        const QByteArray who = " " + QByteArray::number(pid) + " ";
        for (const QByteArray &line : locks.readAll().split('\n'))
            if (line.contains(who) && line.contains(inode))
                return true;
        return false;
    }

    bool waitForLine(QProcess &p, const QByteArray &line)
    {
        return zvtest::waitFor([&] {
            p.waitForReadyRead(100);
            m_out += p.readAllStandardOutput();
            return m_out.contains(line);
        });
    }

    QByteArray m_out;
};

TEST_F(SharedFileTest, OtherProgramsNeverTakeTheWriteAheadJournalFromTheWorkstation)
{
    Database::close(); // the helper is the workstation
    const QString file = QDir(dir).absoluteFilePath(QStringLiteral("zv.db"));
    QProcess ws;
    ws.start(QStringLiteral(WORKSTATION_HELPER), {dir});
    ASSERT_TRUE(ws.waitForStarted());
    ASSERT_TRUE(waitForLine(ws, "ready\n")) << m_out.toStdString() << ws.readAllStandardError().toStdString();
    const qint64 pid = ws.processId();
    EXPECT_TRUE(holdsLock(pid, file)) << "after the workstation's own further connections";
    EXPECT_EQ(deletedDescriptors(pid), QStringList());

    // Other programs open and close the database meanwhile.
    const QStringList runs[] = {
        {QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--db"), dir},
        {QStringLiteral("db"), QStringLiteral("verify"), file},
        {QStringLiteral("replay"), QStringLiteral("--list"), QStringLiteral("--db"), dir},
    };
    for (const QStringList &args : runs) {
        const zvtest::ToolRun r = zvtest::runTool(QStringLiteral(ZVTOOL_PATH), args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal"))) << "after " << args.join(' ').toStdString();
        EXPECT_EQ(deletedDescriptors(pid), QStringList()) << "after " << args.join(' ').toStdString();
        EXPECT_TRUE(holdsLock(pid, file)) << "after " << args.join(' ').toStdString();
    }

    // A weighing recorded now is in the file after a kill.
    ws.write("record 4711\n");
    ASSERT_TRUE(waitForLine(ws, "recorded 4711\n")) << m_out.toStdString();
    ws.kill();
    ASSERT_TRUE(ws.waitForFinished(10000));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE ID_RECORD = 4711")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

} // namespace

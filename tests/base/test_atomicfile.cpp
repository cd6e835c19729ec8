// The helper every file of the program goes through: whole or not at all,
// never replacing a file when asked for a new name, no temporary file left
// by a failure or by a killed writer, and a failure named in the operator's
// words.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/atomicfile.h"

using zv::AtomicFile;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList filesOf(const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

} // namespace

TEST(AtomicFile, ReplacesWholeOrTakesANewNameNeverReplacing)
{
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("report.pdf"));
    put(target, "old");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("new contents"));
        EXPECT_EQ(contents(target), QByteArray("old")) << "the name changed before the commit";
        ASSERT_TRUE(f.commit()) << f.errorString().toStdString();
    }
    EXPECT_EQ(contents(target), QByteArray("new contents"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";

    // A new name: an existing file is kept, the written bytes wait for another name.
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("export"));
        EXPECT_FALSE(f.commitAsNew());
        EXPECT_EQ(f.error(), EEXIST);
        f.setFinalPath(tmp.filePath(QStringLiteral("report-2.pdf")));
        ASSERT_TRUE(f.commitAsNew()) << f.errorString().toStdString();
    }
    EXPECT_EQ(contents(target), QByteArray("new contents"));
    EXPECT_EQ(contents(tmp.filePath(QStringLiteral("report-2.pdf"))), QByteArray("export"));

    // Dropped without a commit: nothing is left, the name keeps its file.
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("abandoned"));
    }
    EXPECT_EQ(filesOf(tmp.path()), (QStringList{"report-2.pdf", "report.pdf"}));

    // A link keeps pointing at its file, which gets the new contents.
    const QString link = tmp.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(target, link));
    {
        AtomicFile f(link);
        ASSERT_TRUE(f.open() && f.write("through the link") && f.commit()) << f.errorString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), QByteArray("through the link"));
}

// A write failing midway (a file size limit, as a full disk fails it) is
// reported with the system's reason; the old file stays, no scrap is left.
TEST(AtomicFile, AWriteFailingMidwayLeavesTheOldFileAndNoScrap)
{
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("belvor.ini"));
    put(target, "[Set 1C]\r\nPath1C=old\r\n");
    // In a child: the limit and the ignored signal stay there.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        int code = 1;
        {
            AtomicFile f(target);
            const bool ok = f.open() && f.write(QByteArray(100000, 'x')) && f.commit();
            if (!ok)
                code = f.error() == EFBIG && f.errorString().contains(QStringLiteral("размер")) ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: another reason";
    EXPECT_EQ(contents(target), QByteArray("[Set 1C]\r\nPath1C=old\r\n"));
    EXPECT_EQ(filesOf(tmp.path()), QStringList{"belvor.ini"});
}

// The temporary file of a killed writer is removed by the next write in
// the folder; one of a running writer stays.
TEST(AtomicFile, AKilledWritersTemporaryFileIsRemovedByTheNextWrite)
{
    QTemporaryDir tmp;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const QString killed = tmp.filePath(QStringLiteral(".zv-%1-1.journal.xlsx.part").arg(gone));
    const QString running = tmp.filePath(QStringLiteral(".zv-%1-1.journal.xlsx.part").arg(::getpid()));
    put(killed, "half");
    put(running, "half");
    AtomicFile f(tmp.filePath(QStringLiteral("other.txt")));
    ASSERT_TRUE(f.open() && f.write("x") && f.commit());
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_TRUE(QFile::exists(running));
}

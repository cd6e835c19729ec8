// The program's shell: the single-instance guard "MyMap" and the error box
// for errors that no handler caught. Runs under the workstation's own
// application object (see main below).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <stdexcept>

#include "app/ui/zvapplication.h"
#include "base/messages.h"
#include "base/singleinstance.h"
#include "store/core/catalogue.h"

using zv::app::TZvApplication;

using zv::Messages;
using zv::SingleInstanceGuard;

namespace {
const char *const kHolderEnv = "ZV_TEST_GUARD_HOLDER_DIR";
}

// Not a test on its own: the body of the child process that holds the guard
// until it is killed.
TEST(GuardHolder, HoldsTheGuardUntilKilled)
{
    const QByteArray dir = qgetenv(kHolderEnv);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of GuardTest";
    SingleInstanceGuard guard(QString::fromLocal8Bit(dir));
    QObject context;
    std::printf("%s\n", guard.acquire() == SingleInstanceGuard::Result::Acquired ? "locked" : "refused");
    std::fflush(stdout);
    guard.onShowRequested(&context, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    while (true) // until killed
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(GuardTest, SecondCopyIsRefusedWhileTheFirstRuns)
{
    QTemporaryDir dir;
    SingleInstanceGuard first(dir.path());
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Result::Acquired);
    SingleInstanceGuard second(dir.path());
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
}

TEST(GuardTest, GuardOfAnotherProcessRefusesUntilThatProcessIsKilled)
{
    QTemporaryDir dir;
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kHolderEnv), dir.path());
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=GuardHolder.*")});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray out;
    while (!out.contains("locked\n") && !out.contains("refused\n") && holder.waitForReadyRead(10000))
        out += holder.readAllStandardOutput();
    ASSERT_TRUE(out.contains("locked\n")) << out.constData();

    SingleInstanceGuard whileRunning(dir.path());
    EXPECT_EQ(whileRunning.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
    // The second copy asks the holder to show its window; the holder hears
    // it once.
    ASSERT_TRUE(whileRunning.askHolderToShow());
    out.clear();
    while (!out.contains("shown\n") && holder.waitForReadyRead(10000))
        out += holder.readAllStandardOutput();
    EXPECT_EQ(out, QByteArray("shown\n"));

    holder.kill(); // no chance to clean up: the lock file stays behind
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_TRUE(QFile::exists(whileRunning.lockPath()));

    SingleInstanceGuard next(dir.path());
    EXPECT_EQ(next.acquire(), SingleInstanceGuard::Result::Acquired);
}

// Only a running copy holds the guard: a file left behind blocks nothing,
// whatever it holds (empty when a copy was killed before writing it, or the
// id of a process that lives but is no copy of the program).
TEST(GuardTest, FileLeftBehindDoesNotBlockTheStart)
{
    QTemporaryDir dir;
    const QString path = SingleInstanceGuard(dir.path()).lockPath();
    for (const QByteArray &content :
         {QByteArray(), QByteArray::number(QCoreApplication::applicationPid()) + "\nzv\n"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // Nobody is asked to show a window on the strength of a file left behind.
        SingleInstanceGuard before(dir.path());
        EXPECT_FALSE(before.askHolderToShow());
        SingleInstanceGuard guard(dir.path());
        EXPECT_EQ(guard.acquire(), SingleInstanceGuard::Result::Acquired) << content.constData();
        SingleInstanceGuard second(dir.path());
        EXPECT_EQ(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
    }
}

TEST(GuardTest, UnusableDirectoryIsAFailureNotASecondCopy)
{
    SingleInstanceGuard guard(QStringLiteral("/proc/zv-no-such-dir"));
    EXPECT_EQ(guard.acquire(), SingleInstanceGuard::Result::Failed);
}

// The real program, started as an operator would: its guard lives at the
// machine's fixed place, whatever temporary directory a copy was given.
class ProgramGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath(QStringLiteral("zv"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZV_PATH), program));
        // With a database the program waits at its login for the operator.
        zv::store::createDatabase(dir.filePath(QStringLiteral("db")));
        lock =
            QDir(SingleInstanceGuard::machineDirectory()).filePath(SingleInstanceGuard::Name + QStringLiteral(".lock"));
    }
    void TearDown() override
    {
        for (QProcess *p : started) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }
    QProcess *start(const QString &tmpdir)
    {
        auto *p = new QProcess;
        started << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->start(program, {});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    qint64 lockHolder() const
    {
        QFile f(lock);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return f.readLine().trimmed().toLongLong();
    }

    QTemporaryDir dir;
    QString program;
    QString lock;
    QList<QProcess *> started;
};

TEST_F(ProgramGuardTest, KilledWithoutCleanUpDoesNotBlockTheNextStart)
{
    QProcess *first = start(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockHolder() == first->processId(); }, 20000));
    first->kill();
    ASSERT_TRUE(first->waitForFinished());
    ASSERT_TRUE(QFile::exists(lock));

    QProcess *next = start(dir.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockHolder() == next->processId(); }, 20000));
}

TEST_F(ProgramGuardTest, SecondCopyWithAnotherTemporaryDirectoryIsRefused)
{
    QTemporaryDir otherTmp;
    QProcess *first = start(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockHolder() == first->processId(); }, 20000));

    QProcess *second = start(otherTmp.path());
    QByteArray err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += second->readAllStandardError();
            return err.contains("Попытка запустить вторую копию задачи!");
        },
        20000))
        << err.constData();
    EXPECT_EQ(lockHolder(), first->processId());
}

TEST(ErrorBox, ErrorEscapingAHandlerIsShownAndTheProgramGoesOn)
{
    Messages::clear();
    QPushButton failing(QStringLiteral("fails"));
    QObject::connect(&failing, &QPushButton::clicked, [] { throw std::runtime_error("Деление на ноль"); });
    int clicks = 0;
    QPushButton working(QStringLiteral("works"));
    QObject::connect(&working, &QPushButton::clicked, [&] { ++clicks; });
    failing.show();
    working.show();

    QTest::mouseClick(&failing, Qt::LeftButton);
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_EQ(Messages::shown().first().text, QStringLiteral("Деление на ноль"));

    QTest::mouseClick(&working, Qt::LeftButton);
    QTest::mouseClick(&failing, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Messages::shown().size(), 2);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    TZvApplication app(argc, argv);
    Messages::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

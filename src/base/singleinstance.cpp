#include "base/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv {

const QString SingleInstanceGuard::Name = QStringLiteral("MyMap");

namespace {

// A second copy asks the holder to show its window with SIGUSR1; the
// handler only writes a byte into a pipe that the event loop reads.
int showPipe[2] = {-1, -1};

void onShowSignal(int)
{
    const int saved = errno;
    const char c = 1;
    (void)!::write(showPipe[1], &c, 1);
    errno = saved;
}

// Installed before the holder's id is written, so a request never finds
// the signal's default action (the end of the process).
bool installShowSignal()
{
    if (showPipe[0] >= 0)
        return true;
    if (::pipe2(showPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        showPipe[0] = showPipe[1] = -1;
        return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = onShowSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGUSR1, &sa, nullptr) == 0;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &directory)
    : m_path(QDir(directory).filePath(Name + QStringLiteral(".lock")))
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the descriptor; the file stays
}

QString SingleInstanceGuard::machineDirectory() { return QStringLiteral("/tmp"); }

// The lock is the system's lock on the open file, not the file itself: it
// is held exactly as long as the holding process lives, so a copy that was
// killed at any moment (even before it wrote a line into the file) never
// blocks the next start, and a running copy is never taken for a dead one.
SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    m_last = acquireLock();
    return m_last;
}

SingleInstanceGuard::Result SingleInstanceGuard::acquireLock()
{
    if (m_fd >= 0)
        return Result::Acquired;
    const QByteArray path = QFile::encodeName(m_path);
    bool writable = true;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
        // Another user's file: locking it needs no write access.
        writable = false;
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyRunning : Result::Failed;
    }
    if (writable) {
        // The holder's process id, for whoever looks at the file and for a
        // second copy that asks it to show its window (none when the request
        // could not be received).
        const qint64 holder = installShowSignal() ? qint64(::getpid()) : 0;
        const QByteArray text =
            QByteArray::number(holder) + '\n'
            + QFile::encodeName(QCoreApplication::instance() ? QCoreApplication::applicationName() : QString()) + '\n';
        if (::ftruncate(fd, 0) == 0)
            (void)!::write(fd, text.constData(), size_t(text.size()));
    }
    m_fd = fd;
    return Result::Acquired;
}

void SingleInstanceGuard::onShowRequested(QObject *context, std::function<void()> show)
{
    if (m_fd < 0 || showPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(showPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [show = std::move(show)] {
        char buf[64];
        while (::read(showPipe[0], buf, sizeof buf) > 0) {}
        show();
    });
}

bool SingleInstanceGuard::askHolderToShow() const
{
    // Only a guard found held: the id in the file is then the holder's.
    if (m_last != Result::AlreadyRunning)
        return false;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pid = f.readLine().trimmed().toLongLong(&ok);
    const QByteArray name = f.readLine().trimmed();
    if (!ok || pid <= 1 || pid == qint64(::getpid()))
        return false;
    // The process must still be the program named in the file (a file
    // another user's copy left is not rewritten).
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!name.isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() != name.left(15))
        return false;
    return ::kill(pid_t(pid), SIGUSR1) == 0;
}

} // namespace zv

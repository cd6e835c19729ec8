#include "app/core/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv {

const QString SingleInstanceGuard::Name = QStringLiteral("MyMap");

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
        // The holder's process id, for whoever looks at the file.
        const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n'
            + QFile::encodeName(QCoreApplication::instance() ? QCoreApplication::applicationName() : QString()) + '\n';
        if (::ftruncate(fd, 0) == 0)
            (void)!::write(fd, text.constData(), size_t(text.size()));
    }
    m_fd = fd;
    return Result::Acquired;
}

} // namespace zv

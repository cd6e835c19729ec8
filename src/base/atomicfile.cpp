/*
 * Writes a file through a hidden temporary file in the target's folder, then syncs it and moves it
 * onto the final name, either replacing that file (commit) or only taking a free name
 * (commitAsNew), and syncs the folder. Calls go open, then write or device, then a commit; an
 * object destroyed uncommitted removes its temporary file. The first failure is kept as an errno
 * and an operator-facing reason, and later ones never overwrite it. Each open first removes
 * temporary files left by processes that no longer run.
 */
#include "base/atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace {

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

void syncFolder(const QString &folder)
{
    // O_DIRECTORY makes this fail on anything but a folder; a folder that cannot be opened is
    // simply not synced.
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

const QRegularExpression &tempPattern()
{
    // Matches the names open() builds; the first capture is the id of the writing process.
    static const QRegularExpression re(QStringLiteral("^\\.zv-(\\d+)-\\d+\\..+\\.part$"));
    return re;
}

} // namespace

// Values not listed fall back to the system's own text.
QString fileErrorReason(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENOENT:
        return QStringLiteral("путь не существует");
    case EFBIG:
        return QStringLiteral("превышен допустимый размер файла");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода диска");
    case EEXIST:
        return QStringLiteral("файл с таким именем уже есть");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only probes; EPERM means the process exists under another user, so it counts as
    // running.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

void removeStaleTemporaryFiles(const QString &folder)
{
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &fi : entries) {
        const auto m = tempPattern().match(fi.fileName());
        // Files of live processes, this one included, are left alone.
        if (m.hasMatch() && !processRuns(m.captured(1).toLongLong()))
            QFile::remove(fi.absoluteFilePath());
    }
}

// The temporary file as a device: writes go straight to the descriptor,
// and the first failure is kept in the owner's error.
class AtomicFile::Device : public QIODevice {
public:
    Device(int fd, AtomicFile &owner) : m_fd(fd), m_owner(owner) {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            // Loops over partial writes; an interrupted call is retried.
            const ssize_t n = ::write(m_fd, data + done, size_t(len - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, so it is reported as no space left.
                m_owner.fail(n < 0 ? errno : ENOSPC);
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    int m_fd;
    AtomicFile &m_owner;
};

AtomicFile::AtomicFile(QString finalPath) : m_final(QFileInfo(finalPath).absoluteFilePath())
{
    // A link keeps pointing at its file: the file it names is replaced.
    const QFileInfo fi(m_final);
    // Resolving the link means the rename replaces the file it names, not the link.
    if (fi.isSymLink() && !fi.symLinkTarget().isEmpty())
        m_final = fi.symLinkTarget();
}

AtomicFile::~AtomicFile()
{
    if (!m_committed)
        discard();
}

bool AtomicFile::fail(int err)
{
    // A zero code is recorded as EIO; returning false lets callers write return fail(...).
    if (m_errno == 0) {
        m_errno = err ? err : EIO;
        m_error = fileErrorReason(m_errno);
    }
    return false;
}

bool AtomicFile::open()
{
    // The serial keeps several files written at once by one process apart.
    static std::atomic<int> serial{0};
    const QFileInfo fi(m_final);
    const QString folder = fi.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // The words for what is really wrong with the folder.
        struct stat st {};
        // A path naming an existing regular file gives ENOTDIR; a missing one gives stat's ENOENT.
        return fail(::stat(encoded(folder).constData(), &st) == 0 ? ENOTDIR : errno);
    }
    removeStaleTemporaryFiles(folder);
    m_temp = QDir(folder).filePath(
        QStringLiteral(".zv-%1-%2.%3.part").arg(QCoreApplication::applicationPid()).arg(++serial).arg(fi.fileName()));
    // O_EXCL makes creation fail rather than reuse a file already there.
    const int fd = ::open(encoded(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        m_temp.clear();
        return fail(err);
    }
    // A file replaced keeps its permissions.
    struct stat old {};
    if (::stat(encoded(m_final).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    m_fd = fd;
    m_device = std::make_unique<Device>(fd, *this);
    // Unbuffered, every write reaches writeData at once, so a failure is seen by the call that
    // caused it.
    m_device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

void AtomicFile::closeDevice()
{
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QIODevice *AtomicFile::device() { return m_device.get(); }

bool AtomicFile::write(const QByteArray &bytes)
{
    if (!m_device)
        return fail(EBADF);
    // Succeeds only when all bytes went out and no earlier failure is recorded.
    return m_device->write(bytes) == bytes.size() && m_errno == 0;
}

bool AtomicFile::commit() { return finish(true); }

bool AtomicFile::commitAsNew() { return finish(false); }

void AtomicFile::setFinalPath(const QString &finalPath)
{
    m_final = QFileInfo(finalPath).absoluteFilePath();
    // Only the name-taken failure of commitAsNew is cleared, so the same written file can be
    // committed under the new name; any other failure stays.
    if (m_errno == EEXIST) {
        m_errno = 0;
        m_error.clear();
    }
}

bool AtomicFile::finish(bool replace)
{
    // No temporary file: open failed, was never called, or the file was already committed or
    // discarded.
    if (m_temp.isEmpty())
        return fail(EBADF);
    if (m_errno != 0) {
        discard();
        return false;
    }
    // Synced through a descriptor of its own: a library may have written
    // the file by its name.
    const int fd = ::open(encoded(m_temp).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        discard();
        return fail(err);
    }
    ::close(fd);
    closeDevice();
    const QByteArray from = encoded(m_temp);
    const QByteArray to = encoded(m_final);
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0) {
            const int err = errno;
            discard();
            return fail(err);
        }
    } else if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
    } else {
        const int err = errno;
        // A file system without hard links: the name is checked, then taken.
        struct stat st {};
        // lstat also counts a dangling link as a taken name.
        if (err == EEXIST || ::lstat(to.constData(), &st) == 0) {
            m_errno = EEXIST;
            m_error = fileErrorReason(EEXIST);
            // The temporary file is kept, so setFinalPath followed by commitAsNew can retry.
            return false; // the written file waits for another name
        }
        if (::rename(from.constData(), to.constData()) != 0) {
            const int err2 = errno;
            discard();
            return fail(err2);
        }
    }
    m_committed = true;
    m_temp.clear();
    // Syncing the folder records the new name itself on disk.
    syncFolder(QFileInfo(m_final).absolutePath());
    return true;
}

void AtomicFile::discard()
{
    closeDevice();
    if (!m_temp.isEmpty())
        ::unlink(encoded(m_temp).constData());
    m_temp.clear();
}

} // namespace zv

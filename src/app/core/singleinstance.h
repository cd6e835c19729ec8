#pragma once
// The guard "MyMap" that keeps a second copy of the workstation from
// starting: a lock on a file, held for the whole run. A copy that was killed
// leaves the file but not the lock, so it never blocks the next start.
#include <QString>

namespace zv {

class SingleInstanceGuard {
public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    // `directory` holds the lock; the program uses machineDirectory().
    explicit SingleInstanceGuard(const QString &directory);

    // The one place per machine where the program's guard lives: a fixed
    // directory, whatever TMPDIR a copy was started with, so that two copies
    // started with different environments still find each other.
    static QString machineDirectory();
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    Result acquire();
    QString lockPath() const { return m_path; }

    static const QString Name; // "MyMap"

private:
    QString m_path;
    int m_fd = -1; // the open file holding the lock, -1 while not held
};

} // namespace zv

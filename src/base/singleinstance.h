#pragma once
// The guard "MyMap" that keeps a second copy of the workstation from
// starting: a lock on a file, held for the whole run. A copy that was killed
// leaves the file but not the lock, so it never blocks the next start.
#include <QString>

#include <functional>

class QObject;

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

    // The holder brings its window to the front when a second copy asks it
    // to: `show` runs on the event loop of `context` for every request.
    // Only after acquire() gave Acquired.
    void onShowRequested(QObject *context, std::function<void()> show);
    // A second copy (acquire() gave AlreadyRunning) asks the holder named in
    // the lock file to show its window. False when no holder could be asked.
    bool askHolderToShow() const;

    static const QString Name; // "MyMap"

private:
    Result acquireLock();

    QString m_path;
    int m_fd = -1;                  // the open file holding the lock, -1 while not held
    Result m_last = Result::Failed; // of the last acquire()
};

} // namespace zv

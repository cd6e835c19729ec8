#pragma once
// A file written whole or not at all: the bytes go to a temporary file in
// the folder of the final name, every write unbuffered and checked, the
// file is synced, then it takes its name in one step and the folder is
// synced. A failure at any point (a full disk, a folder without the right
// to write, a kill) leaves the final name as it was: the old file or none.
// Every file the program and the tool write for the user goes through here:
// the settings file, exchange files, workbooks, printed forms.
//
// The temporary file is ".zv-<process>-<n>.<final name>.part" beside the
// final name; one that a killed process left behind is removed by the next
// opening in that folder (its process no longer runs).
#include <QIODevice>
#include <QString>

#include <memory>

namespace zv {

// The operator's words for a system error number (ENOSPC: "на диске нет места").
QString fileErrorReason(int err);

class AtomicFile {
public:
    explicit AtomicFile(QString finalPath);
    ~AtomicFile(); // a file not committed is removed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file (mode by the process's umask, like any
    // other file). False with errorString() set.
    bool open();
    // The temporary file, unbuffered: a writer (a painter, a stream) may
    // write into it directly. Every write goes straight to the system and a
    // failed one is kept (a writer that goes on regardless cannot hide it):
    // commit() then fails with its reason.
    QIODevice *device();
    QString tempPath() const { return m_temp; }
    QString finalPath() const { return m_final; }

    // Writes all bytes; false on any failure (the error is kept for commit()).
    bool write(const QByteArray &bytes);

    // Syncs the written file and gives it its final name, replacing a file of
    // that name. Bytes written by name into tempPath() (a library that opens
    // the file itself) count as well.
    bool commit();
    // The same, but the final name must not exist yet: an existing file is
    // never replaced. When it exists, error() is EEXIST and the written file
    // stays ready for another name (setFinalPath, then commitAsNew again).
    bool commitAsNew();
    // Another final name in the same folder.
    void setFinalPath(const QString &finalPath);
    // Removes the temporary file.
    void discard();

    // The reason of the last failure in the operator's words, and its number.
    QString errorString() const { return m_error; }
    int error() const { return m_errno; }

private:
    class Device;
    bool fail(int err);
    bool finish(bool replace);
    void closeDevice();

    QString m_final;
    QString m_temp;
    int m_fd = -1;
    std::unique_ptr<Device> m_device;
    QString m_error;
    int m_errno = 0;
    bool m_committed = false;
};

// Removes the temporary files of writes that a killed process of this
// machine left in the folder.
void removeStaleTemporaryFiles(const QString &folder);

// A process of this machine with this number runs (or cannot be checked).
bool processRuns(qint64 pid);

} // namespace zv

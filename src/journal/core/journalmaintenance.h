#pragma once
// Maintenance of the day's journal without widgets: the withdrawal of an
// event chosen for re-weighing, the deletion of an event (kept in the audit
// table JRNDELETED), and the snapshot picture of an event.
#include <QImage>
#include <QString>

namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

// What storing a snapshot came to: stored, or why not (the row unchanged).
struct SnapshotOutcome {
    bool stored = false;
    QString message;
};

class JournalMaintenance {
public:
    // Pictures larger than this are scaled down to it: a bitmap of a journal
    // row must not grow the journal without bound (2560 × 2048 points, 15 MB
    // as a bitmap).
    static constexpr qint64 MaxSnapshotPixels = 2560LL * 2048LL;
    // Files larger than this are not even read.
    static constexpr qint64 MaxSnapshotFileBytes = 32LL * 1024 * 1024;

    explicit JournalMaintenance(zv::store::TBVDMod1 &dm);

    // Moves the journal query BVQWrEvJrn to its last row and places
    // BVQSelEven on that event. Returns its ID_RECORD, 0 when the day has no
    // event. Engine errors are thrown as zv::store::DbError.
    int selectLatestEvent();

    // Withdraws a loaded event (mode 0 or 2) chosen for re-weighing:
    // RESFIELD_2 := -1, RESFIELD_1 := "0"; then re-reads BVQWrEvJrn. An empty
    // event is left as it is. Returns true when the row was written.
    bool withdraw(int recordId);

    // Deletes one event: its row, with who deleted it and when, is first
    // copied into JRNDELETED, and both steps are one transaction (an engine
    // error leaves the journal and the audit as they were and is thrown as
    // zv::store::DbError). The partner of a pair and the event's document
    // stay. Without a user name the user's full name is taken from USERS.
    // Returns false when no event has that ID_RECORD.
    bool deleteEvent(int recordId, int userId, const QString &userName);

    // Stores the picture of a BMP, JPEG or PNG file in PICTURECAR of the
    // event, as a bitmap; a picture of more points than MaxSnapshotPixels is
    // scaled down to it first. A file that is no picture, one that does not
    // hold the whole picture (cut short), or one over MaxSnapshotFileBytes is
    // refused with a message and the row is left unchanged.
    SnapshotOutcome storeSnapshot(int recordId, const QString &fileName);

    // The size a picture is stored at: its own, or scaled down with its
    // proportions to at most MaxSnapshotPixels points.
    static QSize snapshotSize(const QSize &size);
    // The file's bytes hold the whole picture of that format (JPEG: the end
    // marker after the last scan; PNG: the end chunk; BMP: the size its
    // header gives).
    static bool wholePicture(const QByteArray &data, const QByteArray &format);

    // The stored picture of the event (null when none is stored); `found`
    // tells whether the event exists.
    QImage snapshot(int recordId, bool *found = nullptr);

private:
    zv::store::TBVDMod1 &m_dm;
};

} // namespace zv::journal

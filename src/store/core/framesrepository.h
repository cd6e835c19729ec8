#pragma once
// The table CAMFRAMES: the frames the cameras gave when an event was
// recorded, as the cameras sent them, and the cameras that gave none with
// the reason. The first frame of an event also becomes its snapshot
// PICTURECAR when the event has none.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

class QSqlDatabase;

namespace zv::store {

struct TableDef;

// CAMFRAMES, kept outside the catalogue and created where missing.
const TableDef &framesTable();
void ensureFramesTable(const QString &connectionName);

struct CameraFrameRow {
    int id = 0;
    int eventId = 0;
    int camera = 0;         // 1 or 2
    QDateTime at;           // when the camera was asked
    QString url;            // the address asked (without user and password)
    QString problem;        // why the camera gave no frame; empty when it did
    bool inPicture = false; // the event's PICTURECAR holds this frame
    QByteArray jpeg;        // the frame as the camera sent it (empty with a problem)
};

class FramesRepository {
public:
    // Stores the outcome of each camera for the event in one transaction on
    // the connection; a frame given `snapshotBitmap` (the first good frame
    // as a bitmap) becomes the event's PICTURECAR when it holds none. The
    // identifiers are never reused. Throws DbError (nothing stored then).
    static void store(const QSqlDatabase &db, int eventId, QList<CameraFrameRow> frames,
                      const QByteArray &snapshotBitmap);
    // The frames of an event, in camera order (with their pictures unless
    // withPictures is false). Throws DbError.
    static QList<CameraFrameRow> ofEvent(const QSqlDatabase &db, int eventId, bool withPictures = true);
    // The pictures of the frames of the event whose cargo document is
    // `documentId`, in camera order. Throws DbError.
    static QList<QImage> picturesOfDocument(const QSqlDatabase &db, int documentId);
};

} // namespace zv::store

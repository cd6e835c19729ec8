/*
 * Writes and reads the camera frames of events in CAMFRAMES. store() numbers every camera outcome
 * with nextIdentifier and inserts it in one transaction. Before that, when a snapshot bitmap is
 * given, it may also fill the event's PICTURECAR and mark the first good frame as the one
 * PICTURECAR received. ofEvent() reads the rows back, with or without their JPEG bytes, and
 * picturesOfDocument() decodes the frames of the events joined to a cargo document. Times are
 * written as local ISO date and HH:mm:ss texts and are read back from the same two texts.
 */
#include "store/core/framesrepository.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/identifiers.h"
#include "store/core/sqlstatement.h"

namespace zv::store {

namespace {

using sql::engineText;
using sql::exec;
using sql::prepared;

} // namespace

// The frames are taken by value, so each one's id, eventId and inPicture can be filled in before
// it is inserted.
void FramesRepository::store(const QSqlDatabase &db, int eventId, QList<CameraFrameRow> frames,
                             const QByteArray &snapshotBitmap)
{
    // beginWrite, commit and rollback need a non-const handle, so the const one is copied; a
    // QSqlDatabase copy refers to the same connection, so every statement below runs inside this
    // transaction.
    QSqlDatabase conn = db;
    Database::beginWrite(conn);
    try {
        // pictureTaken starts true when no bitmap is given, so no frame is then marked inPicture.
        // With a bitmap, an update that touches 0 rows means the event already had a picture or no
        // longer exists, and again no frame is marked. Example: the update hits 1 row,
        // pictureTaken stays false, and the first frame with an empty problem and non-empty jpeg
        // gets inPicture.
        bool pictureTaken = snapshotBitmap.isEmpty();
        if (!pictureTaken) {
            // The snapshot of the event, unless one is there already (loaded
            // by the operator) or the event is gone.
            QSqlQuery q = prepared(db, QStringLiteral("UPDATE EVENJRN SET PICTURECAR = ? WHERE ID_RECORD = ? AND "
                                                      "(PICTURECAR IS NULL OR length(PICTURECAR) = 0)"));
            q.addBindValue(snapshotBitmap);
            q.addBindValue(eventId);
            exec(q);
            pictureTaken = q.numRowsAffected() == 0;
        }
        for (CameraFrameRow &f : frames) {
            f.eventId = eventId;
            // Taken inside the transaction; a failure later rolls back the identifier along with
            // the rows.
            f.id = nextIdentifier(db, framesTable().name, QStringLiteral("ID_FRAME"));
            // The first good frame is the one PICTURECAR received.
            if (!pictureTaken && f.problem.isEmpty() && !f.jpeg.isEmpty()) {
                f.inPicture = true;
                pictureTaken = true;
            }
            // Stored as local wall-clock date and time, the same split that ofEvent reassembles.
            const QDateTime local = f.at.toLocalTime();
            QSqlQuery q = prepared(db, QStringLiteral("INSERT INTO CAMFRAMES (ID_FRAME, ID_RECORD, CAMERA, DATE_FRAME, "
                                                      "TIME_FRAME, URL, PROBLEM, INPICTURE, FRAME) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            q.addBindValue(f.id);
            q.addBindValue(eventId);
            q.addBindValue(f.camera);
            q.addBindValue(local.date().toString(Qt::ISODate));
            q.addBindValue(local.time().toString(QStringLiteral("HH:mm:ss")));
            // URL and problem are cut to 250 characters before binding.
            q.addBindValue(sql::text(f.url.left(250)));
            q.addBindValue(sql::text(f.problem.left(250)));
            q.addBindValue(f.inPicture ? 1 : 0);
            // An empty jpeg is bound as a typed null byte array, so the column holds NULL;
            // picturesOfDocument's FRAME IS NOT NULL then skips it.
            q.addBindValue(f.jpeg.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(f.jpeg));
            exec(q);
        }
        // A failed commit throws inside the try, so the handler below still rolls back.
        if (!conn.commit())
            throw DbError(engineText(conn.lastError()));
    } catch (...) {
        // Any exception, including DbError from nextIdentifier or exec, undoes the PICTURECAR
        // update and every inserted frame before it is rethrown.
        conn.rollback();
        throw;
    }
}

// Without pictures the literal NULL takes FRAME's place, so the column count and index 7 stay the
// same and jpeg comes back empty.
QList<CameraFrameRow> FramesRepository::ofEvent(const QSqlDatabase &db, int eventId, bool withPictures)
{
    QSqlQuery q =
        prepared(db, QStringLiteral("SELECT ID_FRAME, CAMERA, DATE_FRAME, TIME_FRAME, URL, PROBLEM, "
                                    "INPICTURE, %1 FROM CAMFRAMES WHERE ID_RECORD = ? ORDER BY CAMERA, ID_FRAME")
                         .arg(withPictures ? QStringLiteral("FRAME") : QStringLiteral("NULL")));
    q.addBindValue(eventId);
    exec(q);
    QList<CameraFrameRow> rows;
    while (q.next()) {
        CameraFrameRow r;
        r.id = q.value(0).toInt();
        r.eventId = eventId;
        r.camera = q.value(1).toInt();
        // Rebuilt from the two stored texts; a text that does not parse gives an invalid
        // QDateTime, not an error.
        r.at = QDateTime(QDate::fromString(q.value(2).toString(), Qt::ISODate),
                         QTime::fromString(q.value(3).toString(), QStringLiteral("HH:mm:ss")));
        r.url = q.value(4).toString();
        r.problem = q.value(5).toString();
        r.inPicture = q.value(6).toInt() != 0;
        r.jpeg = q.value(7).toByteArray();
        rows << r;
    }
    // Checked after the loop, so a failure while stepping through rows still throws instead of
    // returning a short list.
    if (q.lastError().isValid())
        throw DbError(engineText(q.lastError()));
    return rows;
}

QList<QImage> FramesRepository::picturesOfDocument(const QSqlDatabase &db, int documentId)
{
    QSqlQuery q = prepared(db, QStringLiteral("SELECT F.FRAME FROM CAMFRAMES F JOIN EVENJRN E ON E.ID_RECORD = "
                                              "F.ID_RECORD WHERE E.ID_DOCUMEN = ? AND F.FRAME IS NOT NULL "
                                              "ORDER BY F.CAMERA, F.ID_FRAME"));
    q.addBindValue(documentId);
    exec(q);
    QList<QImage> pictures;
    while (q.next()) {
        // Rows whose bytes do not decode as JPEG are dropped, so the list may be shorter than the
        // number of frames.
        const QImage image = QImage::fromData(q.value(0).toByteArray(), "JPEG");
        if (!image.isNull())
            pictures << image;
    }
    return pictures;
}

} // namespace zv::store

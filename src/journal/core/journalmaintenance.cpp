/*
 * Maintains the event journal outside the recording of a weighing: it points the selection query
 * at the last journal row, withdraws a loaded event, deletes an event into the deleted-events
 * table, and stores or reads an event's vehicle snapshot. Each operation works on the data
 * module's datasets, and deletion also runs SQL directly on the shared connection inside one
 * transaction. After a change, the journal query BVQWrEvJrn is reopened so its views show the new
 * state. A snapshot file passes checks of its size, its format and whether it holds the whole
 * picture, is scaled to the pixel limit and is then written to PICTURECAR.
 */
#include "journal/core/journalmaintenance.h"

#include "journal/core/capturearchive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"

namespace zv::journal {

using zv::store::Database;
using zv::store::Dataset;
using zv::store::DbError;
using zv::store::TBVDMod1;

namespace {

// Throws DbError with the engine's own text, or Qt's text when the engine gives none; deleteEvent
// relies on this throw to roll its transaction back.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
}

void reopen(Dataset &q)
{
    q.close();
    q.open();
}

} // namespace

JournalMaintenance::JournalMaintenance(TBVDMod1 &dm) : m_dm(dm) {}

// Returns the ID_RECORD of the last row of BVQWrEvJrn, or 0 when that query is empty, and reopens
// BVQSelEven on that ID.
int JournalMaintenance::selectLatestEvent()
{
    Dataset &j = m_dm.BVQWrEvJrn;
    TBVDMod1::OpenIfClosed(j);
    int id = 0;
    if (!j.isEmpty()) {
        j.last();
        id = j.fieldByName(QStringLiteral("ID_RECORD")).asInt();
    }
    Dataset &s = m_dm.BVQSelEven;
    // The parameter is set on a closed dataset; the following open runs the query with it.
    s.close();
    s.setParam(QStringLiteral("IN_ID_RECORD"), id);
    s.open();
    return id;
}

// Returns false for an ID of 0 or less, for a row that is not found and for modes 1 and 3;
// otherwise it stores -1 in RESFIELD_2 and "0" in RESFIELD_1.
bool JournalMaintenance::withdraw(int recordId)
{
    if (recordId <= 0)
        return false;
    Dataset &t = m_dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    if (!t.locate(QStringLiteral("ID_RECORD"), recordId))
        return false;
    const int mode = t.fieldByName(QStringLiteral("MODE_EN_DP")).asInt();
    if (mode != 0 && mode != 2)
        return false; // an empty event is not withdrawn
    t.edit();
    try {
        t.fieldByName(QStringLiteral("RESFIELD_2")).setInteger(-1);
        t.fieldByName(QStringLiteral("RESFIELD_1")).setString(QStringLiteral("0"));
        t.post();
    } catch (...) {
        if (t.state() == Dataset::State::Edit)
            t.cancel();
        throw;
    }
    reopen(m_dm.BVQWrEvJrn);
    return true;
}

// Copies the row into the deleted-events table with the moment and the user, then deletes it. The
// user name falls back to LONGN_USER of userId and then to an empty text. Returns whether a row
// was deleted.
bool JournalMaintenance::deleteEvent(int recordId, int userId, const QString &userName)
{
    if (recordId <= 0)
        return false;
    QSqlDatabase db = Database::connection();
    zv::store::ensureDeletedEventsTable(db.connectionName());
    const zv::store::TableDef &audit = zv::store::deletedEventsTable();
    QStringList own;
    // The EVENJRN column list from the catalogue serves as both the insert list and the select
    // list, so the copy matches columns by name.
    for (const auto &c : zv::store::findTable(QStringLiteral("EVENJRN"))->columns)
        own << c.name;
    // The table component may hold the row in its page: it lets go first.
    m_dm.BVTEvenJrn.close();
    Database::beginTransaction();
    bool deleted = false;
    try {
        QSqlQuery q(db);
        // ID_DELETED is one past the table's maximum, or 1 when the table is empty. A missing
        // recordId gives the SELECT no row, so nothing is inserted.
        q.prepare(QStringLiteral("INSERT INTO %1 (ID_DELETED, DEL_DATE, DEL_TIME, DEL_USER, DEL_USERN, %2) "
                                 "SELECT COALESCE((SELECT MAX(ID_DELETED) FROM %1), 0) + 1, ?, ?, ?, "
                                 "COALESCE(NULLIF(?, ''), (SELECT LONGN_USER FROM USERS WHERE ID_USER = ?), ''), %2 "
                                 "FROM EVENJRN WHERE ID_RECORD = ?")
                      .arg(audit.name, own.join(QStringLiteral(", "))));
        const QDateTime now = zv::Clock::now();
        q.addBindValue(now.date().toString(Qt::ISODate));
        q.addBindValue(now.time().toString(QStringLiteral("hh:mm:ss")));
        q.addBindValue(userId);
        q.addBindValue(userName);
        q.addBindValue(userId);
        q.addBindValue(recordId);
        exec(q);
        // The event is deleted only once its copy exists, so every deleted row is kept in the
        // audit table.
        if (q.numRowsAffected() > 0) {
            QSqlQuery d(db);
            d.prepare(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = ?"));
            d.addBindValue(recordId);
            exec(d);
            deleted = d.numRowsAffected() > 0;
            // The crossing of the event goes with it: kept under its number
            // (given to no later event), marked as of a deleted event.
            if (db.tables().contains(zv::journal::CaptureArchiveTable, Qt::CaseInsensitive)) {
                QSqlQuery c(db);
                c.prepare(QStringLiteral("UPDATE %1 SET OUTCOME = ? WHERE ID_RECORD = ?")
                              .arg(zv::journal::CaptureArchiveTable));
                c.addBindValue(zv::journal::DeletedEventOutcome);
                c.addBindValue(recordId);
                exec(c);
            }
        }
        // The commit also runs when no row matched; deleted then stays false.
        Database::commit();
    } catch (...) {
        Database::rollback();
        throw;
    }
    reopen(m_dm.BVQWrEvJrn);
    // Only document queries that are already open are reopened; closed ones are left closed.
    for (Dataset *q : {&m_dm.BVQDoc, &m_dm.BVQDocEv})
        if (q->active())
            reopen(*q);
    return deleted;
}

// An invalid size, or one within MaxSnapshotPixels, is returned unchanged. Otherwise both sides
// are scaled by sqrt(limit / area), which keeps the proportions: if the limit were a quarter of
// the area, 4000x3000 would become 2000x1500. The loop then trims a pixel from each side until the
// product fits, and neither side drops below 1.
QSize JournalMaintenance::snapshotSize(const QSize &size)
{
    if (!size.isValid() || qint64(size.width()) * size.height() <= MaxSnapshotPixels)
        return size;
    const double scale = std::sqrt(double(MaxSnapshotPixels) / (double(size.width()) * size.height()));
    QSize s(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
    while (qint64(s.width()) * s.height() > MaxSnapshotPixels)
        s = QSize(std::max(1, s.width() - 1), std::max(1, s.height() - 1));
    return s;
}

// A decoder fills what a cut file lacks without reporting it, so completeness is judged from the
// bytes. For JPEG, an end marker must follow the last scan marker. For PNG, the IEND chunk must be
// present. For BMP, the file must be at least as long as the larger of the header's file size and
// pixel offset, both little-endian. Any other format passes.
bool JournalMaintenance::wholePicture(const QByteArray &data, const QByteArray &format)
{
    if (format == "jpeg") {
        // The end marker after the last scan: a cut file ends inside a scan's
        // data (a marker byte there is always escaped).
        const qsizetype lastScan = data.lastIndexOf(QByteArray("\xFF\xDA", 2));
        return lastScan >= 0 && data.lastIndexOf(QByteArray("\xFF\xD9", 2)) > lastScan;
    }
    if (format == "png")
        return data.contains(QByteArray("IEND"));
    if (format == "bmp") {
        // The size the header gives (0 in some writers: then the pixels'
        // offset at least).
        if (data.size() < 14)
            return false;
        auto le32 = [&data](int at) {
            return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 | quint32(quint8(data[at + 2])) << 16
                   | quint32(quint8(data[at + 3])) << 24;
        };
        const quint32 declared = le32(2), pixels = le32(10);
        return quint64(data.size()) >= std::max(declared, pixels);
    }
    return true;
}

// The checks run from the cheapest to the costliest, and the journal row is located only after the
// picture has decoded. Failures come back as a message, while an engine error during the post is
// thrown.
SnapshotOutcome JournalMaintenance::storeSnapshot(int recordId, const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        return {false, QStringLiteral("Файл \"%1\" не найден или не может быть прочитан").arg(fileName)};
    if (info.size() > MaxSnapshotFileBytes)
        return {false, QStringLiteral("Файл \"%1\" слишком велик для снимка (%2 МБ, не больше %3 МБ). Снимок не "
                                      "загружен")
                           .arg(fileName)
                           .arg(info.size() / (1024 * 1024))
                           .arg(MaxSnapshotFileBytes / (1024 * 1024))};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("Файл \"%1\" не найден или не может быть прочитан").arg(fileName)};
    const QByteArray data = file.readAll();
    file.close();
    // The image is decoded from the same bytes that wholePicture checked, rather than from the
    // file again.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    if (format != "bmp" && format != "jpeg" && format != "png")
        return {false,
                QStringLiteral("Файл \"%1\" не является рисунком BMP, JPEG или PNG. Снимок не загружен").arg(fileName)};
    // The decoders fill what a cut file lacks with grey and say nothing:
    // the file must hold the whole picture.
    if (!wholePicture(data, format))
        return {false, QStringLiteral("Файл \"%1\" повреждён или обрезан: рисунок в нём неполный. Снимок не загружен")
                           .arg(fileName)};
    // A larger photo is scaled down to the stored limit, its proportions kept.
    const QSize size = reader.size();
    const QSize stored = snapshotSize(size);
    if (stored != size)
        reader.setScaledSize(stored);
    QImage image = reader.read();
    if (image.isNull())
        return {false, QStringLiteral("Файл \"%1\" не может быть прочитан как рисунок: %2. Снимок не загружен")
                           .arg(fileName, reader.errorString())};
    // A reader that could not tell the size beforehand returns the full image, so it is scaled
    // down here.
    if (qint64(image.width()) * image.height() > MaxSnapshotPixels) {
        // A reader that could not tell the size before reading.
        image = image.scaled(snapshotSize(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    Dataset &t = m_dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    if (!t.locate(QStringLiteral("ID_RECORD"), recordId))
        return {false, QStringLiteral("Событие не найдено в журнале. Снимок не загружен")};
    t.edit();
    try {
        t.setPicture(QStringLiteral("PICTURECAR"), image);
        t.post();
    } catch (...) {
        if (t.state() == Dataset::State::Edit)
            t.cancel();
        throw;
    }
    return {true, QString()};
}

// An ID of 0 or less, or a row that is not found, gives a null image and sets *found to false when
// the pointer is given.
QImage JournalMaintenance::snapshot(int recordId, bool *found)
{
    Dataset &t = m_dm.BVTEvenJrn;
    TBVDMod1::OpenIfClosed(t);
    const bool ok = recordId > 0 && t.locate(QStringLiteral("ID_RECORD"), recordId);
    if (found)
        *found = ok;
    return ok ? t.picture(QStringLiteral("PICTURECAR")) : QImage();
}

} // namespace zv::journal

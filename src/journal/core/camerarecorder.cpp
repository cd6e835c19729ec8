/*
 * When an event has been written, this code reads the camera settings, starts a CameraFetch for
 * the event and queues it in m_fetches in the order the events came. Every finished fetch calls
 * storePending, which stores only from the front of that queue, so frames reach the store in event
 * order even when a later fetch finishes first. Storing waits in half-second steps while a
 * transaction is open. Each stored event gets one row per camera, a bitmap snapshot taken from its
 * first decodable frame, warnings for cameras that have newly failed, and one framesStored signal.
 */
#include "journal/core/camerarecorder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTimer>

#include "base/camerasettings.h"
#include "base/messages.h"
#include "journal/core/journalmaintenance.h"
#include "store/core/database.h"
#include "store/core/dberror.h"
#include "store/core/framesrepository.h"
#include "store/core/passesrepository.h"

namespace zv::journal {

namespace {

// The snapshot of the event as the snapshot window reads it: a bitmap, no
// larger than a loaded snapshot may be.
QByteArray snapshotBitmap(const QByteArray &jpeg)
{
    // The JPEG is read from memory, and the reader takes the picture's size from its header before
    // decoding, so the scaled size can be set before read().
    QBuffer in;
    in.setData(jpeg);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "JPEG");
    const QSize size = reader.size();
    // The reader scales only when the allowed size is valid and differs from the picture's own, so
    // a picture that already fits is decoded as it is.
    const QSize stored = JournalMaintenance::snapshotSize(size);
    if (stored.isValid() && stored != size)
        reader.setScaledSize(stored);
    const QImage image = reader.read();
    // A damaged body gives a null image and an empty result; storePending then tries the next good
    // shot of the same fetch.
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "BMP"))
        return {};
    return bytes;
}

} // namespace

CameraRecorder::CameraRecorder(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("CameraRecorder")); }

CameraRecorder::~CameraRecorder() = default;

void CameraRecorder::eventRecorded(int eventId)
{
    const zv::CameraSettings settings = zv::programCameraSettings();
    // Settings are read anew for each event, but m_problemsShown makes each problem a warning only
    // once per run.
    for (const QString &problem : settings.problems) {
        if (!m_problemsShown.contains(problem)) {
            m_problemsShown.insert(problem);
            zv::Messages::warning(problem);
        }
    }
    if (settings.cameras.isEmpty())
        return;
    auto *fetch = new CameraFetch(settings.cameras, settings.timeoutMs, this);
    m_fetches.append(Fetch{eventId, fetch});
    // The connection is made before start(), so a finished() emitted at once is not missed; the
    // fetch is parented to the recorder and deleted later in storePending.
    connect(fetch, &CameraFetch::finished, this, [this, fetch] { fetched(fetch); });
    fetch->start();
}

void CameraRecorder::fetched(CameraFetch *) { storePending(); }

void CameraRecorder::storePending()
{
    using zv::store::Database;
    // Only finished fetches at the head are taken. Example: the fetches of events 7 and 8 wait and
    // 8 finishes first; nothing is stored until 7 finishes, then both are stored in turn.
    while (!m_fetches.isEmpty() && m_fetches.first().fetch->isFinished()) {
        // A write inside another's transaction would be rolled back with it.
        if (zv::store::inTransaction()) {
            QTimer::singleShot(500, this, &CameraRecorder::storePending);
            return;
        }
        // From here on the fetch is out of the queue, so pending() no longer counts it.
        const Fetch f = m_fetches.takeFirst();
        const QList<CameraShot> shots = f.fetch->shots();
        f.fetch->deleteLater();
        QList<zv::store::CameraFrameRow> rows;
        QByteArray bitmap;
        int frames = 0, failures = 0;
        QStringList told;
        for (const CameraShot &s : shots) {
            zv::store::CameraFrameRow r;
            r.camera = s.camera;
            r.at = s.at;
            r.url = s.url;
            r.problem = s.problem;
            r.jpeg = s.jpeg;
            if (s.ok()) {
                ++frames;
                // A good frame clears the camera, so its next failure is told again.
                m_failingCameras.remove(s.camera);
                // Only the first shot whose decoding gives a bitmap is used; later good shots keep
                // their JPEG rows only.
                if (bitmap.isEmpty())
                    bitmap = snapshotBitmap(s.jpeg);
            } else {
                ++failures;
                // A camera that keeps failing is told only on its first failure, yet each failed
                // shot still counts in failures and keeps its row.
                if (!m_failingCameras.contains(s.camera)) {
                    m_failingCameras.insert(s.camera);
                    told << QStringLiteral("камера %1 (%2): %3").arg(s.camera).arg(s.url, s.problem);
                }
            }
            rows << r;
        }
        bool stored = true;
        try {
            zv::store::FramesRepository::store(Database::connection(), f.eventId, rows, bitmap);
        } catch (const zv::store::DbError &e) {
            // A refused store still lets the camera failures be told and framesStored be emitted,
            // with stored false.
            stored = false;
            zv::Messages::warning(
                QStringLiteral("Кадры камер взвешивания %1 не сохранены: %2").arg(f.eventId).arg(e.message()));
        }
        if (!told.isEmpty())
            zv::Messages::warning(QStringLiteral("Взвешивание %1 записано без кадра камеры: %2")
                                      .arg(f.eventId)
                                      .arg(told.join(QStringLiteral("; "))));
        emit framesStored(f.eventId, frames, failures, stored);
    }
}

} // namespace zv::journal

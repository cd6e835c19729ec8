#pragma once
// One frame from each camera, fetched at once over HTTP or HTTPS within a
// time limit. A camera that refuses, does not answer within the limit,
// answers with an error or with something that is not a whole JPEG picture
// gives no frame but a reason; none of that is an error of the caller.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "base/camerasettings.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace zv::journal {

struct CameraShot {
    int camera = 0;
    QString url;     // the address asked, without user and password
    QDateTime at;    // when the camera was asked
    QByteArray jpeg; // the picture as sent; empty with a problem
    QString problem; // why there is no picture
    bool ok() const { return problem.isEmpty() && !jpeg.isEmpty(); }
};

class CameraFetch : public QObject {
    Q_OBJECT
public:
    // An answer larger than this is no snapshot: the fetch stops there.
    static constexpr qint64 MaxFrameBytes = 16LL * 1024 * 1024;

    CameraFetch(const QList<zv::CameraSettings::Camera> &cameras, int timeoutMs, QObject *parent = nullptr);
    ~CameraFetch() override;

    // Asks every camera; finished() follows when all have answered or the
    // limit fired (at once without cameras).
    void start();
    bool isFinished() const { return m_finished; }
    // One per camera, in camera order.
    QList<CameraShot> shots() const;

signals:
    void finished();
    // The time limit fired while cameras were still being waited for.
    void limitReached();

private:
    void replyFinished(QNetworkReply *reply);
    void limitFired();
    void finishIfDone();

    QList<zv::CameraSettings::Camera> m_cameras;
    int m_timeoutMs;
    QNetworkAccessManager *m_net;
    QTimer *m_limit;
    QList<CameraShot> m_shots;
    QHash<QNetworkReply *, int> m_open; // reply -> index of its shot
    QHash<QNetworkReply *, int> m_authAsked;
    bool m_finished = false;
};

} // namespace zv::journal

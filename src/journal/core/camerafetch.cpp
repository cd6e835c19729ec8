/*
 * Fetches one frame from each configured camera over HTTP at the same time, within one overall
 * time limit. start() makes a CameraShot per camera, in the order of the list and with a shared
 * timestamp, and sends a GET for each; replies are matched to their shot through m_open, which
 * maps a reply to its camera index. replyFinished() fills in the JPEG or the reason there is none,
 * limitFired() gives up on the cameras still awaited, and finishIfDone() emits finished() once no
 * reply is left open. shots() is meant to be read after finished().
 */
#include "journal/core/camerafetch.h"

#include <QAuthenticator>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "base/clock.h"
#include "journal/core/journalmaintenance.h"

namespace zv::journal {

namespace {

// Turns a transport error into the message kept in the shot; only an SSL failure and the default
// case add Qt's own error text.
QString problemOf(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("камера отказала в соединении");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("адрес камеры не найден");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("камера не приняла пользователя и пароль");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("защищённое соединение с камерой не установлено: ") + reply->errorString();
    default:
        return QStringLiteral("ошибка связи с камерой: ") + reply->errorString();
    }
}

} // namespace

CameraFetch::CameraFetch(const QList<zv::CameraSettings::Camera> &cameras, int timeoutMs, QObject *parent)
    : QObject(parent), m_cameras(cameras), m_timeoutMs(timeoutMs), m_net(new QNetworkAccessManager(this)),
      m_limit(new QTimer(this))
{
    // One timer covers all cameras together, not each request.
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &CameraFetch::limitFired);
    connect(m_net, &QNetworkAccessManager::finished, this, &CameraFetch::replyFinished);
    connect(m_net, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply *reply, QAuthenticator *auth) {
                // -1 for a reply this object no longer awaits, which is given no credentials.
                const int i = m_open.value(reply, -1);
                if (i < 0)
                    return;
                const auto &cam = m_cameras[i];
                // Asked once: a second request means the camera refused them.
                if (cam.user.isEmpty() || m_authAsked[reply]++ > 0)
                    return;
                auth->setUser(cam.user);
                auth->setPassword(cam.password);
            });
}

// Disconnecting the manager and each reply first means the finished signals that abort() causes
// never reach replyFinished() while the object is being destroyed.
CameraFetch::~CameraFetch()
{
    // Nothing is reported any more: the replies still open are dropped.
    m_net->disconnect(this);
    for (QNetworkReply *r : m_open.keys()) {
        r->disconnect(this);
        r->abort();
    }
}

void CameraFetch::start()
{
    const QDateTime now = zv::Clock::now();
    for (int i = 0; i < m_cameras.size(); ++i) {
        CameraShot shot;
        shot.camera = m_cameras[i].number;
        // The shot keeps the address without user name and password.
        shot.url = m_cameras[i].url.toString(QUrl::RemoveUserInfo);
        shot.at = now;
        m_shots << shot;
        QNetworkRequest request(m_cameras[i].url);
        // A camera that sends elsewhere is not followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Always fetched from the camera, never from the cache, so each shot is a new frame.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply *reply = m_net->get(request);
        m_open.insert(reply, i);
        // Once more than MaxFrameBytes has arrived, the reply is aborted with its reason already
        // set, and replyFinished() keeps that reason rather than the abort's error.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
            if (received > MaxFrameBytes && m_open.contains(reply)) {
                m_shots[m_open.value(reply)].problem =
                    QStringLiteral("ответ камеры больше %1 МБ, это не снимок").arg(MaxFrameBytes / (1024 * 1024));
                reply->abort();
            }
        });
    }
    // With no cameras, finished() is still emitted, but from the event loop, so a receiver
    // connected after start() still gets it.
    if (m_cameras.isEmpty()) {
        m_finished = true;
        QTimer::singleShot(0, this, &CameraFetch::finished);
        return;
    }
    // The limit starts after all requests are sent.
    m_limit->start(m_timeoutMs);
}

QList<CameraShot> CameraFetch::shots() const { return m_shots; }

void CameraFetch::replyFinished(QNetworkReply *reply)
{
    // Each reply is deleted later whatever happens below, including replies that limitFired() has
    // already given up on.
    reply->deleteLater();
    // A reply not in m_open was handled by limitFired(), whose shot already has its reason.
    if (!m_open.contains(reply))
        return;
    const int i = m_open.take(reply);
    m_authAsked.remove(reply);
    CameraShot &shot = m_shots[i];
    if (shot.problem.isEmpty()) {
        // Status is 0 when no HTTP response came, so a network error without a status goes to
        // problemOf(), while a reply with a status other than 200 is reported by its code; a
        // redirect, not followed, gives for example "кодом HTTP 302".
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::AuthenticationRequiredError
            || (reply->error() != QNetworkReply::NoError && status == 0)) {
            shot.problem = problemOf(reply);
        } else if (status != 200) {
            shot.problem = QStringLiteral("камера ответила кодом HTTP %1").arg(status);
        } else {
            const QByteArray data = reply->readAll();
            // A whole JPEG picture: its start marker, the end after the last
            // scan, and a picture the decoder reads.
            if (!data.startsWith(QByteArray("\xFF\xD8", 2)) || !JournalMaintenance::wholePicture(data, "jpeg")
                || QImage::fromData(data, "JPEG").isNull())
                shot.problem = QStringLiteral("ответ камеры не является снимком JPEG");
            else
                shot.jpeg = data;
        }
    }
    finishIfDone();
}

// Also reached when the timer fires after the last reply, when there is nothing left to do.
void CameraFetch::limitFired()
{
    if (m_open.isEmpty())
        return;
    // The cameras still awaited give no frame; the rest is kept.
    const auto open = m_open;
    m_open.clear();
    for (auto it = open.begin(); it != open.end(); ++it) {
        CameraShot &shot = m_shots[it.value()];
        // A reason set earlier, such as an oversized answer, is kept instead of the time-out
        // message.
        if (shot.problem.isEmpty())
            shot.problem = QStringLiteral("камера не ответила за %1 мс").arg(m_timeoutMs);
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    // limitReached() comes before finished(), which finishIfDone() emits now that m_open is empty.
    emit limitReached();
    finishIfDone();
}

void CameraFetch::finishIfDone()
{
    // m_finished makes finished() fire only once, whichever of replyFinished(), limitFired() or
    // start() gets here first.
    if (m_finished || !m_open.isEmpty())
        return;
    m_finished = true;
    m_limit->stop();
    emit finished();
}

} // namespace zv::journal

// The camera frames of a weighing, against an HTTP server of the test that
// serves frames, hangs, refuses, asks for a password and sends garbage: each
// camera gives a frame or a reason, a hanging camera holds neither the
// recording nor the other camera's frame beyond the time limit, and the
// frames are stored with their event (the first as its snapshot when it has
// none). Settings: [Set Camera] of belvor.ini, the password in camera.pwd.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "base/camerasettings.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "journal/core/camerafetch.h"
#include "journal/core/camerarecorder.h"
#include "journal/core/eventrecorder.h"
#include "journaltestdb.h"
#include "store/core/framesrepository.h"
#include "store/core/journalchain.h"
#include "store/core/weightfixation.h"
#include "support/globalstate.h"
#include "support/pictures.h"
#include "support/recorderui.h"

using namespace zv::journal;
using TestDatabase = zvtest::JournalDatabase;

namespace {

using zvtest::jpegOf;

// A camera's web server: the path of the request decides the answer.
//   /frame, /frame2   a JPEG picture (red, blue)
//   /garbage          200 with text
//   /cut              200 with the first half of a JPEG
//   /missing          404
//   /auth             a JPEG for user "oper" and password "s3cret", else 401
//   /hang             reads the request and never answers
class CameraServer : public QObject {
public:
    CameraServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            }
        });
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    // An address where nothing listens.
    static QString refusing()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        const quint16 port = s.serverPort();
        s.close();
        return QStringLiteral("http://127.0.0.1:%1/frame").arg(port);
    }
    const QByteArray red = jpegOf(Qt::red);
    const QByteArray blue = jpegOf(Qt::blue, 80, 60);
    QStringList asked;

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = buffer.split('\n');
        const QByteArray path = lines.value(0).split(' ').value(1);
        asked << QString::fromLatin1(path);
        const auto answer = [s](const QByteArray &status, const QByteArray &type, const QByteArray &body,
                                const QByteArray &extra = {}) {
            s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body);
            s->disconnectFromHost();
        };
        if (path == "/frame")
            answer("200 OK", "image/jpeg", red);
        else if (path == "/frame2")
            answer("200 OK", "image/jpeg", blue);
        else if (path == "/garbage")
            answer("200 OK", "text/html", "<html>camera busy</html>");
        else if (path == "/cut")
            answer("200 OK", "image/jpeg", red.left(red.size() / 2));
        else if (path == "/auth") {
            if (buffer.contains("Authorization: Basic " + QByteArray("oper:s3cret").toBase64()))
                answer("200 OK", "image/jpeg", red);
            else
                answer("401 Unauthorized", "text/plain", "no", "WWW-Authenticate: Basic realm=\"cam\"\r\n");
        } else if (path == "/hang") {
            // Never answers.
        } else
            answer("404 Not Found", "text/plain", "no such page");
        buffer.clear();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

zv::CameraSettings::Camera camera(int number, const QString &url, const QString &user = {},
                                  const QString &password = {})
{
    zv::CameraSettings::Camera c;
    c.number = number;
    c.url = QUrl(url);
    c.user = user;
    c.password = password;
    return c;
}

TEST(CameraFetch, EachCameraGivesAFrameOrTheReasonItGaveNone)
{
    CameraServer server;
    struct Case {
        const char *name;
        QString url;
        QString user, password;
        QString problem; // empty: a frame
    };
    const QList<Case> cases = {
        {"a frame", server.url("/frame"), {}, {}, {}},
        {"garbage", server.url("/garbage"), {}, {}, QStringLiteral("не является снимком JPEG")},
        {"a cut picture", server.url("/cut"), {}, {}, QStringLiteral("не является снимком JPEG")},
        {"no such page", server.url("/missing"), {}, {}, QStringLiteral("кодом HTTP 404")},
        {"refused", CameraServer::refusing(), {}, {}, QStringLiteral("отказала в соединении")},
        {"user and password", server.url("/auth"), QStringLiteral("oper"), QStringLiteral("s3cret"), {}},
        {"a wrong password", server.url("/auth"), QStringLiteral("oper"), QStringLiteral("wrong"),
         QStringLiteral("не приняла пользователя и пароль")},
        {"hangs", server.url("/hang"), {}, {}, QStringLiteral("не ответила за 1500 мс")},
    };
    // Each camera on a fetch of its own (a fetch keeps the password a host
    // accepted, and these cameras share one host).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CameraFetch fetch({camera(2, c.url, c.user, c.password)}, 1500);
        QSignalSpy finished(&fetch, &CameraFetch::finished), limit(&fetch, &CameraFetch::limitReached);
        fetch.start();
        ASSERT_TRUE(finished.wait(20000));
        // Only the camera that hangs is given up by the limit.
        EXPECT_EQ(limit.size(), c.problem.contains(QStringLiteral("не ответила")) ? 1 : 0);
        const QList<CameraShot> shots = fetch.shots();
        ASSERT_EQ(shots.size(), 1);
        EXPECT_EQ(shots[0].camera, 2);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(shots[0].ok()) << shots[0].problem.toStdString();
            EXPECT_EQ(shots[0].jpeg, server.red);
        } else {
            EXPECT_FALSE(shots[0].ok());
            EXPECT_TRUE(shots[0].jpeg.isEmpty());
            EXPECT_TRUE(shots[0].problem.contains(c.problem)) << shots[0].problem.toStdString();
        }
    }
}

using QuietUi = zvtest::AgreeingRecorderUi;

class CameraFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        zv::Messages::clear();
        zv::settings().IntervalActualTare = 60;
        zv::settings().DecimalPoint = 0;
        zv::run().CurrUserID = 3;
        zv::Paths::setProgramDir(program.path());
        TestDatabase::addVehicle(1, QStringLiteral("А123ВС71"), "6800");
        TestDatabase::addCargo(1, QStringLiteral("Щебень"));
        TestDatabase::addDriver(1, QStringLiteral("Петров"));
        zv::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    }
    void TearDown() override
    {
        zv::Clock::reset();
        zv::Paths::setProgramDir(QString());
    }

    // belvor.ini with [Set Camera]; camera.pwd beside it when given.
    void settings(const QStringList &cameraLines, const QStringList &passwordLines = {})
    {
        QFile ini(program.filePath(QStringLiteral("belvor.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Set Camera]\r\n" + cameraLines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        ini.close();
        if (!passwordLines.isEmpty()) {
            QFile pwd(program.filePath(zv::CameraCredentialsFileName));
            ASSERT_TRUE(pwd.open(QIODevice::WriteOnly));
            pwd.write(passwordLines.join(QStringLiteral("\r\n")).toUtf8());
        }
    }

    RecordResult weigh(EventRecorder &recorder) { return recorder.InsertRecordEven(TestDatabase::loadedWeighing()); }

    static QList<zv::store::CameraFrameRow> frames(int eventId)
    {
        return zv::store::FramesRepository::ofEvent(zv::store::Database::connection(), eventId);
    }

    TestDatabase db;
    QTemporaryDir program;
    QuietUi ui;
    CameraServer server;
};

// The recording is done before any camera answers; the frame of the camera
// that answered is stored when the limit gives up the one that hangs.
TEST_F(CameraFrames, AHangingCameraHoldsNeitherTheRecordingNorTheOtherFrame)
{
    settings({QStringLiteral("Url1=") + server.url("/frame"), QStringLiteral("Url2=") + server.url("/hang"),
              QStringLiteral("TimeoutMs=400")});
    EventRecorder recorder(zv::store::TBVDMod1::instance(), ui);
    QSignalSpy stored(&recorder.cameras(), &CameraRecorder::framesStored);
    const RecordResult r = weigh(recorder);
    ASSERT_EQ(r.outcome, RecordResult::Outcome::Recorded);
    // Recorded, committed, and the cameras still being waited for.
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN WHERE ID_RECORD = %1").arg(r.recordId))
                  .toInt(),
              1);
    EXPECT_EQ(recorder.cameras().pending(), 1);
    EXPECT_TRUE(frames(r.recordId).isEmpty());

    ASSERT_TRUE(stored.wait(20000));
    EXPECT_EQ(stored.first().value(0).toInt(), r.recordId);
    EXPECT_EQ(stored.first().value(1).toInt(), 1);
    EXPECT_EQ(stored.first().value(2).toInt(), 1);
    EXPECT_TRUE(stored.first().value(3).toBool());
    EXPECT_EQ(recorder.cameras().pending(), 0);

    const QList<zv::store::CameraFrameRow> f = frames(r.recordId);
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0].camera, 1);
    EXPECT_EQ(f[0].jpeg, server.red);
    EXPECT_TRUE(f[0].inPicture);
    EXPECT_TRUE(f[0].problem.isEmpty());
    EXPECT_EQ(f[0].url, server.url("/frame"));
    EXPECT_EQ(f[1].camera, 2);
    EXPECT_TRUE(f[1].jpeg.isEmpty());
    EXPECT_FALSE(f[1].inPicture);
    EXPECT_TRUE(f[1].problem.contains(QStringLiteral("не ответила за 400 мс"))) << f[1].problem.toStdString();
    // The snapshot of the event is the first frame, as a bitmap.
    const QByteArray picture =
        TestDatabase::value(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = %1").arg(r.recordId))
            .toByteArray();
    EXPECT_TRUE(picture.startsWith("BM"));
    EXPECT_EQ(QImage::fromData(picture).size(), QSize(64, 48));
    // The operator is told of the camera that gave nothing, once.
    EXPECT_TRUE(zv::Messages::shownTexts().join('\n').contains(QStringLiteral("без кадра камеры")));
    // The frames and the snapshot went through the program: the chain holds.
    const auto audit = zv::store::auditJournal(zv::store::Database::connection().connectionName());
    EXPECT_TRUE(audit.clean()) << audit.summary().toStdString();
}

// An event that has its snapshot already keeps it; the frames go beside it,
// and the password comes from camera.pwd, never from belvor.ini.
TEST_F(CameraFrames, ASnapshotAlreadyThereStaysAndTheFramesGoBesideIt)
{
    settings({QStringLiteral("Url1=") + server.url("/auth"), QStringLiteral("Url2=") + server.url("/frame2")},
             {QStringLiteral("[Camera1]"), QStringLiteral("User=oper"), QStringLiteral("Password=s3cret")});
    const QByteArray snapshot("BM\0", 3);
    {
        QSqlQuery q = zv::store::Database::prepare(
            QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, PICTURECAR) "
                           "VALUES (50, '2026-03-02', '09:00:00', '7000', ?)"));
        q.addBindValue(snapshot);
        zv::store::Database::exec(q);
    }
    CameraRecorder cameras;
    QSignalSpy stored(&cameras, &CameraRecorder::framesStored);
    cameras.eventRecorded(50);
    ASSERT_TRUE(stored.wait(20000));
    EXPECT_EQ(stored.first().value(1).toInt(), 2);
    const QList<zv::store::CameraFrameRow> f = frames(50);
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0].jpeg, server.red);
    EXPECT_EQ(f[1].jpeg, server.blue);
    EXPECT_FALSE(f[0].inPicture);
    EXPECT_FALSE(f[1].inPicture);
    EXPECT_EQ(TestDatabase::value(QStringLiteral("SELECT PICTURECAR FROM EVENJRN WHERE ID_RECORD = 50")).toByteArray(),
              snapshot);
}

TEST(CameraSettingsFile, WhatIsReadAndWhatIsRefused)
{
    QTemporaryDir dir;
    const QString iniPath = dir.filePath(QStringLiteral("belvor.ini"));
    QFile f(iniPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Set Camera]\r\nUrl1=http://admin:secret@10.0.0.5/snap.jpg\r\nUrl2=ftp://op:hidden@10.0.0.6/snap\r\n"
            "TimeoutMs=5\r\nPrintOnWaybill=1\r\n");
    f.close();
    zv::IniFile ini(iniPath);
    ASSERT_TRUE(ini.load());
    const zv::CameraSettings s = zv::readCameraSettings(ini, nullptr);
    // The password in the address is not used, and not kept.
    ASSERT_EQ(s.cameras.size(), 1);
    EXPECT_EQ(s.cameras[0].number, 1);
    EXPECT_EQ(s.cameras[0].url.toString(), QStringLiteral("http://10.0.0.5/snap.jpg"));
    EXPECT_TRUE(s.cameras[0].password.isEmpty());
    EXPECT_EQ(s.timeoutMs, zv::CameraSettings::DefaultTimeoutMs);
    EXPECT_TRUE(s.printOnWaybill);
    ASSERT_EQ(s.problems.size(), 3) << s.problems.join('\n').toStdString();
    EXPECT_TRUE(s.problems[0].contains(QStringLiteral("camera.pwd")));
    EXPECT_FALSE(s.problems.join(' ').contains(QStringLiteral("secret")));
    EXPECT_FALSE(s.problems.join(' ').contains(QStringLiteral("hidden")));
    EXPECT_TRUE(s.problems[1].contains(QStringLiteral("Url2")));
    EXPECT_TRUE(s.problems[2].contains(QStringLiteral("TimeoutMs")));
}

} // namespace

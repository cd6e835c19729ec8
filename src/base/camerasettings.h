#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zv {

class IniFile;

// The program's own section [Set Camera]: up to two cameras named by the
// address of a snapshot (Url1=, Url2=; HTTP or HTTPS, answering with one
// JPEG picture), the time limit of a fetch in milliseconds (TimeoutMs=,
// 3000) and whether the waybill prints the frames of its event
// (PrintOnWaybill=, 0). The user and password of a camera are never written
// in belvor.ini: they are read from the file camera.pwd beside it
// (sections [Camera1] and [Camera2], keys User= and Password=).
inline const QString CameraCredentialsFileName = QStringLiteral("camera.pwd");
struct CameraSettings {
    static constexpr int MaxCameras = 2;
    static constexpr int DefaultTimeoutMs = 3000;
    static constexpr int MinTimeoutMs = 100;
    static constexpr int MaxTimeoutMs = 60000;
    struct Camera {
        int number = 1; // 1 or 2, as in the file
        QUrl url;       // without user and password
        QString user, password;
    };
    QList<Camera> cameras;
    int timeoutMs = DefaultTimeoutMs;
    bool printOnWaybill = false;
    // Values that were not used, and why (for the operator).
    QStringList problems;
};
// From the two files; `credentials` may be null (no camera.pwd).
CameraSettings readCameraSettings(const IniFile &ini, const IniFile *credentials);
// The same from belvor.ini and camera.pwd beside the program (no cameras
// when belvor.ini is missing or unreadable).
CameraSettings programCameraSettings();

} // namespace zv

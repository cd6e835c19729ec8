/*
 * Builds the camera part of the settings from an already loaded IniFile and an optional second
 * IniFile of credentials. readCameraSettings walks the numbered Url keys and keeps each usable
 * HTTP or HTTPS address as a Camera. It never fails: every value it drops or corrects becomes one
 * line of problems instead. programCameraSettings only loads the two files beside the program and
 * hands them on.
 */
#include "base/camerasettings.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "base/inifile.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/settingsfile.h"

namespace zv {

namespace {

// The start of every problem line. The value is quoted through quotedExcerpt, so a long value or
// one with control characters stays readable; callers append the reason.
QString whereText(const QString &text, const QString &section, const QString &key)
{
    return QStringLiteral("Значение \"%1\" ключа \"%2\" раздела [%3] файла %4")
        .arg(quotedExcerpt(text), key, section, SettingsFileName);
}

} // namespace

CameraSettings readCameraSettings(const IniFile &ini, const IniFile *credentials)
{
    const QString section = QStringLiteral("Set Camera");
    CameraSettings s;
    // Numbers run from 1 to MaxCameras and an empty key is skipped silently, so an empty Url1 with
    // Url2 set gives one camera numbered 2.
    for (int n = 1; n <= CameraSettings::MaxCameras; ++n) {
        const QString key = QStringLiteral("Url%1").arg(n);
        const QString text = ini.readString(section, key).trimmed();
        if (text.isEmpty())
            continue;
        QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            // Quoted without a user and password it may carry.
            QString shown = text;
            shown.replace(QRegularExpression(QStringLiteral("//[^/@]*@")), QStringLiteral("//"));
            s.problems << whereText(shown, section, key)
                              + QStringLiteral(" не является адресом HTTP или HTTPS; камера %1 не используется").arg(n);
            continue;
        }
        // A user or password inside the address is reported and dropped, but the camera itself is
        // still kept.
        if (!url.userInfo().isEmpty()) {
            // Never used from there: the file would keep it in clear.
            s.problems << QStringLiteral("Пользователь и пароль камеры %1 в ключе \"%2\" раздела [%3] файла %4 не "
                                         "используются: их место - файл %5")
                              .arg(n)
                              .arg(key, section, SettingsFileName, CameraCredentialsFileName);
            url.setUserInfo(QString());
        }
        CameraSettings::Camera c;
        c.number = n;
        c.url = url;
        // Without a credentials file the camera keeps an empty user and password.
        if (credentials) {
            const QString cam = QStringLiteral("Camera%1").arg(n);
            c.user = credentials->readString(cam, QStringLiteral("User"));
            c.password = credentials->readString(cam, QStringLiteral("Password"));
        }
        s.cameras << c;
    }
    // A missing or blank TimeoutMs is no problem and keeps DefaultTimeoutMs. Any other value that
    // toInteger rejects or that lies outside MinTimeoutMs..MaxTimeoutMs is reported, and the
    // default stays; "50" gives a problem line and 3000.
    if (const auto t = ini.value(section, QStringLiteral("TimeoutMs")); t && !t->trimmed().isEmpty()) {
        const auto v = toInteger(*t);
        if (v && *v >= CameraSettings::MinTimeoutMs && *v <= CameraSettings::MaxTimeoutMs)
            s.timeoutMs = *v;
        else
            s.problems << whereText(*t, section, QStringLiteral("TimeoutMs"))
                              + QStringLiteral(" вне допустимых значений (от %1 до %2); используется %3")
                                    .arg(CameraSettings::MinTimeoutMs)
                                    .arg(CameraSettings::MaxTimeoutMs)
                                    .arg(CameraSettings::DefaultTimeoutMs);
    }
    const auto print = ini.value(section, QStringLiteral("PrintOnWaybill"));
    // Any nonzero integer turns printing on; a missing key, "0" or text that is not a number
    // leaves it off.
    s.printOnWaybill = print && toInteger(*print).value_or(0) != 0;
    return s;
}

CameraSettings programCameraSettings()
{
    IniFile ini(Paths::inProgramDir(SettingsFileName));
    // A missing or unreadable main file gives default settings with no problems. A missing or
    // unreadable credentials file only means cameras without a user and password.
    if (!QFileInfo::exists(ini.path()) || !ini.load())
        return {};
    IniFile credentials(Paths::inProgramDir(CameraCredentialsFileName));
    const bool haveCredentials = QFileInfo::exists(credentials.path()) && credentials.load();
    return readCameraSettings(ini, haveCredentials ? &credentials : nullptr);
}

} // namespace zv

// The workstation's entry: one copy per machine, then the main window.
#include <QDir>
#include <QFile>
#include <QScreen>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ui/mainform.h"
#include "app/ui/zvapplication.h"
#include "app/wiring/workstation.h"
#include "base/clock.h"
#include "base/messages.h"
#include "base/singleinstance.h"
#include "store/core/database.h"
#include "store/core/pendingrestore.h"
#include "widgets/messageboxes.h"
#include "widgets/russianlanguage.h"
#include "widgets/titlefitting.h"

using zv::app::TMainForm;
using zv::app::TZvApplication;

namespace {

// Outside a desktop session (started by su, over ssh, from a service)
// XDG_RUNTIME_DIR is not set, and Qt would say at every start that it makes
// a directory of its own. The program names one beforehand, private to the
// user: <tmp>/zv-runtime-<uid>. A directory of that name that is not the
// user's own is left alone, and Qt's warning about it stays.
void provideRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/zv-runtime-" + QByteArray::number(::getuid());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return;
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace

int main(int argc, char **argv)
{
    provideRuntimeDir();
    TZvApplication app(argc, argv);
    zv::installRussianLanguage(app);
    zv::installTitleFitting(app);
    zv::MessageBoxes::install();

    const QString lockDir = zv::SingleInstanceGuard::machineDirectory();
    auto guard = std::make_unique<zv::SingleInstanceGuard>(lockDir);
    const auto refuse = [](const QString &text) {
        // Also on stderr, for whoever started the copy from a script.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        zv::Messages::information(text);
        return 1;
    };
    const auto acquire = [&] {
        switch (guard->acquire()) {
        case zv::SingleInstanceGuard::Result::Acquired:
            return 0;
        case zv::SingleInstanceGuard::Result::AlreadyRunning:
            // The running copy comes to the front, and the operator is told
            // why no second window opens.
            guard->askHolderToShow();
            return refuse(QStringLiteral("Попытка запустить вторую копию задачи!"));
        case zv::SingleInstanceGuard::Result::Failed:
            return refuse(QStringLiteral("Ошибка выделения памяти!"));
        }
        return 1;
    };
    if (const int refused = acquire())
        return refused;

    // A restore asked for in the maintenance window, before anything opens
    // the database. The restore takes the lock itself meanwhile.
    const QString databaseDir = zv::store::Database::directory();
    if (zv::store::requestedRestore(databaseDir)) {
        guard.reset();
        const auto restored = zv::store::runRequestedRestore(databaseDir, lockDir, zv::Clock::now());
        guard = std::make_unique<zv::SingleInstanceGuard>(lockDir);
        if (const int refused = acquire())
            return refused;
        if (restored && restored->restored)
            zv::Messages::information(restored->message);
        else if (restored)
            zv::Messages::error(restored->message);
    }

    // The main window; the data module and the shared queries are created
    // with it, every other window when it is opened.
    TMainForm mainForm;
    zv::wireWorkstation(mainForm);
    // A second copy started meanwhile brings this window to the front.
    guard->onShowRequested(&mainForm, [&mainForm] {
        if (mainForm.isMinimized())
            mainForm.showMaximized();
        mainForm.raise();
        mainForm.activateWindow();
    });
    // Without a window manager "maximised" means nothing: give the window the
    // whole screen first so it is usable on a bare X server too.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.showMaximized();
    return app.exec();
}

// The workstation's entry: one copy per machine, then the main window.
#include <QScreen>
#include <QDir>
#include <cstdio>

#include "access/ui/accesshooks.h"
#include "app/ui/mainform.h"
#include "app/core/messages.h"
#include "app/widgets/messageboxes.h"
#include "app/core/singleinstance.h"
#include "app/ui/zvapplication.h"

int main(int argc, char **argv)
{
    TZvApplication app(argc, argv);
    zv::MessageBoxes::install();

    zv::SingleInstanceGuard guard(zv::SingleInstanceGuard::machineDirectory());
    const auto refuse = [](const QString &text) {
        // Also on stderr, for whoever started the copy from a script.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        zv::Messages::information(text);
        return 1;
    };
    switch (guard.acquire()) {
    case zv::SingleInstanceGuard::Result::Acquired:
        break;
    case zv::SingleInstanceGuard::Result::AlreadyRunning:
        return refuse(QStringLiteral("Попытка запустить вторую копию задачи!"));
    case zv::SingleInstanceGuard::Result::Failed:
        return refuse(QStringLiteral("Ошибка выделения памяти!"));
    }

    // The main window first; the data module, the axle weights window and the
    // two report forms of the run are created right after it.
    TMainForm mainForm;
    // Login, passwords, change of operator, group rights and the users page.
    zv::access::installHooks();
    zv::access::attachUsersPage(
        [&mainForm](QWidget *page, std::function<void()> prepare) { mainForm.setUsersPage(page, std::move(prepare)); },
        [&mainForm] { mainForm.leavePages(); });
    // Without a window manager "maximised" means nothing: give the window the
    // whole screen first so it is usable on a bare X server too.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.showMaximized();
    return app.exec();
}

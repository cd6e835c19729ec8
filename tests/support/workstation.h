#pragma once
// The workstation as the program starts it — wired, its dialogs widened to
// their titles — on the operator's 1366x768 screen, with an administrator
// (who sees every window) logged in by the test's script.
#include <QApplication>
#include <QCoreApplication>

#include <memory>

#include "app/wiring/workstation.h"
#include "support/mainwindow.h"
#include "widgets/titlefitting.h"

namespace zvtest {

inline TMainForm *startAdministratorsWorkstation(std::unique_ptr<TMainForm> &window, ScriptedChecks &checks)
{
    static const bool titlesFitted = (zv::installTitleFitting(*qApp), true);
    (void)titlesFitted;
    window = std::make_unique<TMainForm>();
    TMainForm *w = window.get();
    zv::wireWorkstation(*w);
    w->setOperatorChecks(&checks);
    w->resize(1366, 768);
    checks.onLogin = [](QWidget *) {
        zv::run().CurrUserID = 1;
        zv::run().CurrUserGroup = zv::GroupAdministrator;
        return true;
    };
    checks.onForcedPasswordChange = nullptr;
    w->show();
    QCoreApplication::processEvents();
    return w;
}

} // namespace zvtest

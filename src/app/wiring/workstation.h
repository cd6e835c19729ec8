#pragma once
// The one place where every subsystem plugs its windows into the main
// window: the steps of the start (login, forced password change, group
// rights), the journal password, the change of operator, the users page and
// the handlers of the actions whose windows live in other subsystems. The
// program and the main-window tests call it alike.
namespace zv::app {
class TMainForm;
}

namespace zv {

void wireWorkstation(zv::app::TMainForm &window);

} // namespace zv

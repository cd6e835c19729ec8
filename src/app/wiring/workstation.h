#pragma once
// The one place where windows of different subsystems meet: the access
// subsystem's checks and rights handed to the main window, the main window's
// commands opening the windows of the reference books, reports, exchange and
// passwords, the weighing page's buttons opening search dialogs, reference
// books, the cargo document and the snapshot. The program and the tests of
// the main window call it alike.
namespace zv::app {
class TMainForm;
}
namespace zv::documents {
struct DocumentOpening;
}
class QWidget;

namespace zv {

void wireWorkstation(zv::app::TMainForm &window);

// The cargo document window of the weighing page's documents grid, modal
// over `parent`, with its "..." buttons opening the search dialogs and the
// reference books of its lists.
void openCargoDocument(const zv::documents::DocumentOpening &opening, QWidget *parent);

} // namespace zv

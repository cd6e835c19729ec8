/*
 * Runs every event through Qt's normal dispatch; an exception escaping a handler is shown in the
 * error box instead of ending the event loop.
 */
#include "app/ui/zvapplication.h"

#include <exception>

#include "base/messages.h"

namespace zv::app {

TZvApplication::TZvApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TZvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        zv::Messages::error(QString::fromUtf8(e.what()));
    } catch (...) {
        zv::Messages::error(QStringLiteral("Неизвестная ошибка"));
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

} // namespace zv::app

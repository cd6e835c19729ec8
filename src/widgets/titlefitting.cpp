#include "widgets/titlefitting.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>

namespace zv {
namespace {

// Room beside the title: the window's icon and the bar's three buttons.
constexpr int TitleBarExtras = 160;

class TitleFittingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // As a window is shown, and when a shown window's title changes (a
        // dialog that names its user or mode as it opens).
        if (!watched->isWidgetType())
            return false;
        auto *dialog = static_cast<QWidget *>(watched);
        if (event->type() != QEvent::Show && !(event->type() == QEvent::WindowTitleChange && dialog->isVisible()))
            return false;
        if (!dialog->isWindow() || dialog->windowTitle().isEmpty() || dialog->windowType() == Qt::Popup
            || dialog->windowType() == Qt::ToolTip)
            return false;
        int needed = widthForTitle(dialog, dialog->windowTitle());
        if (const QScreen *screen = dialog->screen())
            needed = std::min(needed, screen->availableGeometry().width());
        if (dialog->width() < needed && dialog->maximumWidth() >= needed)
            dialog->resize(needed, dialog->height());
        return false;
    }
};

} // namespace

int widthForTitle(const QWidget *window, const QString &title)
{
    // Title bars use a slightly larger, bold face than the window's text.
    QFont f = window->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    return QFontMetrics(f).horizontalAdvance(title) + TitleBarExtras;
}

void installTitleFitting(QApplication &app) { app.installEventFilter(new TitleFittingFilter(&app)); }

} // namespace zv

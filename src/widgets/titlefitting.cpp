#include "widgets/titlefitting.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QWindow>

#include <algorithm>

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
        if (event->type() == QEvent::Show && !(dialog->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            fitToScreen(dialog);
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

void fitToScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize room(free.width() - frame.left() - frame.right(), free.height() - frame.top() - frame.bottom());
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    // The frame's top left corner, kept so that the whole frame is on the screen.
    const int width = size.width() + frame.left() + frame.right();
    const int height = size.height() + frame.top() + frame.bottom();
    const QPoint at = window->pos();
    const QPoint onScreen(std::max(free.left(), std::min(at.x(), free.right() + 1 - width)),
                          std::max(free.top(), std::min(at.y(), free.bottom() + 1 - height)));
    if (onScreen != at)
        window->move(onScreen);
}

void installTitleFitting(QApplication &app) { app.installEventFilter(new TitleFittingFilter(&app)); }

} // namespace zv

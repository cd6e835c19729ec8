#pragma once
// Windows never show their titles cut: a dialog narrower than its title is
// widened, as it is first shown, to the room the title takes in the title
// bar (text, icon and the bar's buttons), within the screen.
class QApplication;
class QString;
class QWidget;

namespace zv {

void installTitleFitting(QApplication &app);

// The width a window needs to show `title` whole in its title bar.
int widthForTitle(const QWidget *window, const QString &title);

} // namespace zv

#pragma once
// Windows never show their titles cut: a dialog narrower than its title is
// widened, as it is first shown, to the room the title takes in the title
// bar (text, icon and the bar's buttons), within the screen. Nor do they
// reach past the screen: a window larger than the screen's free area is
// made smaller, one standing past its edge is moved back onto it.
class QApplication;
class QString;
class QWidget;

namespace zv {

void installTitleFitting(QApplication &app);

// Keeps `window` with its frame inside the free area of its screen.
void fitToScreen(QWidget *window);

// The width a window needs to show `title` whole in its title bar.
int widthForTitle(const QWidget *window, const QString &title);

} // namespace zv

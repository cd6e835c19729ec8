#pragma once
// The picture strip across the top of the login and password dialogs.
#include <QWidget>

class QFormLayout;
class QPushButton;

namespace zv::access {

class BannerStrip : public QWidget {
public:
    explicit BannerStrip(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The layout of those dialogs: the strip, the form's fields, and the two
// buttons at the right below them.
void layOutUnderBanner(QWidget *dialog, QFormLayout *form, QPushButton *ok, QPushButton *cancel);

// Centres a top-level dialog on the screen it is shown on.
void centerOnScreen(QWidget *w);

} // namespace zv::access

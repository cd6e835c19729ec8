/*
 * Draws the blue banner at the top of the login and password dialogs and lays those dialogs out.
 * layOutUnderBanner puts the strip above the form and a right-aligned button row, and the dialogs
 * call centerOnScreen when they are shown.
 */
#include "access/ui/bannerstrip.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zv::access {

BannerStrip::BannerStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    // The strip is fixed vertically, so it keeps the 56-pixel height of sizeHint while it
    // stretches to the dialog's width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BannerStrip::sizeHint() const { return {320, 56}; }

void BannerStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0.0, QColor(0x1f, 0x3c, 0x78));
    g.setColorAt(1.0, QColor(0x6f, 0x9c, 0xd8));
    p.fillRect(rect(), g);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    p.setFont(f);
    p.setPen(Qt::white);
    // Both texts use the same 14-pixel inset as the side margins of the body in layOutUnderBanner.
    p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ZV"));
    QFont s = font();
    p.setFont(s);
    p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("по-осное взвешивание"));
}

void centerOnScreen(QWidget *w)
{
    // A widget not yet placed on a screen falls back to the primary screen; with no screen at all
    // the widget stays where it is.
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = w->frameGeometry();
    frame.moveCenter(area.center());
    w->move(frame.topLeft());
}

void layOutUnderBanner(QWidget *dialog, QFormLayout *form, QPushButton *ok, QPushButton *cancel)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(dialog);
    // Zero side and top margins let the strip reach the dialog's edges; only the bottom keeps 10
    // pixels below the buttons.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new BannerStrip(dialog));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 8, 14, 0);
    body->addLayout(form);
    body->addLayout(buttons);
    layout->addLayout(body);
}

} // namespace zv::access

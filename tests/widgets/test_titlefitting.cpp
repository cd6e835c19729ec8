// Dialogs narrower than their titles are widened as they are shown, so the
// title bar reads whole ("Смена пароля п…ователя admin" was all it showed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>

#include "widgets/titlefitting.h"

namespace {

TEST(TitleFitting, NarrowDialogIsWidenedToItsTitle)
{
    static bool installed = false;
    if (!installed) {
        zv::installTitleFitting(*qApp);
        installed = true;
    }
    const struct {
        const char *title;
        int width;
        bool widened;
    } cases[] = {
        {"Смена пароля пользователя admin", 200, true},
        {"Установка пароля журнала", 150, true},
        {"Экспорт журнала в Excel", 900, false}, // wide enough already
    };
    for (const auto &c : cases) {
        QDialog d;
        d.setWindowTitle(QString::fromUtf8(c.title));
        d.resize(c.width, 120);
        d.show();
        QCoreApplication::processEvents();
        const int needed = zv::widthForTitle(&d, d.windowTitle());
        EXPECT_GE(d.width(), needed) << c.title;
        EXPECT_EQ(d.width() > c.width, c.widened) << c.title;
        d.close();
    }

    // A plain window (the axle table), and a dialog that names its mode in
    // the title after it was shown.
    QWidget axles;
    axles.setWindowTitle(QStringLiteral("Таблица весов по осям"));
    axles.resize(120, 200);
    axles.show();
    QCoreApplication::processEvents();
    EXPECT_GE(axles.width(), zv::widthForTitle(&axles, axles.windowTitle()));
    QDialog later;
    later.setWindowTitle(QStringLiteral("Смена пароля"));
    later.resize(100, 120);
    later.show();
    later.setWindowTitle(QStringLiteral("Смена пароля для журнала событий"));
    QCoreApplication::processEvents();
    EXPECT_GE(later.width(), zv::widthForTitle(&later, later.windowTitle()));
}

// A window larger than the screen, or standing past its edge, is brought
// wholly onto the screen as it is shown; one that fits stays as it is.
TEST(TitleFitting, WindowsAreKeptOnTheScreen)
{
    static bool installed = false;
    if (!installed) {
        zv::installTitleFitting(*qApp);
        installed = true;
    }
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *name;
        QRect asked;
        bool changed;
    } cases[] = {
        {"larger than the screen", QRect(free.topLeft(), free.size() + QSize(300, 200)), true},
        {"past the right edge", QRect(free.right() - 100, free.top() + 10, 400, 300), true},
        {"past the bottom", QRect(free.left() + 10, free.bottom() - 50, 400, 300), true},
        {"on the screen", QRect(free.left() + 20, free.top() + 40, 400, 300), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog d;
        d.setWindowTitle(QStringLiteral("Отчет"));
        d.resize(c.asked.size());
        d.move(c.asked.topLeft());
        d.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(free.contains(d.frameGeometry())) << d.frameGeometry().x() << "," << d.frameGeometry().y() << " "
                                                      << d.frameGeometry().width() << "x" << d.frameGeometry().height();
        EXPECT_EQ(d.size() != c.asked.size() || d.pos() != c.asked.topLeft(), c.changed);
        d.close();
    }
}

} // namespace

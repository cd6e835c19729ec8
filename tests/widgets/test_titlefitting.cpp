// Dialogs narrower than their titles are widened as they are shown, so the
// title bar reads whole ("Смена пароля п…ователя admin" was all it showed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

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

} // namespace

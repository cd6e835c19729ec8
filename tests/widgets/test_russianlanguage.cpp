// The toolkit's own windows in Russian: the texts of its dialogs and
// standard buttons from its Russian translation, Russian month names in its
// calendars, while the program's number format (the point) stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "widgets/russianlanguage.h"

namespace {

bool cyrillic(const QString &text)
{
    static const QRegularExpression letters(QStringLiteral("[А-Яа-яЁё]"));
    return letters.match(text).hasMatch();
}

class RussianToolkit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QLocale::setDefault(QLocale::c()); // as the main window sets it
        installed = zv::installRussianLanguage(*qApp);
    }
    static bool installed;
};
bool RussianToolkit::installed = false;

TEST_F(RussianToolkit, DialogTextsAndButtons)
{
    ASSERT_TRUE(installed) << "qtbase_ru not found (Debian package qt6-translations-l10n)";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    for (QAbstractButton *b : buttons.buttons())
        EXPECT_TRUE(cyrillic(b->text()) || b->text() == QStringLiteral("OK")) << b->text().toStdString();
    EXPECT_TRUE(cyrillic(buttons.button(QDialogButtonBox::Cancel)->text()));

    QFileDialog dialog(nullptr, QStringLiteral("Сохранить в PDF"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QCoreApplication::processEvents();
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        EXPECT_TRUE(cyrillic(label->text())) << name << ": " << label->text().toStdString();
    }
    dialog.close();
}

TEST_F(RussianToolkit, CalendarNamesMonthsInRussianNumbersKeepThePoint)
{
    ASSERT_TRUE(installed);
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 13));
    calendar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar.locale().language(), QLocale::Russian);
    auto *month = calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(month);
    EXPECT_TRUE(month->text().contains(QStringLiteral("екабр"))) << month->text().toStdString();
    // The program's own conversions keep the point.
    EXPECT_EQ(QLocale().toString(12.5), QStringLiteral("12.5"));
}

} // namespace

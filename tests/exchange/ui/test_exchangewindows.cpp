// The exchange windows driven as the operator drives them: the cargo
// synchronisation, the journal export with its period dialog and the export
// file of the weighing page. How the main window opens them is
// tests/app/test_wiring.cpp.
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include "base/clock.h"
#include "base/cp1251.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/settingsvalues.h"
#include "exchange/core/exchangefixture.h"
#include "exchange/core/xlsxreader.h"
#include "exchange/ui/exchangeactions.h"
#include "journal/ui/weighingpage.h"
#include "support/gui.h"
#include "widgets/filedialogs.h"

using zv::Button;
using zv::Messages;
using zvtest::child;
using zvtest::TempDatabase;

namespace {

// Stands in for the desktop's program for spreadsheets.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    DesktopOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class ExchangeWindowsTest : public zvtest::ExchangeFixture {
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        zv::settings().Path1C = exchangeDir;
        zv::FileDialogs::clearNext();
    }
    void TearDown() override
    {
        zv::FileDialogs::clearNext();
        ExchangeFixture::TearDown();
    }
    static int rows(QWidget *w, const char *grid) { return child<QTableView>(w, grid)->model()->rowCount(); }
    static void click(QWidget *w, const char *button) { child<QPushButton>(w, button)->click(); }
    static QString cell(QWidget *w, const char *grid, int row, int col)
    {
        auto *m = child<QTableView>(w, grid)->model();
        return m->data(m->index(row, col)).toString();
    }
    QString writeItems(const QString &text)
    {
        QFile f(exchangeDir + QStringLiteral("/Перенос.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zv::toCp1251(text));
        return f.fileName();
    }
};

TEST_F(ExchangeWindowsTest, TheSyncWindowLoadsTheItemListAndBringsTheReferenceIntoLine)
{
    const QString file = writeItems(QStringLiteral("\"00-00000101\",\"Щебень гранитный фракции 5-20\"\r\n"
                                                   "\"00-00000501\",\"Керамзит, фракция 10-20\"\r\n"
                                                   "\r\n"
                                                   "\"00-00000502\",\"Цемент М500\"\r\n"));
    bool ran = false;
    zvtest::onNextModal([&](QWidget *w) {
        ran = true;
        EXPECT_EQ(w->objectName(), QStringLiteral("BVSyncRefForm"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Синхронизация справочника \"Виды грузов\" с 1С"));
        EXPECT_EQ(rows(w, "DBGridCargo"), 2);
        EXPECT_EQ(rows(w, "DBGridMemCargo"), 0);

        // Before any import there is nothing to synchronise with.
        click(w, "BtSync");
        EXPECT_EQ(Messages::shown().size(), 1);
        EXPECT_EQ(Messages::shown().value(0).kind, zv::ShownMessage::Warning);
        Messages::clear();

        Messages::queueAnswer(Button::Yes);
        zv::FileDialogs::setNextFileName(file);
        click(w, "BtImport");
        EXPECT_EQ(Messages::shownTexts(),
                  (QStringList{"Если выгрузка справочника \"Номенклатура\" в 1С проведена, нажмите <Yes>.",
                               "Из справочника \"Номенклатура\" перенесено 3 записей\nПропущено строк: 1\n"
                               "строка 3: пустая строка"}));
        EXPECT_EQ(rows(w, "DBGridMemCargo"), 3);
        EXPECT_EQ(cell(w, "DBGridMemCargo", 1, 1), QStringLiteral("Керамзит, фракция 10-20"));
        Messages::clear();

        click(w, "BtSync");
        EXPECT_EQ(Messages::shownTexts(),
                  QStringList{"Синхронизация справочника \"Виды грузов\" завершена.\nПереименовано: 1\nДобавлено: 2\n"
                              "Пропущено: 1\nБез изменений: 0"});
        EXPECT_EQ(rows(w, "DBGridCargo"), 4);
        EXPECT_EQ(TempDatabase::column(QStringLiteral("SELECT ID_CARGO || ' ' || NAMECARGO FROM CARGO ORDER BY 1")),
                  (QStringList{"1 Щебень гранитный фракции 5-20", "2 Песок строительный", "3 Керамзит, фракция 10-20",
                               "4 Цемент М500"}));
        Messages::clear();

        // Not confirmed: the list is emptied and no file is asked for.
        Messages::queueAnswer(Button::No);
        zv::FileDialogs::setNextFileName(file);
        click(w, "BtImport");
        EXPECT_EQ(rows(w, "DBGridMemCargo"), 0);
        EXPECT_EQ(Messages::shown().size(), 1);
        zv::FileDialogs::clearNext();
        Messages::clear();

        // The file dialog starts in the exchange folder with "Перенос.txt";
        // cancelling it says so.
        QString startDir, startName;
        zvtest::onNextModal(
            [&](QWidget *dialog) {
                auto *fd = qobject_cast<QFileDialog *>(dialog);
                ASSERT_NE(fd, nullptr);
                startDir = fd->directory().absolutePath();
                startName = fd->selectedFiles().value(0);
                fd->reject();
            },
            w);
        Messages::queueAnswer(Button::Yes);
        click(w, "BtImport");
        EXPECT_EQ(startDir, exchangeDir);
        EXPECT_TRUE(startName.endsWith(QStringLiteral("/Перенос.txt"))) << startName.toStdString();
        EXPECT_EQ(Messages::shownTexts().value(1),
                  QStringLiteral("Вы не выбрали файл! Вернитесь к диалогу \"Открыть файл\"-кнопка \"Импорт из 1С\""));
        click(w, "BtExit");
    });
    zv::exchange::openCargoSync(nullptr);
    EXPECT_TRUE(ran);
}

TEST_F(ExchangeWindowsTest, TheJournalWindowShowsThePeriodAndTransfersItIntoAWorkbook)
{
    const QDate d(2026, 3, 5);
    addEvent(1, d, QStringLiteral("09:05:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    addEvent(2, d, QStringLiteral("09:30:00"), 1, 1, 0, QStringLiteral("7300"), QString());
    addEvent(3, d.addDays(1), QStringLiteral("10:00:00"), 2, 2, 1, QStringLiteral("25000"), QStringLiteral("17000"));
    zv::Clock::setFixed(QDateTime(d, QTime(12, 0)));
    DesktopOpener desktop;

    const auto setPeriod = [](QWidget *w, const QString &beg, const QString &end, bool expectClosed) {
        bool shown = false;
        zvtest::onNextModal(
            [&](QWidget *dialog) {
                shown = true;
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Установка периода для журнала"));
                auto *b = child<QLineEdit>(dialog, "DateEditBeg");
                auto *e = child<QLineEdit>(dialog, "DateEditEnd");
                EXPECT_TRUE(b->text().isEmpty());
                zvtest::typeText(b, beg);
                zvtest::typeText(e, end);
                child<QPushButton>(dialog, "BtOk")->click();
                EXPECT_EQ(dialog->isVisible(), !expectClosed);
                if (dialog->isVisible())
                    child<QPushButton>(dialog, "BtCancel")->click();
            },
            w);
        click(w, "BtWrite");
        EXPECT_TRUE(shown);
    };

    bool ran = false;
    zvtest::onNextModal([&](QWidget *w) {
        ran = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Экспорт журнала событий в программу \"Excel\""));
        EXPECT_EQ(rows(w, "DBGrid1"), 2); // today
        EXPECT_EQ(cell(w, "DBGrid1", 0, 0), QStringLiteral("05.03.2026"));

        setPeriod(w, QStringLiteral("06.03.2026"), QStringLiteral("05.03.2026"), false);
        EXPECT_EQ(Messages::shownTexts(), QStringList{"Начало периода (06.03.2026) позже его окончания (05.03.2026)"});
        setPeriod(w, QStringLiteral("31.02.2026"), QString(), false);
        EXPECT_TRUE(Messages::shownTexts().value(1).contains(QStringLiteral("31.02.2026")));
        EXPECT_EQ(rows(w, "DBGrid1"), 2);
        Messages::clear();

        // An empty box keeps the date in force: here the first day.
        setPeriod(w, QString(), QStringLiteral("6.3.2026"), true);
        EXPECT_TRUE(Messages::shown().isEmpty());
        EXPECT_EQ(rows(w, "DBGrid1"), 3);

        // The file dialog is answered with a name without extension.
        zv::FileDialogs::setNextFileName(exchangeDir + QStringLiteral("/март"));
        click(w, "BtCreateTable");
        // The dialog proposed the period's name in the exchange folder.
        EXPECT_TRUE(zv::FileDialogs::lastProposed().endsWith(QStringLiteral("/Журнал 05.03.2026-06.03.2026.xlsx")))
            << zv::FileDialogs::lastProposed().toStdString();
        // The weighing without a net weight is named, with the reason.
        ASSERT_EQ(Messages::shown().size(), 1) << Messages::shownTexts().join('\n').toStdString();
        EXPECT_TRUE(Messages::shown().first().text.startsWith(
            QStringLiteral("Выгружено 2 из 3 событий: 05.03.2026 09:30:00 ВЗВЕШИВАНИЕ ТС ПУСТОГО А123ВС71 не "
                           "выгружены, потому что у них нет веса нетто")))
            << Messages::shown().first().text.toStdString();
        Messages::clear();

        // No program takes the workbook: the operator learns where it is.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "noSuchSlot");
        zv::FileDialogs::setNextFileName(exchangeDir + QStringLiteral("/второй.xlsx"));
        click(w, "BtCreateTable");
        ASSERT_EQ(Messages::shown().size(), 1);
        EXPECT_TRUE(Messages::shown().first().text.contains(exchangeDir + QStringLiteral("/второй.xlsx")))
            << Messages::shown().first().text.toStdString();
        EXPECT_TRUE(QFile::exists(exchangeDir + QStringLiteral("/второй.xlsx")));
        click(w, "BtExit");
    });
    zv::exchange::openJournalExport(nullptr);
    ASSERT_TRUE(ran);

    const QString path = exchangeDir + QStringLiteral("/март.xlsx");
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    const zvtest::XlsxSheet s = zvtest::readXlsx(path);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.rows.keys(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(s.text(3, 6), QStringLiteral("Песок строительный"));
    EXPECT_EQ(s.text(4, 6), QStringLiteral("Щебень гранитный фр. 5-20"));
}

TEST_F(ExchangeWindowsTest, TheWeighingPagesExportSaysWhatItWroteOrWhyNot)
{
    const QDate d(2026, 3, 5);
    addEvent(1, d, QStringLiteral("09:05:00"), 1, 1, 2, QStringLiteral("19620"), QStringLiteral("12320"));
    addEvent(2, d, QStringLiteral("09:30:00"), 1, 1, 0, QStringLiteral("7300"), QString());
    zv::Clock::setFixed(QDateTime(d, QTime(12, 0)));

    zv::exchange::exportWeighingTo1C(nullptr, 1);
    EXPECT_EQ(Messages::shownTexts(),
              QStringList{QStringLiteral("Файл - 05.03.2026_1.xls записан в каталог ") + exchangeDir});
    EXPECT_TRUE(QFile::exists(exchangeDir + QStringLiteral("/05.03.2026_1.xls")));
    Messages::clear();

    zv::exchange::exportWeighingTo1C(nullptr, 2);
    EXPECT_EQ(Messages::shownTexts(),
              QStringList{"Указатель должен стоять в таблице на строке, где записан \"Вес груза\""});
    Messages::clear();

    zv::settings().Path1C.clear();
    zv::exchange::exportWeighingTo1C(nullptr, 1);
    ASSERT_EQ(Messages::shown().size(), 1);
    EXPECT_EQ(Messages::shown().first().kind, zv::ShownMessage::Error);
    EXPECT_TRUE(Messages::shown().first().text.contains(QStringLiteral("\"Path1C\"")));
    EXPECT_EQ(TempDatabase::scalar(QStringLiteral("SELECT MAX(NUMBER_W) FROM NUMBERW")), QStringLiteral("1"));
}

} // namespace

#include "test_exchangewindows.moc"

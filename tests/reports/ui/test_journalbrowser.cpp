// The journal browser driven through its window on a real database: a
// two-row filter built with the lookup boxes and the value dialog, applied
// and removed; a refused condition; the column choice; the preview and its
// PDF; a filter of several pages of the grid on both engines.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "base/messages.h"
#include "reports/core/journalquery.h"
#include "reports/core/reportstestdb.h"
#include "reports/ui/journalbrowser.h"
#include "store/core/passesrepository.h"
#include "support/fixtures.h"
#include "support/globalstate.h"
#include "support/gui.h"
#include "support/pdfwords.h"
#include "support/pgserver.h"
#include "support/waitfor.h"
#include "widgets/filedialogs.h"

using namespace zv::reports;
using zvtest::child;

namespace {

class JournalBrowser : public zvtest::CleanStateTest {
protected:
    void SetUp() override
    {
        form = std::make_unique<TBVEvenJrnForm>();
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        zv::FileDialogs::clearNext();
        closeReadOnlyConnection();
    }

    template<typename T>
    T *c(const char *name)
    {
        return child<T>(form.get(), name);
    }
    void choose(const char *box, const QString &text)
    {
        auto *b = c<QComboBox>(box);
        const int i = b->findText(text);
        ASSERT_GE(i, 0) << box << " lacks " << text.toStdString();
        b->setCurrentIndex(i);
    }
    // "..." on the current row: `fill` acts inside the value dialog.
    void valueDialog(const std::function<void(QWidget *)> &fill)
    {
        zvtest::onNextModal([fill](QWidget *dlg) {
            fill(dlg);
            child<QPushButton>(dlg, "BtInt")->click();
        });
        c<QToolButton>("BtValue")->click();
    }
    QStringList column(int col)
    {
        auto *m = c<QTableView>("DBGrid2")->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    // Row 1: event date from 01.12.2025 to 31.01.2026 through the date boxes.
    void dateRow()
    {
        c<QToolButton>("NavInsert")->click();
        choose("LCBField1", QStringLiteral("Дата события"));
        choose("LCBField2", IntervalOperation);
        valueDialog([](QWidget *dlg) {
            ASSERT_TRUE(child<QDateEdit>(dlg, "DEdit2")->isVisible());
            child<QDateEdit>(dlg, "DEdit1")->setDate(QDate(2025, 12, 1));
            child<QDateEdit>(dlg, "DEdit2")->setDate(QDate(2026, 1, 31));
        });
    }
    // Row 2: net weight below 10000, typed into the value box.
    void weightRow()
    {
        c<QToolButton>("NavInsert")->click();
        choose("LCBField1", QStringLiteral("Вес нетто"));
        choose("LCBField2", QStringLiteral("меньше"));
        valueDialog([](QWidget *dlg) {
            ASSERT_FALSE(child<QLineEdit>(dlg, "EditConst2")->isVisible());
            zvtest::typeText(child<QLineEdit>(dlg, "EditConst1"), QStringLiteral("10000"));
        });
    }

    zvtest::ReportsDatabase db;
    std::unique_ptr<TBVEvenJrnForm> form;
};

TEST_F(JournalBrowser, TwoRowFilterAppliedAndRemoved)
{
    // The first opening of a run shows no result yet.
    EXPECT_EQ(c<QTableView>("DBGrid2")->model()->rowCount(), 0);
    dateRow();
    weightRow();
    auto *grid = c<QTableView>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("01.12.2025"));
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QStringLiteral("31.01.2026"));
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), QStringLiteral("10000"));

    // Without the joining word the filter is refused, naming the row, and
    // nothing runs.
    zv::Messages::clear();
    c<QPushButton>("BtFilOn")->click();
    ASSERT_EQ(zv::Messages::shownTexts().size(), 1);
    EXPECT_TRUE(zv::Messages::shownTexts()[0].startsWith(QStringLiteral("Строка 1 ")))
        << zv::Messages::shownTexts()[0].toStdString();
    EXPECT_TRUE(c<QPlainTextEdit>("MemoSQL")->toPlainText().isEmpty());
    EXPECT_EQ(c<QTableView>("DBGrid2")->model()->rowCount(), 0);
    EXPECT_TRUE(c<QPushButton>("BtFilOn")->isEnabled());

    // The joining word on the first row.
    c<QToolButton>("NavFirst")->click();
    EXPECT_EQ(c<QComboBox>("LCBField1")->currentText(), QStringLiteral("Дата события"));
    choose("LCBField5", QStringLiteral("AND"));
    EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("AND"));

    zv::Messages::clear();
    c<QPushButton>("BtFilOn")->click();
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join("|").toStdString();
    EXPECT_EQ(column(7), QStringList({"9500", "500"}));
    EXPECT_EQ(column(1), QStringList({"31.12.2025", "15.01.2026"}));
    EXPECT_EQ(c<QLineEdit>("EditCountRec")->text(), QStringLiteral("2"));
    EXPECT_EQ(c<QLineEdit>("EditSumW")->text(), QStringLiteral("10000"));
    EXPECT_FALSE(c<QPushButton>("BtFilOn")->isEnabled());
    EXPECT_EQ(c<QPlainTextEdit>("MemoSQL")->toPlainText().split('\n'),
              QStringList({"Дата события значение в интевале (от и до) \"01.12.2025\" и \"31.01.2026\" и",
                           "Вес нетто меньше \"10000\""}));
    EXPECT_TRUE(c<QPlainTextEdit>("MemoSQL")->isReadOnly());

    c<QPushButton>("BtFilOff")->click();
    EXPECT_EQ(c<QTableView>("DBGrid2")->model()->rowCount(), 7);
    EXPECT_TRUE(c<QLineEdit>("EditCountRec")->text().isEmpty());
    EXPECT_TRUE(c<QLineEdit>("EditSumW")->text().isEmpty());
    EXPECT_TRUE(c<QPushButton>("BtFilOn")->isEnabled());
    EXPECT_TRUE(c<QPlainTextEdit>("MemoSQL")->toPlainText().isEmpty());
    // The conditions stay for the next filter.
    EXPECT_EQ(grid->model()->rowCount(), 2);
}

TEST_F(JournalBrowser, ValueDialogListsAndMessages)
{
    // "..." without field and operation.
    c<QToolButton>("NavInsert")->click();
    zv::Messages::clear();
    c<QToolButton>("BtValue")->click();
    EXPECT_EQ(zv::Messages::shownTexts(), QStringList({"Значение \"Поле\" и \"Оператор\" должны быть установлены"}));

    // A driver from the list of the reference table.
    choose("LCBField1", QStringLiteral("Водитель"));
    choose("LCBField2", QStringLiteral("равно"));
    QStringList offered;
    valueDialog([&offered](QWidget *dlg) {
        auto *list = child<QComboBox>(dlg, "DBCB");
        for (int i = 0; i < list->count(); ++i)
            offered << list->itemText(i);
        list->setCurrentIndex(list->findText(QStringLiteral("Смирнов Алексей Петрович")));
    });
    EXPECT_TRUE(offered.contains(QStringLiteral("Иванов Иван Иванович")));
    c<QPushButton>("BtFilOn")->click();
    EXPECT_EQ(column(11), QStringList({"Смирнов Алексей Петрович", "Смирнов Алексей Петрович"}));

    // An empty weight box keeps the dialog open with its message.
    c<QPushButton>("BtFilOff")->click();
    choose("LCBField1", QStringLiteral("Вес (брутто)"));
    EXPECT_TRUE(c<QComboBox>("LCBField2")->currentText().isEmpty()); // a new field clears the operation
    choose("LCBField2", IntervalOperation);
    zv::Messages::clear();
    bool stayed = false;
    zvtest::onNextModal([&stayed](QWidget *dlg) {
        child<QLineEdit>(dlg, "EditConst1")->setText(QStringLiteral("1000"));
        child<QPushButton>(dlg, "BtInt")->click();
        stayed = dlg->isVisible();
        child<QPushButton>(dlg, "BtExit")->click();
    });
    c<QToolButton>("BtValue")->click();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(zv::Messages::shownTexts(), QStringList({"Значение \"от\" и \"до\" должны быть заполнены"}));

    // "Почистить" asks, then empties the conditions.
    zv::Messages::queueAnswer(zv::Button::Yes);
    c<QPushButton>("BtDelT")->click();
    EXPECT_EQ(c<QTableView>("DBGrid1")->model()->rowCount(), 0);
}

TEST_F(JournalBrowser, ColumnChoiceHidesTheUncheckedColumns)
{
    zvtest::onNextModal([](QWidget *dlg) {
        auto *left = child<QListWidget>(dlg, "ChLBN");
        auto *right = child<QListWidget>(dlg, "ChLBF");
        // Only captions are on screen.
        EXPECT_TRUE(left->isVisible());
        EXPECT_FALSE(right->isVisible());
        left->item(1)->setCheckState(Qt::Checked);
        left->setCurrentRow(6);
        left->item(6)->setCheckState(Qt::Checked);
        EXPECT_EQ(right->item(6)->checkState(), Qt::Checked);
        child<QPushButton>(dlg, "BtOk")->click();
    });
    c<QPushButton>("BtListF")->click();
    auto *grid = c<QTableView>("DBGrid2");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(grid->isColumnHidden(i), i != 1 && i != 6) << i;
    // "Выбор" with nothing checked hides every column; "Отметить все" shows them all.
    zvtest::onNextModal([](QWidget *dlg) { child<QPushButton>(dlg, "BtOk")->click(); });
    c<QPushButton>("BtListF")->click();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(grid->isColumnHidden(i)) << i;
    zvtest::onNextModal([](QWidget *dlg) {
        child<QPushButton>(dlg, "BtSel")->click();
        child<QPushButton>(dlg, "BtOk")->click();
    });
    c<QPushButton>("BtListF")->click();
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(grid->isColumnHidden(i)) << i;
}

TEST_F(JournalBrowser, PreviewPrintsTheFilteredRowsAsPdf)
{
    dateRow();
    c<QPushButton>("BtFilOn")->click();
    ASSERT_EQ(c<QLineEdit>("EditCountRec")->text(), QStringLiteral("5"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report")); // ".pdf" is added
    zv::FileDialogs::setNextFileName(file);
    QString title;
    zvtest::onNextModal([&title](QWidget *dlg) {
        title = dlg->windowTitle();
        auto *save = dlg->findChild<QAction *>(QStringLiteral("ActSavePdf"));
        ASSERT_NE(save, nullptr);
        save->trigger();
        dlg->close();
    });
    zv::Messages::clear();
    c<QPushButton>("cxButton1")->click();
    EXPECT_EQ(title, QStringLiteral("Отчет по журналу событий"));
    ASSERT_EQ(zv::Messages::shownTexts().size(), 1);
    EXPECT_TRUE(zv::Messages::shownTexts()[0].startsWith(QStringLiteral("Отчет сохранен")));
    const QList<QStringList> pages = zvtest::pdfWordsPerPage(file + QStringLiteral(".pdf"));
    ASSERT_EQ(pages.size(), 1);
    // Each weight as often as the filtered events print it: 7300 is the gross
    // of event 2 and the tare of event 1 (19620 - 12320), 25500 only the tare
    // of event 3 (35000 - 9500): event 6 (gross 25500) and event 7 (1500)
    // are not in the period.
    const struct {
        const char *weight;
        int times;
    } printed[] = {{"19620", 1}, {"7300", 2}, {"35000", 1}, {"20000", 1}, {"900", 1}, {"25500", 1}, {"1500", 0}};
    for (const auto &w : printed)
        EXPECT_EQ(pages[0].count(QLatin1String(w.weight)), w.times) << w.weight;
    EXPECT_TRUE(pages[0].contains(QStringLiteral("(нетто):")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("32320")));
    // The dialog proposed a name by the period of the filtered events, in
    // the documents folder (nothing saved before in this run).
    EXPECT_EQ(zv::FileDialogs::lastProposed(), QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                                   .filePath(QStringLiteral("Отчет_20.12.2025-15.01.2026.pdf")));
}

// The grid has the event's time beside its date, and the event's column is
// wide enough for the longest kind of event whole (a loaded and an empty
// weighing differ only at the end of the name).
TEST_F(JournalBrowser, TheTimeColumnAndTheWholeEventName)
{
    dateRow();
    c<QPushButton>("BtFilOn")->click();
    auto *grid = c<QTableView>("DBGrid2");
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Время"));
    EXPECT_EQ(column(2).value(0), QStringLiteral("10:00:00"));
    const QFontMetrics metrics(grid->font());
    for (const char *name : {"ПОВТОРНОЕ ВЗВЕШИВАНИЕ ТС С ГРУЗОМ", "ВЗВЕШИВАНИЕ ТС БЕЗ ИДЕНТИФИКАЦИИ"})
        EXPECT_GT(grid->columnWidth(0), metrics.horizontalAdvance(QString::fromUtf8(name))) << name;
    for (const QString &shown : column(0))
        EXPECT_GT(grid->columnWidth(0), metrics.horizontalAdvance(shown)) << shown.toStdString();
}

// Choosing a field while there is no condition row starts the first row.
TEST_F(JournalBrowser, FieldChosenWithoutRowStartsOne)
{
    choose("LCBField1", QStringLiteral("Гос. номер ТС"));
    auto *grid = c<QTableView>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Гос. номер ТС"));
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

// The cell "Значение 1" keeps a typed value and has its own "..." button.
TEST_F(JournalBrowser, ValueCellTypedOrChosen)
{
    c<QToolButton>("NavInsert")->click();
    choose("LCBField1", QStringLiteral("Вес (брутто)"));
    choose("LCBField2", QStringLiteral("больше"));
    auto *grid = c<QTableView>("DBGrid1");
    const QModelIndex cell = grid->model()->index(0, 2);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto *edit = c<QLineEdit>("ValueCellEdit");
    zvtest::typeText(edit, QStringLiteral("1000"));
    zvtest::onNextModal([](QWidget *dlg) {
        zvtest::typeText(child<QLineEdit>(dlg, "EditConst1"), QStringLiteral("30000"));
        child<QPushButton>(dlg, "BtInt")->click();
    });
    c<QToolButton>("BtCellValue")->click();
    // The dialog opens once the cell's editor has closed.
    EXPECT_TRUE(zvtest::waitFor([grid] { return grid->model()->index(0, 2).data().toString() == "30000"; }));
    c<QPushButton>("BtFilOn")->click();
    EXPECT_EQ(column(6), QStringList({"35000"}));
}

// Screen readers hear each input control's caption; Tab follows the reading
// order of the strip of lookup boxes.
TEST_F(JournalBrowser, CaptionsAndTabOrder)
{
    const std::pair<const char *, const char *> names[] = {{"LCBField1", "Поле"},
                                                           {"LCBField2", "Оператор"},
                                                           {"LCBField5", "Союз"},
                                                           {"EditCountRec", "Кол-во записей"},
                                                           {"EditSumW", "Сумма (вес нетто)"}};
    for (const auto &[name, caption] : names)
        EXPECT_EQ(c<QWidget>(name)->accessibleName(), QString::fromUtf8(caption)) << name;
    // The control Tab reaches next (the edit line inside a box belongs to the box).
    auto next = [](QWidget *w) {
        QWidget *n = w->nextInFocusChain();
        while (n && n != w && (n->focusPolicy() == Qt::NoFocus || w->isAncestorOf(n)))
            n = n->nextInFocusChain();
        return n;
    };
    const char *order[] = {"LCBField1", "LCBField2", "BtValue", "LCBField5", "DBGrid1", "MemoSQL", "DBGrid2"};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(next(c<QWidget>(order[i - 1])), c<QWidget>(order[i])) << order[i - 1];
}

// A long report shows its progress; "Отмена" there stops it and closes the
// preview.
TEST_F(JournalBrowser, LongReportCanBeCancelled)
{
    zvtest::TempDatabase::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                              "i < 3000) INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, WCARGO) "
                                              "SELECT 100 + i, '2026-05-01', '1' FROM n"));
    c<QPushButton>("BtFilOff")->click(); // the whole journal
    bool progressSeen = false;
    int previewTicksAfterCancel = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible() && !p->wasCanceled()) {
                progressSeen = true;
                p->cancel();
            }
            // A preview still open long after the cancel is closed here, so
            // that the test fails instead of waiting.
            if (progressSeen && qobject_cast<QPrintPreviewDialog *>(w) && w->isVisible()
                && ++previewTicksAfterCancel > 200)
                w->close();
        }
    });
    watch.start();
    c<QPushButton>("cxButton1")->click(); // returns when the preview has closed
    watch.stop();
    EXPECT_TRUE(progressSeen);
    EXPECT_LE(previewTicksAfterCancel, 200);
}

// Leaving with a filter on and opening again: the grid shows what it showed,
// the conditions are gone and the next filter starts from the journal query.
TEST_F(JournalBrowser, ReopenedWindowStartsAfresh)
{
    dateRow();
    c<QPushButton>("BtFilOn")->click();
    c<QPushButton>("cxButton2")->click();
    EXPECT_FALSE(form->isVisible());
    form = std::make_unique<TBVEvenJrnForm>();
    form->show();
    EXPECT_EQ(c<QTableView>("DBGrid2")->model()->rowCount(), 5);
    EXPECT_EQ(c<QTableView>("DBGrid1")->model()->rowCount(), 0);
    EXPECT_TRUE(c<QPushButton>("BtFilOn")->isEnabled());
    weightRow();
    c<QPushButton>("BtFilOn")->click();
    EXPECT_EQ(c<QLineEdit>("EditCountRec")->text(), QStringLiteral("3"));
}

} // namespace
namespace {

// "Проезды без взвешивания": the crossings of the period without a weighing
// in the journal, and with the switch off every crossing of it.
TEST_F(JournalBrowser, PassesWithoutAWeighingInTheirWindow)
{
    const QSqlDatabase conn = zv::store::Database::connection();
    const QDate day = zv::Clock::today();
    const auto pass = [&](QTime time, int event) {
        const QDateTime begin(day, time);
        const int id = zv::store::PassesRepository::begin(conn, begin, QStringLiteral("15000"));
        zv::store::PassesRepository::end(conn, id, begin, begin.addSecs(6), QStringLiteral("15000"),
                                         QStringLiteral("fall"));
        if (event)
            zv::store::PassesRepository::linkToEvent(conn, event, begin, begin);
    };
    pass(QTime(8, 0), 0);
    pass(QTime(8, 30), 1);  // an event of the journal
    pass(QTime(9, 0), 999); // an event no longer in the journal
    QStringList seen;
    bool all = false;
    zvtest::onNextModal([&](QWidget *dlg) {
        EXPECT_EQ(child<QCheckBox>(dlg, "ChBUnrecorded")->accessibleName(), QStringLiteral("Только без взвешивания"));
        EXPECT_EQ(child<QDateEdit>(dlg, "DateEditFrom")->accessibleName(), QStringLiteral("С"));
        auto *grid = child<QTableView>(dlg, "DBGridPasses");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            seen << grid->model()->index(r, 1).data().toString() + QLatin1Char(' ')
                        + grid->model()->index(r, 4).data().toString();
        EXPECT_EQ(child<QLineEdit>(dlg, "EditCountPasses")->text(), QStringLiteral("2"));
        child<QCheckBox>(dlg, "ChBUnrecorded")->setChecked(false);
        child<QPushButton>(dlg, "BtShow")->click();
        all = child<QLineEdit>(dlg, "EditCountPasses")->text() == QStringLiteral("3");
        child<QPushButton>(dlg, "BtClose")->click();
    });
    c<QPushButton>("BtPasses")->click();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("08:00:00 без взвешивания"), QStringLiteral("09:00:00 999 (удалено)")}));
    EXPECT_TRUE(all);
}

// A filter selecting more rows than the grid's page, on either engine: the
// count and the sum of every selected row, the grid's first page, then
// "Последняя запись" reads every row once in the order of arrival.
class JournalBrowserEngines : public ::testing::TestWithParam<zvtest::Engine> {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
    }
    void TearDown() override
    {
        form.reset();
        closeReadOnlyConnection();
        zvtest::resetGlobalState();
    }

    zvtest::EngineDatabase db{GetParam()};
    std::unique_ptr<TBVEvenJrnForm> form;
};

TEST_P(JournalBrowserEngines, FilterOfSeveralPagesShowsEveryRow)
{
    // Event i weighs i and arrives i-th, with a smaller identifier and an
    // earlier date than the one before it; every other has a net weight.
    QStringList rows;
    for (int i = 1; i <= 450; ++i)
        rows << QStringLiteral("(%1, '%2', '10:00:00', '%3', '%4')")
                    .arg(1000 - i)
                    .arg(QDate(2026, 12, 31).addDays(-i).toString(Qt::ISODate))
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("5") : QString());
    zv::store::Database::exec(
        QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, RESFIELD_1) VALUES ")
        + rows.join(QLatin1Char(',')));
    form = std::make_unique<TBVEvenJrnForm>();
    form->show();
    auto c = [this](const char *name) { return child<QWidget>(form.get(), name); };
    child<QToolButton>(form.get(), "NavInsert")->click();
    auto *field = child<QComboBox>(form.get(), "LCBField1");
    field->setCurrentIndex(field->findText(QStringLiteral("Вес (брутто)")));
    auto *op = child<QComboBox>(form.get(), "LCBField2");
    op->setCurrentIndex(op->findText(QStringLiteral("больше")));
    zvtest::onNextModal([](QWidget *dlg) {
        zvtest::typeText(child<QLineEdit>(dlg, "EditConst1"), QStringLiteral("20"));
        child<QPushButton>(dlg, "BtInt")->click();
    });
    child<QToolButton>(form.get(), "BtValue")->click();
    zv::Messages::clear();
    child<QPushButton>(form.get(), "BtFilOn")->click();
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join("|").toStdString();
    EXPECT_EQ(child<QLineEdit>(form.get(), "EditCountRec")->text(), QStringLiteral("430"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "EditSumW")->text(), QString::number(5 * 215));
    auto *grid = qobject_cast<QTableView *>(c("DBGrid2"));
    ASSERT_NE(grid, nullptr);
    EXPECT_LT(grid->model()->rowCount(), 430);
    child<QToolButton>(form.get(), "ResLast")->click();
    QList<int> shown, expected;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        shown << grid->model()->index(r, 6).data().toInt();
    for (int i = 21; i <= 450; ++i)
        expected << i;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(grid->currentIndex().row(), 429);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalBrowserEngines, zvtest::bothEngines(), zvtest::engineName);

} // namespace

/*
 * Runs the window that shows the journal of a period and writes its weighings into an Excel
 * workbook. The grid reads the shared query BVQImpJrn, which openPeriod() reopens with m_beg and
 * m_end each time the period changes and after every export. The first show sets the period to
 * today; "Установить период" asks for new dates through TBVSetPeriodForm. "Перенос данных в Excel"
 * asks for a file name, runs exportJournalWorkbook() under a cancellable progress dialog, then
 * opens the workbook with the desktop's program and reports skipped events or a workbook that
 * could not be opened.
 */
#include "exchange/ui/journalexportform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/messages.h"
#include "base/settingsvalues.h"
#include "exchange/core/exchangeerror.h"
#include "exchange/core/journalworkbook.h"
#include "exchange/ui/periodform.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberrorbox.h"
#include "widgets/filedialogs.h"
#include "widgets/gridheadings.h"
#include "widgets/keyboardmanners.h"

namespace zv::exchange {

namespace {

using zv::store::DbErrorKind;

// Dates, times and vehicle numbers are centred, codes and weights right-aligned, names
// left-aligned.
constexpr auto kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr auto kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr auto kCentre = Qt::AlignCenter;

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// The query is not opened here: the first show sets the period and opens it.
TBVImpJrnForm::TBVImpJrnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVImpJrnForm"));
    setWindowTitle(QStringLiteral("Экспорт журнала событий в программу \"Excel\""));
    setModal(true);
    resize(1000, 600);

    auto &dm = zv::store::TBVDMod1::instance();
    m_model = new zv::store::DatasetModel(&dm.BVQImpJrn, this);
    m_model->setColumns({
        {QStringLiteral("DATE_EVEN"), QStringLiteral("Дата"), kCentre},
        {QStringLiteral("TIME_EVEN"), QStringLiteral("Время"), kCentre},
        {QStringLiteral("STATENUMB"), QStringLiteral("Гос. №  ТС"), kCentre},
        {QStringLiteral("CODCARGO"), QStringLiteral("Код груза"), kRight},
        {QStringLiteral("NAMECARGO"), QStringLiteral("Наименование груза"), kLeft},
        {QStringLiteral("WCARGO"), QStringLiteral("Вес брутто"), kRight},
        {QStringLiteral("RESFIELD_1"), QStringLiteral("Вес нетто"), kRight},
    });
    const QString title = QStringLiteral("Журнал событий комплекса \"ZV\" ");
    DBGrid1 = new QTableView(this);
    zv::letTabLeave(DBGrid1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The title ends with a space in the label; the accessible name is given without it.
    DBGrid1->setAccessibleName(title.trimmed());
    keepHeadingsWhole(DBGrid1);

    BtWrite = button("BtWrite", QStringLiteral("Установить период"), this);
    BtCreateTable = button("BtCreateTable", QStringLiteral("Перенос данных в Excel"), this);
    BtExit = button("BtExit", QStringLiteral("Выход"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtWrite);
    buttons->addWidget(BtCreateTable);
    buttons->addStretch();
    buttons->addWidget(BtExit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title, this));
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);

    setTabOrder(DBGrid1, BtWrite);
    setTabOrder(BtWrite, BtCreateTable);
    setTabOrder(BtCreateTable, BtExit);

    connect(BtWrite, &QPushButton::clicked, this, &TBVImpJrnForm::BtWriteClick);
    connect(BtCreateTable, &QPushButton::clicked, this, &TBVImpJrnForm::BtCreateTableClick);
    connect(BtExit, &QPushButton::clicked, this, &TBVImpJrnForm::BtExitClick);
}

// showEvent runs on every show, but only the first one sets the period, so showing the window
// again keeps the period chosen and the rows read.
void TBVImpJrnForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TBVImpJrnForm::FormShow()
{
    // Both ends are today: a one-day period.
    m_beg = m_end = Clock::today();
    openPeriod();
}

void TBVImpJrnForm::openPeriod()
{
    // The query is closed, given the period as IN_DATE_BEG and IN_DATE_END and opened again; a
    // DbError is shown by guardDb under the query's display name.
    auto &q = zv::store::TBVDMod1::instance().BVQImpJrn;
    zv::store::guardDb(DbErrorKind::Open, q.displayName(), [&] {
        q.close();
        q.setParam(QStringLiteral("IN_DATE_BEG"), m_beg);
        q.setParam(QStringLiteral("IN_DATE_END"), m_end);
        q.open();
    });
}

void TBVImpJrnForm::BtWriteClick()
{
    // The dialog starts from the period in force; on cancel nothing changes and the query is not
    // reopened.
    TBVSetPeriodForm dialog(this, m_beg, m_end);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog accepts only a begin date not after the end date, so the query always gets an
    // ordered period.
    m_beg = dialog.periodBegin();
    m_end = dialog.periodEnd();
    openPeriod();
}

void TBVImpJrnForm::BtCreateTableClick()
{
    // In the exchange folder when the site has one, else where files were
    // last saved (or the documents folder).
    const QString start = settings().Path1C.trimmed().isEmpty()
                              ? FileDialogs::proposedPath(defaultWorkbookName(m_beg, m_end))
                              : QDir(settings().Path1C).filePath(defaultWorkbookName(m_beg, m_end));
    // An empty path means the operator cancelled the save dialog.
    QString path = FileDialogs::saveFile(this, QStringLiteral("Сохранить журнал событий в книгу Excel"), start,
                                         QStringLiteral("Книга Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    // Any other extension gets ".xlsx" added: "report" becomes "report.xlsx" and "report.xls"
    // becomes "report.xls.xlsx", while "report.XLSX" is kept as typed.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");

    // The range 0..100 only holds until the first callback with a total, which replaces the
    // maximum.
    QProgressDialog progress(QStringLiteral("Перенос данных в Excel..."), QStringLiteral("Отмена"), 0, 100, this);
    progress.setObjectName(QStringLiteral("ProgressExcel"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // A short export finishes before the dialog appears at all.
    progress.setMinimumDuration(500);
    // Without this, reaching the maximum would close the dialog before the export returns; it is
    // closed explicitly on every path instead.
    progress.setAutoClose(false);
    progress.setValue(0);
    const auto step = [&progress](qint64 done, qint64 total) {
        if (total > 0) {
            // The total is capped at 2^30 so it fits the dialog's int range.
            progress.setMaximum(int(std::min<qint64>(total, 1 << 30)));
            progress.setValue(int(std::min(done, total)));
        }
        // Lets the dialog repaint and notice a click on "Отмена" while the export runs in this
        // thread.
        QApplication::processEvents();
        // Returning false makes exportJournalWorkbook() stop and leave no file.
        return !progress.wasCanceled();
    };

    WorkbookResult result;
    try {
        // The number of decimal places for weights comes from the DecimalPoint setting.
        result = exportJournalWorkbook(path, m_beg, m_end, settings().DecimalPoint, step);
    } catch (const ExchangeError &e) {
        progress.close();
        Messages::error(e.message());
        return;
    } catch (const zv::store::DbError &e) {
        progress.close();
        zv::store::showDbError(DbErrorKind::Work, QString(), e);
        return;
    }
    progress.close();
    // The grid starts again at the period's first row.
    openPeriod();
    // A cancelled export gets only this message; the grid has already been reopened.
    if (result.cancelled) {
        Messages::information(QStringLiteral("Перенос данных прерван: файл не записан"));
        return;
    }
    // The events left out are named, with the reason; when no program takes
    // the workbook, the same message says where it is.
    QString told = result.skipped > 0 ? workbookSummary(result) : QString();
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // When no program opens the workbook, its full path and the number of rows written are added
    // after the summary, separated by a blank line, or form the message alone.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        told += (told.isEmpty() ? QString() : QStringLiteral("\n\n"))
                + QStringLiteral("Книга записана в файл %1 (строк: %2), но программа для её открытия не найдена: "
                                 "откройте файл вручную")
                      .arg(shown)
                      .arg(result.written);
    // A workbook that opened, with nothing skipped, ends the export without any message.
    if (!told.isEmpty())
        Messages::information(told);
}

void TBVImpJrnForm::BtExitClick() { close(); }

} // namespace zv::exchange

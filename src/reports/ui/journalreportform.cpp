#include "reports/ui/journalreportform.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QToolBar>

#include "base/messages.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "store/core/dberrorbox.h"
#include "widgets/filedialogs.h"
#include "widgets/titlefitting.h"

namespace zv::reports {

namespace {

// The progress window of a long report: the bar runs through the rows read,
// then again through the rows laid out and the pages drawn; cancelling stops
// the work at any of them.
ReportProgress progressOf(QProgressDialog *dlg)
{
    return [dlg](const ReportStep &step) {
        if (!dlg)
            return true;
        const auto share = [&](qint64 done, qint64 total) {
            return total > 0 ? int(double(std::min(done, total)) / double(total) * dlg->maximum()) : dlg->maximum();
        };
        switch (step.stage) {
        case ReportStep::Reading:
            dlg->setValue(int(std::min<qint64>(step.done, dlg->maximum())));
            break;
        case ReportStep::LayingOut:
            dlg->setLabelText(QStringLiteral("Разметка страниц отчета..."));
            dlg->setValue(share(step.done, step.total));
            break;
        case ReportStep::Drawing:
            dlg->setLabelText(QStringLiteral("Вывод страниц отчета: %1 из %2").arg(step.done).arg(step.total));
            dlg->setValue(share(step.done, step.total));
            break;
        case ReportStep::Finishing:
            dlg->setLabelText(QStringLiteral("Запись отчета..."));
            dlg->setValue(dlg->maximum());
            break;
        }
        return !dlg->wasCanceled();
    };
}

std::unique_ptr<QProgressDialog> progressWindow(QWidget *parent, qint64 expectedRows)
{
    if (expectedRows < TBVRepEJForm::ProgressFromRows)
        return nullptr;
    auto dlg = std::make_unique<QProgressDialog>(QStringLiteral("Формирование отчета по журналу событий..."),
                                                 QStringLiteral("Отмена"), 0,
                                                 int(std::min<qint64>(expectedRows, INT_MAX)), parent);
    dlg->setObjectName(QStringLiteral("ReportProgress"));
    dlg->setWindowTitle(QStringLiteral("Отчет по журналу событий"));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setMinimumDuration(0);
    dlg->setValue(0);
    return dlg;
}

void showQueryError(const store::DbError &e)
{
    store::showDbError(store::DbErrorKind::Open, store::DisplayName::EvenJrn, e);
}

} // namespace

bool TBVRepEJForm::render(QWidget *parent, QPagedPaintDevice &device, const std::optional<Condition> &condition,
                          qint64 expectedRows)
{
    try {
        const ReportRowSource rows = JournalReport::journalRows(condition);
        auto progress = progressWindow(parent, expectedRows);
        const ReportOutcome out =
            JournalReport::draw(device, rows, progressOf(progress.get()), condition ? condition->words : QStringList(),
                                JournalReport::unrecordedPassCounter(condition));
        return !out.cancelled;
    } catch (const store::DbError &e) {
        showQueryError(e);
        return false;
    }
}

void TBVRepEJForm::preview(QWidget *parent, const std::optional<Condition> &condition, qint64 expectedRows)
{
    // The query is tried first: a failing one shows its error and no preview.
    try {
        JournalReport::journalRows(condition);
    } catch (const store::DbError &e) {
        showQueryError(e);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(JournalReport::title());
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("BVRepEJPreview"));
    dlg.setWindowTitle(JournalReport::title());
    if (QToolBar *bar = dlg.findChild<QToolBar *>()) {
        QAction *pdf = bar->addAction(QStringLiteral("Сохранить в PDF"));
        pdf->setObjectName(QStringLiteral("ActSavePdf"));
        QObject::connect(pdf, &QAction::triggered, &dlg,
                         [&dlg, condition, expectedRows] { savePdf(&dlg, condition, expectedRows); });
    }
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&dlg, condition, expectedRows](QPrinter *p) {
        if (!render(&dlg, *p, condition, expectedRows))
            QTimer::singleShot(0, &dlg, &QDialog::reject); // cancelled: no preview
    });
    dlg.resize(1100, 780);
    zv::fitToScreen(&dlg); // on a screen of 768 pixels too
    dlg.exec();
}

void TBVRepEJForm::savePdf(QWidget *parent, const std::optional<Condition> &condition, qint64 expectedRows)
{
    // The name proposed by the period of the rows the report takes.
    JournalTotals totals;
    try {
        totals = JournalQuery::totals(condition);
    } catch (const store::DbError &e) {
        showQueryError(e);
        return;
    }
    QString file = FileDialogs::saveFile(parent, QStringLiteral("Сохранить в PDF"),
                                         FileDialogs::proposedPath(JournalReport::fileName(totals.first, totals.last)),
                                         QStringLiteral("Документ PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    QString error;
    ReportOutcome out;
    try {
        auto progress = progressWindow(parent, expectedRows);
        out = JournalReport::writePdf(file, condition, &error, progressOf(progress.get()));
    } catch (const store::DbError &e) {
        showQueryError(e);
        return;
    }
    if (!error.isEmpty()) {
        Messages::error(error);
        return;
    }
    if (out.cancelled)
        return; // nothing was written under the name
    Messages::information(QStringLiteral("Отчет сохранен в файл \"%1\" (страниц: %2)").arg(file).arg(out.pages));
}

} // namespace zv::reports

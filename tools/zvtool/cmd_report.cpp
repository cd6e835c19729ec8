// zvtool report --pdf FILE [--db DIR] [--from DATE] [--to DATE]: the journal
// report "Отчет по журналу событий" as a PDF file, drawn by the same layout
// as the workstation's preview. Without dates the whole journal; dates are
// typed as dd.mm.yyyy (or yyyy-mm-dd) and bound the event date inclusively.
#include "cli.h"
#include "commands.h"

#include <QDir>
#include <QTextStream>

#include "reports/core/conditionbuilder.h"
#include "reports/core/journalquery.h"
#include "reports/core/journalreport.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

using namespace zv::reports;
using namespace zvtool;

// Checks the options, turns the date bounds into at most one condition row, builds the condition
// with the filter vocabulary, then writes the PDF while showing progress; bad arguments surface as
// UsageError, report or database failures as WorkError.
int zvtool::runReport(const QStringList &args)
{
    QTextStream out(stdout);
    const Options options(args,
                          {QStringLiteral("pdf"), QStringLiteral("db"), QStringLiteral("from"), QStringLiteral("to")});
    options.expectNoPositional();
    const QString pdf = options.required(QStringLiteral("pdf"));
    // The dates as the filter's condition rows take them.
    const std::optional<QDate> fromDate = options.date(QStringLiteral("from")),
                               toDate = options.date(QStringLiteral("to"));
    // Whichever form was typed, the bound reaches the condition builder as dd.MM.yyyy text, and an
    // absent bound becomes an empty string.
    const QString from = fromDate ? fromDate->toString(QStringLiteral("dd.MM.yyyy")) : QString();
    const QString to = toDate ? toDate->toString(QStringLiteral("dd.MM.yyyy")) : QString();
    // Reversed bounds are refused before any database work; equal bounds pass and select a single
    // day.
    if (fromDate && toDate && *fromDate > *toDate)
        throw UsageError{QStringLiteral("--from %1 позже --to %2: период пуст").arg(from, to)};
    // The date limits as condition rows: the same builder as the window's.
    FilterVocabulary vocabulary;
    // Rows name the field and operations by their labels, not their codes, so the row texts below
    // must match these entries exactly.
    vocabulary.fields = {{QStringLiteral("DATE_EVEN"), QStringLiteral("Дата события"), QStringLiteral("EVENJRN")}};
    vocabulary.operations = {{QStringLiteral(">="), QStringLiteral("не раньше")},
                             {QStringLiteral("<="), QStringLiteral("не позже")},
                             {QStringLiteral("BETWEEN"), IntervalOperation}};
    vocabulary.joiners = {QStringLiteral("AND")};
    std::optional<Condition> condition;
    QList<ConditionRow> rows;
    // Both bounds give one interval row rather than two joined rows; one bound picks the matching
    // one-sided operation; no bound leaves rows empty and the condition unset, so the whole
    // journal is reported.
    if (!from.isEmpty() && !to.isEmpty())
        rows.append({QStringLiteral("Дата события"), IntervalOperation, from, to, QString()});
    else if (!from.isEmpty())
        rows.append({QStringLiteral("Дата события"), QStringLiteral("не раньше"), from, QString(), QString()});
    else if (!to.isEmpty())
        rows.append({QStringLiteral("Дата события"), QStringLiteral("не позже"), to, QString(), QString()});
    try {
        if (!rows.isEmpty())
            condition = buildCondition(rows, vocabulary);
    } catch (const ConditionError &e) {
        // A rejected condition comes from the typed dates, so it is reported as a usage error with
        // the command's help hint.
        throw UsageError{e.message()};
    }

    // The database option is applied only after every argument has been checked.
    useDatabaseOption(options);
    try {
        QString error;
        ProgressLine progress(QStringLiteral("отчёт"));
        // Each stage rewrites the same progress line, and the callback returns true for every
        // stage.
        const ReportOutcome r = JournalReport::writePdf(pdf, condition, &error, [&](const ReportStep &step) {
            switch (step.stage) {
            case ReportStep::Reading:
                progress.show(QStringLiteral("прочитано событий: %1").arg(step.done));
                break;
            case ReportStep::LayingOut:
                progress.show(QStringLiteral("разметка страниц: %1 из %2 событий").arg(step.done).arg(step.total));
                break;
            case ReportStep::Drawing:
                progress.show(QStringLiteral("страница %1 из %2").arg(step.done).arg(step.total));
                break;
            case ReportStep::Finishing:
                progress.show(QStringLiteral("запись файла"));
                break;
            }
            return true;
        });
        // The progress line is finished before any error or summary is printed.
        progress.finish();
        if (!error.isEmpty())
            throw WorkError{error};
        out << "Отчёт: событий " << r.rows << ", страниц " << r.pages << ", " << JournalReport::totalLabel() << " "
            << formatWeightSum(r.netTotal) << " -> " << pdf << "\n";
    } catch (const zv::store::DbError &e) {
        // Database failures are reported with the database file path in front.
        throw WorkError{zv::store::Database::filePath() + QStringLiteral(": ") + e.message()};
    }
    closeReadOnlyConnection();
    return 0;
}

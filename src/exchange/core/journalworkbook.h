#pragma once
// The journal of a period as a spreadsheet workbook (.xlsx) for further work
// by hand: one sheet "Отчет", row 1 empty but bold, blue and 14 points, the
// nine headings in bold in row 2, then one row per weighing that has a net
// weight. Dates, times and weights are written as values of their kind (so
// the user can sum and sort), everything else as text.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace zv::exchange {

// The columns of the sheet: heading and width in characters.
struct SheetColumn {
    QString heading;
    double width;
};
const QVector<SheetColumn> &journalSheetColumns();
inline const QString JournalSheetName = QStringLiteral("Отчет");

// Suggested file name of a period: "Журнал 01.03.2026-31.03.2026.xlsx"
// (one date when the period is one day).
QString defaultWorkbookName(const QDate &from, const QDate &to);

// ExchangeError when a date is missing or the first is after the last.
void checkPeriod(const QDate &from, const QDate &to);

// Called now and then with the journal rows read so far and the rows of the
// period; returning false stops the transfer (no file is left).
using WorkbookProgress = std::function<bool(qint64 done, qint64 total)>;

struct WorkbookResult {
    int written = 0; // weighings written (rows 3 and below)
    int skipped = 0; // rows of the period without a net weight
    // The events left out, each named by its date, time, kind and vehicle.
    QStringList leftOut;
    bool cancelled = false;
};

// What the export did, for the operator: "Выгружено N из M событий", and
// when some were left out, which (up to MaxNamedLeftOut of them) and why.
QString workbookSummary(const WorkbookResult &result);
inline constexpr int MaxNamedLeftOut = 20;

// Reads the journal of the period (both days included) as the shared query
// BVQImpJrn gives it and writes the workbook to `path`, replacing a file of
// that name only once the new one is complete. Weights get `decimals`
// places. Throws ExchangeError (period, file not written) or DbError.
WorkbookResult exportJournalWorkbook(const QString &path, const QDate &from, const QDate &to, int decimals,
                                     const WorkbookProgress &progress = {});

} // namespace zv::exchange

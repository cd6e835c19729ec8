#pragma once
// The journal report "Отчет по журналу событий": landscape A4, the title on
// the first page, the seven column headings on every page, one line of seven
// centred, wrapping cells per event and the net total at the end. One layout
// function draws it on any paged device, so the preview, the printer and a
// PDF file show the same drawing.
#include <QPagedPaintDevice>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "reports/core/conditionbuilder.h"

namespace zv::reports {

// One event of the report: the seven cells and its net weight text.
struct ReportRow {
    QStringList cells; // NameEven, DATE_EVEN, NameCargo, WCARGO, STATENUMB, Name_Gr_Ot, Name_Gr_Pl
    QString net; // RESFIELD_1
};

// Gives the next row; false after the last one.
using ReportRowSource = std::function<bool(ReportRow &row)>;
// Told the number of rows laid out so far; returning false cancels.
using ReportProgress = std::function<bool(qint64 rowsDone)>;

struct ReportOutcome {
    qint64 rows = 0;
    int pages = 0;
    double netTotal = 0; // sum of the net weights of the printed rows
    bool cancelled = false;
};

class JournalReport {
public:
    static const QStringList &headings();
    static QString title() { return QStringLiteral("Отчет по журналу событий"); }
    static QString totalLabel() { return QStringLiteral("Суммарный вес (нетто):"); }

    // Lays the report out on the device (page layout set here: A4
    // landscape, margins 5 mm left and right, 10 mm top and bottom).
    static ReportOutcome draw(
        QPagedPaintDevice &device, const ReportRowSource &rows, const ReportProgress &progress = {});

    // The rows of the journal query with the condition (the whole journal
    // without one), read one by one. DbError when the query fails.
    static ReportRowSource journalRows(const std::optional<Condition> &condition);

    // The report of the journal (filtered or whole) as a PDF file. DbError
    // for the query; false with a message in error when the file cannot be
    // written.
    static ReportOutcome writePdf(const QString &fileName, const std::optional<Condition> &condition,
        QString *error = nullptr, const ReportProgress &progress = {});
};

} // namespace zv::reports

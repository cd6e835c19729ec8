#pragma once
// The journal report "Отчет по журналу событий": landscape A4, the title
// with the period and the filter in words on the first page, the column
// headings on every page, one line of centred, wrapping cells per event
// (gross, tare and net in kilograms), the net total at the end and
// "стр. N из M" on every page. One layout
// function draws it on any paged device, so the preview, the printer and a
// PDF file show the same drawing.
#include <QDate>
#include <QPagedPaintDevice>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "reports/core/conditionbuilder.h"

namespace zv::reports {

// One event of the report: its cells under the headings and its net weight
// text.
struct ReportRow {
    // NameEven, DATE_EVEN and TIME_EVEN, NameCargo, WCARGO (gross), tare,
    // RESFIELD_1 (net), STATENUMB, Name_Gr_Ot, Name_Gr_Pl
    QStringList cells;
    QString net; // RESFIELD_1
    QDate date;  // DATE_EVEN, for the period in the heading
};

// Gives the next row; false after the last one.
using ReportRowSource = std::function<bool(ReportRow &row)>;
// Where a report stands: the rows read, laid out on pages, the pages drawn,
// then the file finished. Told as it goes; returning false cancels.
struct ReportStep {
    enum Stage { Reading, LayingOut, Drawing, Finishing };
    Stage stage = Reading;
    qint64 done = 0;
    qint64 total = 0; // 0 while not known (the rows being read)
};
using ReportProgress = std::function<bool(const ReportStep &step)>;
// The crossings of the platform without a weighing that the report counts:
// their number, or nothing with the reason in `note` (empty when it cannot
// be told at all, e.g. a database without the table of passes).
struct PassCount {
    std::optional<qint64> count;
    QString note;
};
// Counts them for the report's period (the dates of its first and last
// events, invalid when it has none).
using PassCounter = std::function<PassCount(const QDate &from, const QDate &to)>;

struct ReportOutcome {
    qint64 rows = 0;
    int pages = 0;
    double netTotal = 0; // sum of the net weights of the printed rows
    bool cancelled = false;
};

class JournalReport {
public:
    static const QStringList &headings();
    // Column of the net weight among the headings (the column the total sums).
    static constexpr int NetColumn = 5;
    static QString title() { return QStringLiteral("Отчет по журналу событий"); }
    static QString totalLabel() { return QStringLiteral("Суммарный вес (нетто):"); }

    // Lays the report out on the device (page layout set here: A4
    // landscape, margins 5 mm left and right, 10 mm top and bottom). The
    // filter is named in the heading by its rows in words (none: the whole
    // journal).
    // With a pass counter the summary also counts the crossings of the
    // platform without a weighing. The heading names the site ([Set Site]
    // Name= of belvor.ini, a line to fill in by hand without it) and the
    // time of printing (zv::Clock); the summary ends with the signature line.
    static ReportOutcome draw(QPagedPaintDevice &device, const ReportRowSource &rows,
                              const ReportProgress &progress = {}, const QStringList &filterWords = {},
                              const PassCounter &unrecordedPasses = {});
    // The file name proposed for a report of the dates: "Отчет_01.12.2026-14.12.2026.pdf"
    // ("Отчет.pdf" without dates).
    static QString fileName(const QDate &first, const QDate &last)
    {
        if (!first.isValid() || !last.isValid())
            return QStringLiteral("Отчет.pdf");
        return QStringLiteral("Отчет_%1-%2.pdf")
            .arg(first.toString(QStringLiteral("dd.MM.yyyy")), last.toString(QStringLiteral("dd.MM.yyyy")));
    }
    static QString passesLabel() { return QStringLiteral("Проездов без взвешивания за период:"); }
    static QString siteLabel() { return QStringLiteral("Объект:"); }
    static QString printedLabel() { return QStringLiteral("Дата печати:"); }
    static QString signatureLine()
    {
        return QStringLiteral("Ответственный ____________________ / ______________________ /");
    }
    // The counter over the journal's database (read only), following the
    // report's filter. A crossing without a weighing has only its date and
    // time: no vehicle, driver, cargo or document. So
    // - without a filter it counts the crossings of the report's period;
    // - with a filter only on the event's date and time it counts the
    //   crossings that the same condition selects (on the crossing's date and
    //   time), whatever the events' period;
    // - with a filter on anything else (vehicle, cargo, driver ...) no
    //   crossing can be said to match or not: none is counted, and the note
    //   says why.
    static PassCounter unrecordedPassCounter(const std::optional<Condition> &condition = std::nullopt);

    // The heading's line of the filter: "Отбор: ..." or the whole journal.
    static QString filterLine(const QStringList &filterWords);

    // The rows of the journal query with the condition (the whole journal
    // without one), read one by one (JournalRows). DbError when the query
    // fails, at the start or while the rows are read.
    static ReportRowSource journalRows(const std::optional<Condition> &condition);

    // The report of the journal (filtered or whole) as a PDF file. DbError
    // for the query; false with a message in error when the file cannot be
    // written.
    static ReportOutcome writePdf(const QString &fileName, const std::optional<Condition> &condition,
                                  QString *error = nullptr, const ReportProgress &progress = {});
};

} // namespace zv::reports

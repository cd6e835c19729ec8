/*
 * Builds the journal report from journal rows: journalRows turns each row of a JournalRows cursor
 * into the nine heading cells, and draw reads every row into memory, lays them out on pages in a
 * first pass and paints them in a second. writePdf joins the two and writes the drawing through
 * AtomicFile. The pass counter is a closure built from the condition, and draw runs it once with
 * the period of the rows it read. Progress is told at each stage, and a false answer stops the
 * work and returns the outcome with cancelled set, in which case writePdf leaves the named file as
 * it was.
 */
#include "reports/core/journalreport.h"

#include "base/atomicfile.h"

#include <QFile>

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlRecord>
#include <cmath>

#include <memory>

#include "base/clock.h"
#include "base/settingsvalues.h"
#include "base/sitesettings.h"
#include "reports/core/journalquery.h"
#include "scale/core/instrument.h"
#include "store/core/database.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberror.h"
#include "store/core/passesrepository.h"
#include "store/core/speedmarks.h"
#include "store/core/weightfixation.h"

namespace zv::reports {

namespace {

const char *const FontFamily = "DejaVu Sans";

// Flags for a cell's text: words wrap; a word wider than the cell is broken
// rather than cut.
int cellFlags(QPainter &p, const QString &text, int width)
{
    // The text is measured with word wrap in a box too tall to limit it (100000); if a single word
    // still overruns the width, the measured rect comes out wider and wrap-anywhere is used
    // instead.
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    if (p.boundingRect(QRect(0, 0, width, 100000), flags, text).width() <= width)
        return flags;
    return Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWrapAnywhere;
}

// Height of a row of cells: the tallest wrapped text plus padding.
int rowHeight(QPainter &p, const QStringList &cells, const QList<int> &widths, int pad)
{
    // Starting from one line height gives a row of empty cells the height of one line.
    int h = p.fontMetrics().height();
    for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
        // The text area is the cell less the padding on both sides, the same inner rect drawCells
        // paints into, so the height measured here fits the text drawn there.
        const int w = widths[i] - 2 * pad;
        const QRect r = p.boundingRect(QRect(0, 0, w, 100000), cellFlags(p, cells[i], w), cells[i]);
        h = std::max(h, r.height());
    }
    return h + 2 * pad;
}

// Cells run left to right from x = 0. Framed cells (the heading row) get full rectangles; the
// others get only their two sides, because draw closes each row with a line under it and the line
// under the row above closes its top.
void drawCells(QPainter &p, const QStringList &cells, const QList<int> &widths, int top, int height, int pad,
               bool framed)
{
    int left = 0;
    for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
        const QRect cell(left, top, widths[i], height);
        left += widths[i];
        if (framed)
            p.drawRect(cell);
        else {
            p.drawLine(cell.topLeft(), cell.bottomLeft());
            p.drawLine(cell.topRight(), cell.bottomRight());
        }
        const QRect inner = cell.adjusted(pad, pad, -pad, -pad);
        p.drawText(inner, cellFlags(p, cells[i], inner.width()), cells[i]);
    }
}

// The tare of a row: gross less net, when both are numbers.
QString tareOf(const QString &gross, const QString &net)
{
    // Both texts must parse as numbers, otherwise the tare cell stays empty; e.g. gross "12500"
    // and net "9800" give formatWeightSum(2700).
    bool okG = false, okN = false;
    const double g = gross.trimmed().toDouble(&okG), n = net.trimmed().toDouble(&okN);
    if (!okG || !okN || net.trimmed().isEmpty())
        return QString();
    return formatWeightSum(g - n);
}

} // namespace

const QStringList &JournalReport::headings()
{
    // Built once; the nine cells that journalRows makes follow this order, and NetColumn (5) is
    // "Нетто, кг".
    static const QStringList h = {
        QStringLiteral("Вид события"),
        QStringLiteral("Дата и время события"),
        QStringLiteral("Наименование груза"),
        QStringLiteral("Брутто, кг"),
        QStringLiteral("Тара, кг"),
        QStringLiteral("Нетто, кг"),
        QStringLiteral("Государственный номер ТС"),
        QStringLiteral("Грузоотправитель"),
        QStringLiteral("Грузополучатель"),
    };
    return h;
}

QString JournalReport::filterLine(const QStringList &filterWords)
{
    // An empty list means no filter, so the line names the whole journal.
    if (filterWords.isEmpty())
        return QStringLiteral("Отбор: нет (весь журнал)");
    return QStringLiteral("Отбор: ") + filterWords.join(QLatin1Char(' '));
}

PassCounter JournalReport::unrecordedPassCounter(const std::optional<Condition> &condition)
{
    // The columns of an event a crossing also has, and the crossing's own
    // (the filter's vocabulary has the date; a site's own may have the time).
    static const QList<std::pair<QString, QString>> own = {
        {QStringLiteral("EJ.DATE_EVEN"), QStringLiteral("P.DATE_PASS")},
        {QStringLiteral("EJ.TIME_EVEN"), QStringLiteral("P.TIME_PASS")},
    };
    std::optional<QString> onPass; // the condition said of the crossing
    QString note;
    if (condition) {
        // ownOnly starts false for an empty column list, so a condition that names no columns
        // falls into the note branch.
        bool ownOnly = !condition->columns.isEmpty();
        for (const QString &c : condition->columns)
            ownOnly = ownOnly
                      && (c.compare(QLatin1String("DATE_EVEN"), Qt::CaseInsensitive) == 0
                          || c.compare(QLatin1String("TIME_EVEN"), Qt::CaseInsensitive) == 0);
        if (ownOnly) {
            // The event's qualified column names are replaced with the crossing's, ignoring case,
            // so "EJ.DATE_EVEN >= ?" becomes "P.DATE_PASS >= ?". The placeholders do not change,
            // so the same bound params apply. Only the qualified form is rewritten.
            QString sql = condition->sql;
            for (const auto &[event, pass] : own)
                sql.replace(event, pass, Qt::CaseInsensitive);
            onPass = sql;
        } else {
            note = QStringLiteral("не считаются: у проезда без взвешивания есть лишь дата и время, а отбор "
                                  "задан и по другим полям");
        }
    }
    // Copies of onPass, note and params are captured, so the counter does not depend on the
    // condition it was built from. There are three outcomes: a note gives no count but a reason; a
    // rewritten condition counts whatever the dates; no condition counts from..to, or gives an
    // empty PassCount when the report has no dated rows.
    return [onPass, note, params = condition ? condition->params : QVariantList()](const QDate &from,
                                                                                   const QDate &to) -> PassCount {
        if (!note.isEmpty())
            return {std::nullopt, note};
        try {
            if (onPass)
                return {store::PassesRepository::countUnrecordedWhere(readOnlyConnection(), *onPass, params), {}};
            if (!from.isValid() || !to.isValid())
                return {};
            return {store::PassesRepository::countUnrecorded(readOnlyConnection(), from, to), {}};
        } catch (const store::DbError &) {
            // An empty PassCount has neither a count nor a note, so draw prints no line of
            // crossings.
            return {}; // a database without the table of passes
        }
    };
}

ReportOutcome JournalReport::draw(QPagedPaintDevice &device, const ReportRowSource &rows,
                                  const ReportProgress &progress, const QStringList &filterWords,
                                  const PassCounter &unrecordedPasses)
{
    // The layout is set before the painter begins, so the width and height read below are those of
    // this landscape page.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 10, 5, 10),
                                     QPageLayout::Millimeter));
    ReportOutcome out;

    // The rows are read first: the heading names their period and every
    // page its number out of the count.
    QList<ReportRow> all;
    QDate first, last;
    ReportRow row;
    while (true) {
        // The source appends to the cells (journalRows uses <<), so the reused row is emptied
        // before each call.
        row.cells.clear();
        row.net.clear();
        row.date = QDate();
        if (!rows(row))
            break;
        // Short rows are padded so every row has one cell per heading.
        while (row.cells.size() < headings().size())
            row.cells << QString();
        bool ok = false;
        const double net = row.net.trimmed().toDouble(&ok);
        // "nan" and "inf" are no weights: the total counts numbers only, as
        // the window's own sum does.
        if (ok && std::isfinite(net))
            out.netTotal += net;
        if (row.date.isValid()) {
            // The period is the earliest and latest valid date among all rows, whatever their
            // order; rows without a valid date leave it unchanged.
            first = first.isValid() ? std::min(first, row.date) : row.date;
            last = last.isValid() ? std::max(last, row.date) : row.date;
        }
        all.append(row);
        ++out.rows;
        // Progress is told every 100 rows with total 0. A cancel here returns before any drawing,
        // with pages still 0.
        if (progress && out.rows % 100 == 0 && !progress({ReportStep::Reading, out.rows, 0})) {
            out.cancelled = true;
            return out;
        }
    }
    const auto told = [&](ReportStep::Stage stage, qint64 done, qint64 total) {
        if (!progress || progress({stage, done, total}))
            return true;
        out.cancelled = true;
        return false;
    };
    if (!told(ReportStep::LayingOut, 0, out.rows))
        return out;

    QPainter p;
    // When the painter cannot begin, the outcome has its rows and total but 0 pages and is not
    // marked cancelled.
    if (!p.begin(&device))
        return out;
    // mm is device pixels per millimetre. At the 300 dpi of writePdf it is about 11.8, so pad =
    // int(14.17) = 14 and footer = int(70.87) = 70.
    const double mm = device.logicalDpiY() / 25.4;
    const int width = device.width(), height = device.height();
    // Weights take narrower columns than names.
    static const double shares[] = {1.2, 1.1, 1.4, 0.8, 0.8, 0.8, 1.4, 1.3, 1.3};
    double sumShares = 0;
    for (double s : shares)
        sumShares += s;
    QList<int> widths;
    for (double s : shares)
        widths << int(width * s / sumShares);
    const int pad = int(1.2 * mm);
    const int footer = int(6 * mm);
    // Rows must end above bottom, where the footer band begins.
    const int bottom = height - footer;

    QFont body(QString::fromLatin1(FontFamily));
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(16);
    heading.setItalic(true);
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * mm);
    p.setPen(pen);

    // Pass one lays the pages out (the first row of each page), pass two
    // draws them.
    p.setFont(heading);
    // Each text is measured with the font it is drawn in.
    const int titleHeight =
        p.boundingRect(QRect(0, 0, width, height), Qt::AlignHCenter | Qt::AlignTop, title()).height();
    p.setFont(body);
    const QString periodOnly = first.isValid() ? QStringLiteral("Период: с %1 по %2")
                                                     .arg(first.toString(QStringLiteral("dd.MM.yyyy")),
                                                          last.toString(QStringLiteral("dd.MM.yyyy")))
                                               : QStringLiteral("Период: событий нет");
    // The instrument the weights were recorded on.
    const QString period = periodOnly + QLatin1Char('\n') + QStringLiteral("Весы: ")
                           + zv::scale::instrumentOf(zv::settings()).declaration();
    const QString filter = filterLine(filterWords);
    // The site and the time of printing, above the period.
    const QString site = zv::programSiteName();
    // Without a site name, a blank line to fill in by hand stands in its place.
    const QString siteLine = siteLabel() + QLatin1Char(' ')
                             + (site.isEmpty() ? QStringLiteral("______________________________") : site)
                             + QStringLiteral("    ") + printedLabel() + QLatin1Char(' ')
                             + zv::Clock::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const int siteHeight =
        p.boundingRect(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, siteLine).height();
    const int periodHeight =
        p.boundingRect(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, period).height();
    const int filterHeight =
        p.boundingRect(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, filter).height();
    // The four text blocks plus 3 mm: 1 mm goes between the title and the site line, the rest is
    // space above the column headings.
    const int titleBand = titleHeight + siteHeight + periodHeight + filterHeight + int(3 * mm);
    p.setFont(bold);
    // Measured in bold, the font the heading row is drawn in.
    const int headingHeight = rowHeight(p, headings(), widths, pad);
    PassCount passes;
    // Called once, before layout, because whether a crossings line appears changes the summary
    // height.
    if (unrecordedPasses)
        passes = unrecordedPasses(first, last);
    const bool passesLine = passes.count || !passes.note.isEmpty();
    // The total, the crossings, then the signature line below a gap.
    const int summaryHeight = p.fontMetrics().height() * (passesLine ? 4 : 3) + 4 * pad;
    p.setFont(body);
    QList<int> heights;
    QList<int> pageStarts = {0};
    // The first page's rows start below the title band and the headings; later pages start
    // directly below the headings.
    int y = titleBand + headingHeight;
    for (const ReportRow &r : all) {
        if (!heights.isEmpty() && heights.size() % 100 == 0 && !told(ReportStep::LayingOut, heights.size(), out.rows)) {
            p.end();
            return out;
        }
        const int h = rowHeight(p, r.cells, widths, pad);
        // A row that would cross bottom opens a new page, unless it would be the first row of its
        // page. A row taller than a page is therefore placed anyway and overruns, instead of
        // breaking the layout without end.
        if (y + h > bottom && y > headingHeight + (pageStarts.size() == 1 ? titleBand : 0)) {
            pageStarts << int(heights.size());
            y = headingHeight;
        }
        heights << h;
        y += h;
    }
    // The summary takes a page of its own when it does not fit below the last row, and that page
    // counts in the "из M" total.
    const bool summaryOnNewPage = y + summaryHeight > bottom;
    const int pages = int(pageStarts.size()) + (summaryOnNewPage ? 1 : 0);

    int page = 1;
    auto footerText = [&] {
        p.setFont(body);
        p.drawText(QRect(0, bottom, width, footer), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("стр. %1 из %2").arg(page).arg(pages));
    };
    auto headingRow = [&] {
        p.setFont(bold);
        drawCells(p, headings(), widths, y, headingHeight, pad, true);
        y += headingHeight;
        p.setFont(body);
    };
    // The footer goes on the page being left before the device moves on.
    auto newPage = [&] {
        footerText();
        device.newPage();
        ++page;
        y = 0;
    };

    // Title band: the heading, the period and the filter, the column headings.
    p.setFont(heading);
    p.drawText(QRect(0, 0, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop, title());
    p.setFont(body);
    p.drawText(QRect(0, titleHeight + int(mm), width, siteHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               siteLine);
    p.drawText(QRect(0, titleHeight + int(mm) + siteHeight, width, periodHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, period);
    p.drawText(QRect(0, titleHeight + int(mm) + siteHeight + periodHeight, width, filterHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, filter);
    y = titleBand;
    headingRow();

    if (!told(ReportStep::Drawing, 1, pages)) {
        p.end();
        return out;
    }
    for (int i = 0; i < all.size(); ++i) {
        // page is 1-based and pageStarts[page] is the first row of the next page. With pageStarts
        // {0, 40, 85}, row 40 turns page 1 into page 2 and row 85 turns page 2 into page 3.
        if (page < pageStarts.size() && i == pageStarts[page]) {
            newPage();
            if (!told(ReportStep::Drawing, page, pages)) {
                p.end();
                return out;
            }
            headingRow();
        }
        drawCells(p, all[i].cells, widths, y, heights[i], pad, false);
        // The line under the row closes the frame of its cells.
        int right = 0;
        for (int w : widths)
            right += w;
        // The line runs to the sum of the widths, the right edge of the last column.
        p.drawLine(0, y + heights[i], right, y + heights[i]);
        y += heights[i];
    }

    // Summary band: the total of the net column.
    if (summaryOnNewPage) {
        newPage();
        if (!told(ReportStep::Drawing, page, pages)) {
            p.end();
            return out;
        }
    }
    p.setFont(bold);
    QString summary = totalLabel() + QLatin1Char(' ') + formatWeightSum(out.netTotal) + QStringLiteral(" кг");
    // This tests whether the optional has a value, so a count of 0 is still printed.
    if (passes.count)
        summary += QLatin1Char('\n') + passesLabel() + QLatin1Char(' ') + QString::number(*passes.count);
    else if (!passes.note.isEmpty())
        summary += QLatin1Char('\n') + passesLabel() + QLatin1Char(' ') + passes.note;
    summary += QStringLiteral("\n\n") + signatureLine();
    p.drawText(QRect(0, y + 2 * pad, width, summaryHeight - 2 * pad), Qt::AlignLeft | Qt::AlignTop, summary);
    // The last page gets its footer here, and no newPage follows, so no blank page trails.
    footerText();
    // Ending the painter writes the rest of the document (a PDF's fonts and
    // its index).
    if (!told(ReportStep::Finishing, 0, 0)) {
        p.end();
        return out;
    }
    p.end();
    out.pages = page;
    return out;
}

ReportRowSource JournalReport::journalRows(const std::optional<Condition> &condition)
{
    // Pages of a thousand rows on a server: a report reads every row.
    auto q = std::make_shared<JournalRows>(condition, 1000);
    const QSqlRecord rec = q->record();
    // Column indexes are looked up once by name; an absent column gives -1, and shown() turns that
    // into an empty cell.
    auto column = [rec](const char *name) { return rec.indexOf(QString::fromLatin1(name)); };
    struct Columns {
        int even, date, time, cargo, gross, net, state, consignor, consignee, fixed, operatorName, id;
    };
    const Columns c{column("NameEven"),   column("DATE_EVEN"),  column("TIME_EVEN"),  column("NameCargo"),
                    column("WCARGO"),     column("RESFIELD_1"), column("StateNumb"),  column("Name_Gr_Ot"),
                    column("Name_Gr_Pl"), column("AT_OP_AUTO"), column("LongN_User"), column("ID_RECORD")};
    // Dynamic weighings recorded outside the permitted speed carry the mark
    // of their archived crossing.
    const QSet<int> speedMarked = store::speedMarkedEvents(store::Database::connection());
    return [q, c, speedMarked](ReportRow &row) {
        if (!q->next())
            return false;
        auto shown = [&](int i, store::FieldType type = store::FieldType::Unknown) {
            return i < 0 ? QString() : store::DatasetModel::displayText(q->value(i), type);
        };
        // Shown as a date so row.date can parse it back as dd.MM.yyyy; a text in another form
        // parses to an invalid date, and the row stays out of the period.
        const QString date = shown(c.date, store::FieldType::Date);
        const QString time = shown(c.time).trimmed();
        const QString gross = shown(c.gross), net = shown(c.net);
        row.cells << shown(c.even) << (time.isEmpty() ? date : date + QLatin1Char(' ') + time) << shown(c.cargo)
                  << gross << tareOf(gross, net) << net << shown(c.state) << shown(c.consignor) << shown(c.consignee);
        // The raw value, not the display text, is what draw parses for the net total.
        row.net = c.net < 0 ? QString() : q->value(c.net).toString();
        row.date = QDate::fromString(date, QStringLiteral("dd.MM.yyyy"));
        // A weight typed in keyboard entry says so, and who typed it.
        if (c.fixed >= 0 && q->value(c.fixed).toInt() == store::FixedTyped) {
            const QString who = c.operatorName < 0 ? QString() : q->value(c.operatorName).toString().trimmed();
            row.cells[3] += QStringLiteral("\n(") + store::typedWeightMark()
                            + (who.isEmpty() ? QString() : QStringLiteral(": ") + who) + QLatin1Char(')');
        }
        if (c.id >= 0 && speedMarked.contains(q->value(c.id).toInt()))
            row.cells[3] += QStringLiteral("\n(") + store::speedMarkText() + QLatin1Char(')');
        return true;
    };
}

ReportOutcome JournalReport::writePdf(const QString &fileName, const std::optional<Condition> &condition,
                                      QString *error, const ReportProgress &progress)
{
    // The query runs before the file is opened, so a DbError from the opening comes before any
    // file is made.
    const ReportRowSource rows = journalRows(condition);
    // Written whole under a temporary name and renamed: a full disk or a
    // kill never leaves a cut report, nor destroys a good one of that name.
    AtomicFile file(fileName);
    // The message uses the file's own error text, for a failed open and a failed commit alike.
    const auto failed = [&] {
        if (error)
            *error = QStringLiteral("Файл \"%1\" не может быть записан: %2").arg(fileName, file.errorString());
    };
    if (!file.open()) {
        failed();
        // A failed open returns an empty outcome: 0 rows and 0 pages.
        return {};
    }
    ReportOutcome out;
    {
        // The writer lives in a block of its own, so it is gone before the file is committed; its
        // 300 dpi is the logicalDpiY that draw derives mm from.
        QPdfWriter pdf(file.device());
        pdf.setResolution(300);
        pdf.setTitle(title());
        pdf.setCreator(QStringLiteral("ZV"));
        // The filter words and the pass counter both come from the same condition; without one,
        // the heading names the whole journal.
        out = draw(pdf, rows, progress, condition ? condition->words : QStringList(), unrecordedPassCounter(condition));
    }
    if (out.cancelled)
        return out; // half a report is no report: the name keeps what it had
    // A failed commit only sets the message: the outcome is returned with its rows and pages as
    // drawn.
    if (!file.commit())
        failed();
    return out;
}

} // namespace zv::reports

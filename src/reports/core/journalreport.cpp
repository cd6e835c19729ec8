#include "reports/core/journalreport.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlRecord>

#include <memory>

#include "reports/core/journalquery.h"
#include "store/core/datasetmodel.h"
#include "store/core/weightfixation.h"

namespace zv::reports {

namespace {

const char *const FontFamily = "DejaVu Sans";

// Height of a row of cells: the tallest wrapped text plus padding.
int rowHeight(QPainter &p, const QStringList &cells, int cellWidth, int pad)
{
    int h = p.fontMetrics().height();
    for (const QString &c : cells) {
        const QRect r = p.boundingRect(
            QRect(0, 0, cellWidth - 2 * pad, 100000), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, c);
        h = std::max(h, r.height());
    }
    return h + 2 * pad;
}

void drawCells(
    QPainter &p, const QStringList &cells, int left, int top, int cellWidth, int height, int pad, bool framed)
{
    for (int i = 0; i < cells.size(); ++i) {
        const QRect cell(left + i * cellWidth, top, cellWidth, height);
        if (framed)
            p.drawRect(cell);
        else {
            p.drawLine(cell.topLeft(), cell.bottomLeft());
            p.drawLine(cell.topRight(), cell.bottomRight());
        }
        p.drawText(
            cell.adjusted(pad, pad, -pad, -pad), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, cells[i]);
    }
}

} // namespace

const QStringList &JournalReport::headings()
{
    static const QStringList h = {
        QStringLiteral("Вид события"),
        QStringLiteral("Дата события "),
        QStringLiteral("Наименование груза"),
        QStringLiteral("Вес груза"),
        QStringLiteral("Государственный номер ТС"),
        QStringLiteral("Грузоотправитель"),
        QStringLiteral("Грузополучатель"),
    };
    return h;
}

ReportOutcome JournalReport::draw(
    QPagedPaintDevice &device, const ReportRowSource &rows, const ReportProgress &progress)
{
    device.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 10, 5, 10), QPageLayout::Millimeter));
    ReportOutcome out;
    QPainter p;
    if (!p.begin(&device))
        return out;
    const double mm = device.logicalDpiY() / 25.4;
    const int width = device.width(), height = device.height();
    const int cellWidth = width / 7;
    const int pad = int(1.2 * mm);
    const int footer = int(6 * mm);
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

    int page = 1;
    int y = 0;
    auto footerText = [&] {
        p.setFont(body);
        p.drawText(
            QRect(0, bottom, width, footer), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Страница %1").arg(page));
    };
    auto headingRow = [&] {
        p.setFont(bold);
        const int h = rowHeight(p, headings(), cellWidth, pad);
        drawCells(p, headings(), 0, y, cellWidth, h, pad, true);
        y += h;
        p.setFont(body);
    };
    auto newPage = [&] {
        footerText();
        device.newPage();
        ++page;
        y = 0;
        headingRow();
    };

    // Title band: the heading, then the column headings.
    p.setFont(heading);
    const QRect t = p.boundingRect(QRect(0, 0, width, height), Qt::AlignHCenter | Qt::AlignTop, title());
    p.drawText(QRect(0, 0, width, t.height()), Qt::AlignHCenter | Qt::AlignTop, title());
    y = t.height() + int(3 * mm);
    headingRow();

    ReportRow row;
    while (true) {
        row.cells.clear();
        row.net.clear();
        if (!rows(row))
            break;
        while (row.cells.size() < 7)
            row.cells << QString();
        const int h = rowHeight(p, row.cells, cellWidth, pad);
        if (y + h > bottom && y > 0)
            newPage();
        drawCells(p, row.cells, 0, y, cellWidth, h, pad, false);
        // The line under the row closes the frame of its cells.
        p.drawLine(0, y + h, cellWidth * 7, y + h);
        y += h;
        bool ok = false;
        const double net = row.net.trimmed().toDouble(&ok);
        if (ok)
            out.netTotal += net;
        ++out.rows;
        if (progress && out.rows % 100 == 0 && !progress(out.rows)) {
            out.cancelled = true;
            break;
        }
    }

    // Summary band.
    if (!out.cancelled) {
        p.setFont(bold);
        const int h = p.fontMetrics().height() + 4 * pad;
        if (y + h > bottom)
            newPage();
        p.drawText(QRect(0, y + 2 * pad, width, h - 2 * pad), Qt::AlignLeft | Qt::AlignTop,
            totalLabel() + QLatin1Char(' ') + formatWeightSum(out.netTotal));
        y += h;
    }
    footerText();
    p.end();
    out.pages = page;
    return out;
}

ReportRowSource JournalReport::journalRows(const std::optional<Condition> &condition)
{
    auto q = std::make_shared<QSqlQuery>(JournalQuery::open(condition));
    const QSqlRecord rec = q->record();
    static const char *const fields[]
        = {"NameEven", "DATE_EVEN", "NameCargo", "WCARGO", "StateNumb", "Name_Gr_Ot", "Name_Gr_Pl"};
    auto index = std::make_shared<QVector<int>>();
    for (const char *f : fields)
        index->append(rec.indexOf(QString::fromLatin1(f)));
    const int net = rec.indexOf(QStringLiteral("RESFIELD_1"));
    const int fixed = rec.indexOf(QStringLiteral("AT_OP_AUTO"));
    const int operatorName = rec.indexOf(QStringLiteral("LongN_User"));
    return [q, index, net, fixed, operatorName](ReportRow &row) {
        if (!q->next()) {
            q->finish();
            return false;
        }
        for (int c = 0; c < index->size(); ++c) {
            const int i = (*index)[c];
            row.cells << (i < 0 ? QString()
                                : store::DatasetModel::displayText(
                                    q->value(i), c == 1 ? store::FieldType::Date : store::FieldType::Unknown));
        }
        // A weight typed in keyboard entry says so, and who typed it.
        if (fixed >= 0 && q->value(fixed).toInt() == store::FixedTyped) {
            const QString who = operatorName < 0 ? QString() : q->value(operatorName).toString().trimmed();
            row.cells[3] += QStringLiteral("\n(") + store::typedWeightMark()
                + (who.isEmpty() ? QString() : QStringLiteral(": ") + who) + QLatin1Char(')');
        }
        row.net = net < 0 ? QString() : q->value(net).toString();
        return true;
    };
}

ReportOutcome JournalReport::writePdf(
    const QString &fileName, const std::optional<Condition> &condition, QString *error, const ReportProgress &progress)
{
    const ReportRowSource rows = journalRows(condition);
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Файл \"%1\" не может быть записан: %2").arg(fileName, file->errorString());
        return {};
    }
    ReportOutcome out;
    {
        QPdfWriter pdf(file.get());
        pdf.setResolution(300);
        pdf.setTitle(title());
        pdf.setCreator(QStringLiteral("ZV"));
        out = draw(pdf, rows, progress);
    }
    file->close();
    if (file->error() != QFileDevice::NoError && error)
        *error = QStringLiteral("Файл \"%1\" не может быть записан: %2").arg(fileName, file->errorString());
    return out;
}

} // namespace zv::reports

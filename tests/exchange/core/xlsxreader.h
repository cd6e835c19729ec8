/*
 * Reads a workbook back into an XlsxSheet so tests can check what a user would see. unzipPart
 * pulls one XML part out through an external `unzip -p`, and readXlsx parses four of them:
 * workbook.xml for the first sheet's name, sharedStrings.xml for shared texts, styles.xml for
 * fonts, number formats and cellXfs, and sheet1.xml for column widths, row styles and cells. Cells
 * are keyed by 1-based row, then by column, and a cell's style number indexes styles, which keeps
 * the order of cellXfs. For a missing cell, the accessors return null, an empty string or a
 * default style, so a test can assert that a cell is absent.
 */
#pragma once
// A small reader of the workbooks the exchange writes: a workbook is a zip
// of XML parts; `unzip -p` gives a part, QXmlStreamReader reads it. Enough of
// the sheet, the column widths and the styles to check what the user sees.
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

namespace zvtest {

// The defaults stand when a font element has no b, sz or color child: not bold, 11 points, no
// colour.
struct XlsxFont {
    bool bold = false;
    double size = 11;
    QString color; // ARGB as written, "FF0000FF" for blue
};

struct XlsxStyle {
    XlsxFont font;
    QString numFormat; // format code, empty for General
};

struct XlsxCell {
    QString type;  // "n" for a number, "inlineStr"/"s"/"str" for text
    QString value; // the number or the text
    // Stays 0 when the cell has no s attribute, since toInt of an absent value gives 0.
    int style = 0;
    // A cell with no t attribute counts as a number, because SpreadsheetML takes "n" as the
    // default type.
    bool isNumber() const { return type.isEmpty() || type == QLatin1String("n"); }
};

struct XlsxSheet {
    QString name;
    QMap<int, double> widths;            // column (1-based) -> width as stored
    // Only rows that carry an s attribute are entered, so an empty but styled row shows up here
    // and not in rows.
    QMap<int, int> rowStyles;            // row (1-based) -> style of a formatted row
    QMap<int, QMap<int, XlsxCell>> rows; // row -> column -> cell
    QVector<XlsxStyle> styles;           // cellXfs in order
    bool ok = false;
    QString error;

    // Two map lookups that insert nothing, so asking about a cell never creates one; the pointer
    // is into rows itself.
    const XlsxCell *cell(int row, int col) const
    {
        auto r = rows.find(row);
        if (r == rows.end())
            return nullptr;
        auto c = r->find(col);
        return c == r->end() ? nullptr : &*c;
    }
    QString text(int row, int col) const
    {
        const XlsxCell *c = cell(row, col);
        return c ? c->value : QString();
    }
    const XlsxStyle &styleOf(int row, int col) const
    {
        // The fallback is a single static default (not bold, 11 points, General), used for a
        // missing cell or for a style number past the end of styles.
        static const XlsxStyle none;
        const XlsxCell *c = cell(row, col);
        return c && c->style < styles.size() ? styles[c->style] : none;
    }
};

// error is written only on failure, so a caller can share one string across several calls; a
// process that cannot start, runs past 30 s or exits non-zero (for instance when the part is not
// in the zip) gives an empty result.
inline QByteArray unzipPart(const QString &path, const QString &part, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, part});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *error = QStringLiteral("unzip -p %1 %2 failed: %3")
                     .arg(path, part, QString::fromLocal8Bit(p.readAllStandardError()));
        return {};
    }
    return p.readAllStandardOutput();
}

// "C12" -> (12, 3)
inline std::pair<int, int> cellRef(QStringView ref)
{
    // Letters are read as base 26 with A = 1, then the digits give the row: "AB7" gives column
    // 1*26+2 = 28 and row 7.
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter())
        col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    return {ref.mid(i).toInt(), col};
}

inline XlsxSheet readXlsx(const QString &path)
{
    XlsxSheet s;
    QString err;
    // The three required parts share one error string, so a later failure overwrites an earlier
    // message; any failure returns the sheet with ok still false.
    const QByteArray book = unzipPart(path, QStringLiteral("xl/workbook.xml"), &err);
    const QByteArray sheet = unzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"), &err);
    const QByteArray styles = unzipPart(path, QStringLiteral("xl/styles.xml"), &err);
    QByteArray shared;
    if (!err.isEmpty()) {
        s.error = err;
        return s;
    }
    {
        QString ignore;
        // A workbook written with inline strings only has no sharedStrings.xml, so this failure is
        // ignored and sst stays empty.
        shared = unzipPart(path, QStringLiteral("xl/sharedStrings.xml"), &ignore);
    }
    // The isEmpty check keeps the name of the first sheet element only.
    for (QXmlStreamReader x(book); !x.atEnd();)
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet") && s.name.isEmpty())
            s.name = x.attributes().value(QLatin1String("name")).toString();

    QStringList sst;
    // IncludeChildElements joins the runs of a rich-text entry; an entry's position in sst is its
    // shared-string number.
    for (QXmlStreamReader x(shared); !x.atEnd();)
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si"))
            sst << x.readElementText(QXmlStreamReader::IncludeChildElements);

    // Styles: number formats, fonts, cell formats.
    QHash<int, QString> numFmts{{14, QStringLiteral("mm-dd-yy")}};
    QVector<XlsxFont> fonts;
    struct Xf {
        int font = 0, numFmt = 0;
    };
    QVector<Xf> xfs;
    // Names the container being read, so a font counts only inside fonts and an xf only inside
    // cellXfs; xf elements of cellStyleXfs are skipped because section differs.
    QString section;
    for (QXmlStreamReader x(styles); !x.atEnd();) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == QLatin1String("fonts") || n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
                section = n.toString();
            else if (n == QLatin1String("numFmt"))
                numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(),
                               a.value(QLatin1String("formatCode")).toString());
            else if (n == QLatin1String("font") && section == QLatin1String("fonts"))
                fonts.append(XlsxFont{});
            else if (section == QLatin1String("fonts") && !fonts.isEmpty()) {
                // b, sz and color apply to the most recent font: a bare b sets bold, and sz "14"
                // gives size 14.
                if (n == QLatin1String("b"))
                    fonts.last().bold = true;
                else if (n == QLatin1String("sz"))
                    fonts.last().size = a.value(QLatin1String("val")).toDouble();
                else if (n == QLatin1String("color"))
                    fonts.last().color = a.value(QLatin1String("rgb")).toString();
            } else if (n == QLatin1String("xf") && section == QLatin1String("cellXfs"))
                xfs.append({a.value(QLatin1String("fontId")).toInt(), a.value(QLatin1String("numFmtId")).toInt()});
        } else if (t == QXmlStreamReader::EndElement
                   && (x.name() == QLatin1String("fonts") || x.name() == QLatin1String("cellXfs")
                       || x.name() == QLatin1String("cellStyleXfs"))) {
            // Clearing at the container's end keeps later elements from being taken as fonts or
            // cell formats.
            section.clear();
        }
    }
    // Resolves each cellXfs entry to a font and a format code; an unknown numFmt id gives an empty
    // code (General), and an out-of-range font id gives the default font.
    for (const Xf &xf : xfs)
        s.styles.append({xf.font < fonts.size() ? fonts[xf.font] : XlsxFont{}, numFmts.value(xf.numFmt)});

    // The sheet: widths, formatted rows, cells.
    XlsxCell *current = nullptr;
    for (QXmlStreamReader x(sheet); !x.atEnd();) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto n = x.name();
        const auto a = x.attributes();
        if (n == QLatin1String("col")) {
            // A col element covers the range min..max: min 1, max 3, width 15.71 sets columns 1, 2
            // and 3.
            for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c)
                s.widths.insert(c, a.value(QLatin1String("width")).toDouble());
        } else if (n == QLatin1String("row")) {
            if (a.hasAttribute(QLatin1String("s")))
                s.rowStyles.insert(a.value(QLatin1String("r")).toInt(), a.value(QLatin1String("s")).toInt());
        } else if (n == QLatin1String("c")) {
            // operator[] creates the cell, and current keeps pointing at it, so the v or t element
            // that follows fills in this cell.
            const auto [row, col] = cellRef(a.value(QLatin1String("r")));
            current = &s.rows[row][col];
            current->type = a.value(QLatin1String("t")).toString();
            current->style = a.value(QLatin1String("s")).toInt();
        } else if (current && (n == QLatin1String("v") || n == QLatin1String("t"))) {
            // v carries a number or a shared-string index, and t carries an inline string's text;
            // for type "s" the index is swapped for its text, and an index outside sst gives an
            // empty string.
            current->value = x.readElementText();
            if (current->type == QLatin1String("s"))
                current->value = sst.value(current->value.toInt());
        }
    }
    s.ok = true;
    return s;
}

} // namespace zvtest

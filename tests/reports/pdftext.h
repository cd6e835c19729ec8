/*
 * Runs pdftotext -bbox into an HTML file in a temporary directory and reads it back with regular
 * expressions, one chunk per page. pdfWordsPerPage keeps only each page's word texts in reading
 * order, and pdfBoxesPerPage also keeps each word's box and the page size, converted from points
 * to millimetres. Both return an empty list when pdftotext cannot start, fails, or runs longer
 * than 60 seconds, or when its output cannot be opened, so a test's page-count assertion fails
 * instead of indexing into nothing.
 */
#pragma once
// The words of a PDF file per page, read back with pdftotext -bbox
// (poppler-utils): what a reader of the printed report sees.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace zvtest {

inline QList<QStringList> pdfWordsPerPage(const QString &pdf)
{
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("out.html"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html});
    // If pdftotext is missing, start fails and waitForFinished returns false, which also gives an
    // empty list.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> pages;
    // The [^>]* skips the xMin/yMin/xMax/yMax attributes. The text cannot hold '<' because
    // pdftotext writes it escaped.
    static const QRegularExpression word(QStringLiteral("<word[^>]*>([^<]*)</word>"));
    // mid(1) drops the document header before the first page.
    for (const QString &page : text.split(QStringLiteral("<page")).mid(1)) {
        QStringList words;
        for (auto it = word.globalMatch(page); it.hasNext();) {
            QString w = it.next().captured(1);
            w.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            w.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            w.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
            w.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            w.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            // &amp; is decoded last, so "&amp;lt;" becomes the literal "&lt;" instead of "<".
            w.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            words << w;
        }
        pages << words;
    }
    return pages;
}

// A word with its box in millimetres from the page's top-left corner.
struct PdfBox {
    QString text;
    double left, top, right, bottom;
};

struct PdfBoxPage {
    double width = 0, height = 0; // mm
    QList<PdfBox> words;
};

inline QList<PdfBoxPage> pdfBoxesPerPage(const QString &pdf)
{
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("out.html"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // 1 point is 1/72 inch and 1 inch is 25.4 mm, so an A4 width of 595.28 pt becomes 210 mm.
    const double mm = 25.4 / 72.0;
    // The first width/height pair in a chunk is the page's own, because it sits in the <page tag.
    // If there is no match, both captures are empty and the size stays 0.
    static const QRegularExpression size(QStringLiteral(R"re(width="([\d.]+)" height="([\d.]+)")re"));
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfBoxPage> pages;
    for (const QString &page : text.split(QStringLiteral("<page")).mid(1)) {
        PdfBoxPage out;
        const auto s = size.match(page);
        out.width = s.captured(1).toDouble() * mm;
        out.height = s.captured(2).toDouble() * mm;
        for (auto it = word.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            QString w = m.captured(5);
            w.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            // Only &quot; and &amp; are decoded here, and &amp; goes last for the same reason as
            // above.
            w.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            out.words.append({w, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
        }
        pages << out;
    }
    return pages;
}

} // namespace zvtest

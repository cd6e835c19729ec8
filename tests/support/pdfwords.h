#pragma once
// The words of a PDF file read back with pdftotext -bbox (poppler-utils):
// what a reader of the printout sees on each page, and where, in millimetres
// from the page's top-left corner.
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace zvtest {

struct PdfWord {
    QString text;
    double left, top, right, bottom; // mm from the page's top-left corner
    double centreX() const { return (left + right) / 2; }
};

struct PdfPage {
    double width = 0, height = 0; // mm
    QList<PdfWord> words;
};

// A word as printed: the HTML entities of the tool's output decoded.
inline QString pdfWordText(QString w)
{
    w.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    w.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    w.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    w.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    w.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    w.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return w;
}

// Every page with its words; empty when the tool fails.
inline QList<PdfPage> pdfPages(const QString &pdf)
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
    const double mm = 25.4 / 72.0;
    static const QRegularExpression size(QStringLiteral(R"re(width="([\d.]+)" height="([\d.]+)")re"));
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfPage> pages;
    for (const QString &page : QString::fromUtf8(f.readAll()).split(QStringLiteral("<page")).mid(1)) {
        PdfPage out;
        const auto s = size.match(page);
        out.width = s.captured(1).toDouble() * mm;
        out.height = s.captured(2).toDouble() * mm;
        for (auto it = word.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            out.words.append({pdfWordText(m.captured(5)), m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                              m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
        }
        pages << out;
    }
    return pages;
}

// The words of every page, in the order the tool reads them.
inline QList<QStringList> pdfWordsPerPage(const QString &pdf)
{
    QList<QStringList> out;
    for (const PdfPage &page : pdfPages(pdf)) {
        QStringList words;
        for (const PdfWord &w : page.words)
            words << w.text;
        out << words;
    }
    return out;
}

} // namespace zvtest

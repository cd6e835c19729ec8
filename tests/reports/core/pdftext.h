#pragma once
// The words of a PDF file per page, read back with pdftotext -bbox
// (poppler-utils): what a reader of the printed report sees.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace zvtest {

// The pages of `pdftotext -bbox` output (empty when the tool fails).
inline QStringList pdfBboxPages(const QString &pdf)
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
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("<page")).mid(1);
}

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

inline QList<QStringList> pdfWordsPerPage(const QString &pdf)
{
    QList<QStringList> pages;
    static const QRegularExpression word(QStringLiteral("<word[^>]*>([^<]*)</word>"));
    for (const QString &page : pdfBboxPages(pdf)) {
        QStringList words;
        for (auto it = word.globalMatch(page); it.hasNext();)
            words << pdfWordText(it.next().captured(1));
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
    const double mm = 25.4 / 72.0;
    static const QRegularExpression size(QStringLiteral(R"re(width="([\d.]+)" height="([\d.]+)")re"));
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfBoxPage> pages;
    for (const QString &page : pdfBboxPages(pdf)) {
        PdfBoxPage out;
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

} // namespace zvtest

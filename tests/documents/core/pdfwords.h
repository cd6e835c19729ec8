#pragma once
// The words of a PDF's first page with their boxes in millimetres, read back
// with pdftotext -bbox (poppler-utils): where a reader of the printout sees
// each word.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zvtest {

struct PdfWord {
    QString text;
    double left, top, right, bottom; // mm from the page's top-left corner
    double centreX() const { return (left + right) / 2; }
};

struct PdfPage {
    double width = 0, height = 0; // mm
    int pages = 0;
    QList<PdfWord> words; // of the first page
};

inline PdfPage pdfFirstPage(const QString &pdf)
{
    PdfPage out;
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("out.html"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString text = QString::fromUtf8(f.readAll());
    const double mm = 25.4 / 72.0;
    const QStringList pages = text.split(QStringLiteral("<page")).mid(1);
    out.pages = int(pages.size());
    if (pages.isEmpty())
        return out;
    static const QRegularExpression size(QStringLiteral(R"re(width="([\d.]+)" height="([\d.]+)")re"));
    const auto s = size.match(pages[0]);
    out.width = s.captured(1).toDouble() * mm;
    out.height = s.captured(2).toDouble() * mm;
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(pages[0]); it.hasNext();) {
        const auto m = it.next();
        QString w = m.captured(5);
        w.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        w.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.words.append({w, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                          m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
    }
    return out;
}

} // namespace zvtest

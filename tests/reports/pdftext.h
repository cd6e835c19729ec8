#pragma once
// The words of a PDF file per page, read back with pdftotext -bbox
// (poppler-utils): what a reader of the printed report sees.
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
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> pages;
    static const QRegularExpression word(QStringLiteral("<word[^>]*>([^<]*)</word>"));
    for (const QString &page : text.split(QStringLiteral("<page")).mid(1)) {
        QStringList words;
        for (auto it = word.globalMatch(page); it.hasNext();) {
            QString w = it.next().captured(1);
            w.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            w.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
            w.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
            w.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            w.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            w.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            words << w;
        }
        pages << words;
    }
    return pages;
}

} // namespace zvtest

// The crossing plot read back from its PDF: scales in steps of 1, 2 or 5
// with their units, axle labels that never overlap even for axles close
// together, and the file titled with the crossing it shows.
#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "scale/core/crossingplot.h"
#include "support/pdfwords.h"

namespace {

TEST(CrossingPlotScale, StepsOfOneTwoOrFive)
{
    const struct {
        double range;
        int ticks;
        double step;
    } cases[] = {{7439 * 1.15, 6, 2000}, {9300, 5, 2000}, {100, 10, 10}, {1, 4, 0.5}, {3.2, 6, 1},
                 {0.9, 6, 0.2},          {0, 6, 1}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(zv::scale::niceStep(c.range, c.ticks), c.step) << c.range << " / " << c.ticks;
}

// A crossing of nine axles close together (a semitrailer's axle group).
zv::scale::ProcessingResult nineAxles()
{
    zv::scale::ProcessingResult r;
    const int axles = 9, per = 40;
    for (int i = 0; i < axles * per; ++i) {
        const double hump = std::sin(M_PI * (i % per) / per);
        r.accepted.push_back(1500 + 4440 * hump);
        r.smoothed.push_back(1500 + 4300 * hump);
    }
    for (int k = 0; k < axles; ++k) {
        zv::scale::AxleResult a;
        a.number = k + 1;
        a.peak = k * per + per / 2;
        a.end = k * per + per - 1;
        a.speedKmh = 5.3;
        a.weight = 6000;
        a.weightText = QStringLiteral("6000");
        r.axles.push_back(a);
    }
    r.total = 54000;
    r.totalText = QStringLiteral("54000");
    return r;
}

TEST(CrossingPlotPdf, ScalesUnitsLabelsAndTitle)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plot.pdf"));
    const QString title = QStringLiteral("Событие 12, ТС А123ВС71, 17.03.2026 10:00:05");
    QString error;
    ASSERT_TRUE(zv::scale::writeCrossingPdf(pdf, nineAxles(), 1000, title, &error)) << error.toStdString();
    const QList<zvtest::PdfPage> pages = zvtest::pdfPages(pdf);
    ASSERT_FALSE(pages.isEmpty());
    const zvtest::PdfPage &page = pages.first();
    ASSERT_FALSE(page.words.isEmpty());

    // The file's own title names the crossing.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(title));

    QStringList words;
    for (const auto &w : page.words)
        words << w.text;
    const QString all = words.join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QStringLiteral("Вес, кг"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Время, с"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Ось 9: 6000 кг, 5.3 км/ч"))) << all.toStdString();

    // The weight scale: the numbers right-aligned at the plot's left edge,
    // one step apart, the step 1, 2 or 5 times a power of ten.
    static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?$"));
    QMap<int, QList<double>> byRightEdge; // tenths of a mm
    for (const auto &w : page.words)
        if (number.match(w.text).hasMatch())
            byRightEdge[int(std::lround(w.right * 10))] << w.text.toDouble();
    QList<double> ticks;
    for (const QList<double> &column : byRightEdge)
        if (column.size() > ticks.size())
            ticks = column;
    std::sort(ticks.begin(), ticks.end());
    ASSERT_GE(ticks.size(), 3) << all.toStdString();
    const double step = ticks[1] - ticks[0];
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
        << step;
    for (int i = 1; i < ticks.size(); ++i)
        EXPECT_DOUBLE_EQ(ticks[i] - ticks[i - 1], step) << ticks[i];

    // No word over another: axle labels, scales, title.
    for (int i = 0; i < page.words.size(); ++i)
        for (int j = i + 1; j < page.words.size(); ++j) {
            const auto &a = page.words[i];
            const auto &b = page.words[j];
            const bool overlap =
                a.left < b.right - 0.1 && b.left < a.right - 0.1 && a.top < b.bottom - 0.1 && b.top < a.bottom - 0.1;
            EXPECT_FALSE(overlap) << a.text.toStdString() << " over " << b.text.toStdString();
        }
}

} // namespace

#include "scale/core/crossingplot.h"

#include "app/core/atomicfile.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace zv::scale {

namespace {

QString weightText(double w)
{
    // Whole kilograms print without decimals, tonnes with two.
    return w == std::floor(w) ? QString::number(w, 'f', 0) : QString::number(w, 'f', 2);
}

} // namespace

void paintCrossing(QPainter &p, const QRectF &area, const ProcessingResult &r, double threshold, const QString &title)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(area, Qt::white);
    const QFontMetricsF fm(p.font());
    const double line = fm.height();
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), area.top(), area.width(), line * 1.4), Qt::AlignCenter, title);

    // Plot frame: room for the weight scale on the left and the reading
    // numbers below.
    const double left = area.left() + fm.horizontalAdvance(QStringLiteral("0000000")) + 8;
    const QRectF plot(left, area.top() + line * 2, area.right() - left - 10, area.height() - line * 4.5);
    const auto &a = r.accepted;
    const auto &s = r.smoothed;
    const int n = int(a.size());
    double top = threshold;
    for (double v : a)
        top = std::max(top, v);
    for (double v : s)
        top = std::max(top, v);
    top = top > 0 ? top * 1.15 : 1;
    const double span = std::max(1, n - 1);
    auto x = [&](double i) { return plot.left() + plot.width() * i / span; };
    auto y = [&](double v) { return plot.bottom() - plot.height() * std::clamp(v / top, -0.05, 1.05); };

    p.setPen(QPen(Qt::gray, 0));
    p.drawRect(plot);
    for (int k = 0; k <= 4; ++k) {
        const double v = top * k / 5;
        p.setPen(QPen(QColor(220, 220, 220), 0));
        p.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y(v) - line / 2, left - area.left() - 4, line),
            Qt::AlignRight | Qt::AlignVCenter, weightText(std::round(v)));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), line), Qt::AlignLeft, QStringLiteral("0"));
    p.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), line), Qt::AlignRight,
        QStringLiteral("%1 (%2 с)").arg(n).arg(n * ReadingInterval, 0, 'f', 1));

    // Threshold.
    p.setPen(QPen(QColor(200, 120, 0), 0, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), y(threshold)), QPointF(plot.right(), y(threshold)));
    // Readings and smoothed curve.
    auto curve = [&](const std::vector<double> &v) {
        QPainterPath path;
        for (int i = 0; i < int(v.size()); ++i)
            i ? path.lineTo(x(i), y(v[size_t(i)])) : path.moveTo(x(i), y(v[size_t(i)]));
        return path;
    };
    p.setPen(QPen(QColor(150, 150, 150), 0));
    p.drawPath(curve(a));
    p.setPen(QPen(QColor(0, 70, 200), 2));
    p.drawPath(curve(s));

    // Axles: the end of each hump and its peak with weight and speed.
    for (const AxleResult &ax : r.axles) {
        const QColor colour = ax.tooFast ? Qt::red : QColor(0, 120, 0);
        p.setPen(QPen(colour, 0, Qt::DotLine));
        if (ax.end > 0)
            p.drawLine(QPointF(x(ax.end), plot.top()), QPointF(x(ax.end), plot.bottom()));
        const double peakValue = ax.peak >= 0 && ax.peak < int(s.size()) ? s[size_t(ax.peak)] : 0;
        const QPointF peak(x(ax.peak), y(peakValue));
        p.setPen(QPen(colour, 2));
        p.setBrush(colour);
        p.drawEllipse(peak, 3, 3);
        p.setBrush(Qt::NoBrush);
        const QString speed = ax.speedKmh ? QStringLiteral("%1 км/ч").arg(*ax.speedKmh, 0, 'f', 1)
                                          : QStringLiteral("скорость не определена");
        const QString label = QStringLiteral("Ось %1: %2, %3").arg(ax.number).arg(ax.weightText, speed);
        const double w = fm.horizontalAdvance(label) + 4;
        const double lx = std::clamp(peak.x() - w / 2, plot.left(), plot.right() - w);
        const double ly = std::max(plot.top(), peak.y() - line * (1.3 + (ax.number % 2)));
        p.drawText(QRectF(lx, ly, w, line), Qt::AlignCenter, label);
    }
    if (r.axles.empty() || !r.totalText.isEmpty()) {
        p.setPen(Qt::black);
        const QString bottom = r.axles.empty() ? r.stopText() : QStringLiteral("Вес ТС: %1").arg(r.totalText);
        p.drawText(QRectF(area.left(), area.bottom() - line * 1.3, area.width(), line * 1.3), Qt::AlignCenter, bottom);
    }
    p.restore();
}

bool writeCrossingPdf(
    const QString &path, const ProcessingResult &result, double threshold, const QString &title, QString *error)
{
    // Whole or not at all under the name (see AtomicFile).
    zv::AtomicFile file(path);
    const auto failed = [&] {
        *error = QStringLiteral("Файл \"%1\" не может быть записан: %2").arg(path, file.errorString());
        return false;
    };
    if (!file.open())
        return failed();
    QPdfWriter pdf(file.device());
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12)));
    pdf.setResolution(150);
    pdf.setTitle(title);
    QPainter painter;
    if (!painter.begin(&pdf)) {
        *error = QStringLiteral("Файл \"%1\" не может быть записан").arg(path);
        return false;
    }
    QFont f = painter.font();
    f.setPointSizeF(9);
    painter.setFont(f);
    paintCrossing(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), result, threshold, title);
    painter.end();
    if (!file.commit())
        return failed();
    return true;
}

} // namespace zv::scale

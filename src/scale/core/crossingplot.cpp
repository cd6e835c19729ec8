#include "scale/core/crossingplot.h"

#include "base/atomicfile.h"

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

// A label's text shortest for its step: 0.5 → "0.5", 2000 → "2000".
QString tickText(double v, double step)
{
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(v, 'f', decimals);
}

} // namespace

double niceStep(double range, int maxTicks)
{
    if (!(range > 0) || maxTicks < 1)
        return 1;
    const double raw = range / maxTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw - 1e-12 * magnitude)
            return m * magnitude;
    return 10 * magnitude;
}

void paintCrossing(QPainter &p, const QRectF &area, const ProcessingResult &r, double threshold, const QString &title,
                   const QString &unit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(area, Qt::white);
    const QFontMetricsF fm(p.font());
    const double line = fm.height();
    // Pens of at least a fine print line: a zero-width dotted pen prints solid.
    const double thin = std::max(1.0, line / 14);
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), area.top(), area.width(), line * 1.4), Qt::AlignCenter, title);

    const auto &a = r.accepted;
    const auto &s = r.smoothed;
    const int n = int(a.size());
    double top = threshold;
    for (double v : a)
        top = std::max(top, v);
    for (double v : s)
        top = std::max(top, v);
    top = top > 0 ? top * 1.15 : 1;
    // Weight ticks in steps of 1, 2 or 5 times a power of ten; the scale ends
    // on a tick.
    const double yStep = niceStep(top, 6);
    top = std::ceil(top / yStep - 1e-9) * yStep;

    // Plot frame: room for the weight scale and its unit on the left, the
    // time scale and its unit below.
    QString widest = tickText(top, yStep);
    const double left = area.left() + fm.horizontalAdvance(widest + QStringLiteral("00")) + line;
    // Lines from the top: title, unit of the weights, the top tick's half;
    // from the bottom: the total, the time's caption, the time ticks.
    const QRectF plot(left, area.top() + line * 3.2, area.right() - left - 10, area.height() - line * 7.4);
    const double span = std::max(1, n - 1);
    auto x = [&](double i) { return plot.left() + plot.width() * i / span; };
    auto y = [&](double v) { return plot.bottom() - plot.height() * std::clamp(v / top, -0.05, 1.05); };

    p.setPen(QPen(Qt::gray, thin));
    p.drawRect(plot);
    for (double v = 0; v <= top + yStep / 2; v += yStep) {
        p.setPen(QPen(QColor(220, 220, 220), thin));
        p.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y(v) - line / 2, left - area.left() - 4, line),
                   Qt::AlignRight | Qt::AlignVCenter, tickText(v, yStep));
    }
    p.drawText(QRectF(area.left(), area.top() + line * 1.5, plot.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Вес, %1").arg(unit));
    // Time ticks: seconds from the first reading.
    const double seconds = std::max(1, n - 1) * ReadingInterval;
    const double maxTimeTicks = std::max(2.0, plot.width() / (fm.horizontalAdvance(QStringLiteral("00.0")) * 3));
    const double xStep = niceStep(seconds, int(maxTimeTicks));
    for (double t = 0; t <= seconds + xStep / 1000; t += xStep) {
        const double px = x(t / ReadingInterval);
        p.setPen(QPen(Qt::gray, thin));
        p.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + line / 3));
        p.setPen(Qt::black);
        const QString text = tickText(t, xStep);
        const double w = fm.horizontalAdvance(text) + 4;
        // Below the half line of the weight scale's "0".
        p.drawText(QRectF(px - w / 2, plot.bottom() + line * 0.55, w, line), Qt::AlignCenter, text);
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + line * 1.6, plot.width(), line), Qt::AlignCenter,
               QStringLiteral("Время, с (показаний: %1)").arg(n));

    // Threshold.
    p.setPen(QPen(QColor(200, 120, 0), thin, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), y(threshold)), QPointF(plot.right(), y(threshold)));
    // Readings and smoothed curve.
    auto curve = [&](const std::vector<double> &v) {
        QPainterPath path;
        for (int i = 0; i < int(v.size()); ++i)
            i ? path.lineTo(x(i), y(v[size_t(i)])) : path.moveTo(x(i), y(v[size_t(i)]));
        return path;
    };
    p.setPen(QPen(QColor(150, 150, 150), thin));
    p.drawPath(curve(a));
    p.setPen(QPen(QColor(0, 70, 200), 2 * thin));
    p.drawPath(curve(s));

    // Axles: the end of each hump and its peak with weight and speed. Each
    // label takes the lowest free place above its peak, so that no two
    // labels overlap.
    QList<QRectF> placed;
    for (const AxleResult &ax : r.axles) {
        const QColor colour = ax.tooFast ? Qt::red : QColor(0, 120, 0);
        p.setPen(QPen(colour, thin, Qt::DotLine));
        if (ax.end > 0)
            p.drawLine(QPointF(x(ax.end), plot.top()), QPointF(x(ax.end), plot.bottom()));
        const double peakValue = ax.peak >= 0 && ax.peak < int(s.size()) ? s[size_t(ax.peak)] : 0;
        const QPointF peak(x(ax.peak), y(peakValue));
        p.setPen(QPen(colour, 2 * thin));
        p.setBrush(colour);
        p.drawEllipse(peak, 3 * thin, 3 * thin);
        p.setBrush(Qt::NoBrush);
        const QString speed = ax.speedKmh ? QStringLiteral("%1 км/ч").arg(*ax.speedKmh, 0, 'f', 1)
                                          : QStringLiteral("скорость не определена");
        const QString label = QStringLiteral("Ось %1: %2 %3, %4").arg(ax.number).arg(ax.weightText, unit, speed);
        const double w = fm.horizontalAdvance(label) + 4;
        const double lx = std::clamp(peak.x() - w / 2, plot.left(), std::max(plot.left(), plot.right() - w));
        const double start = std::clamp(peak.y() - line * 1.3, plot.top(), plot.bottom() - line);
        QRectF rect(lx, start, w, line);
        auto isFree = [&](const QRectF &c) {
            return std::none_of(placed.begin(), placed.end(), [&](const QRectF &o) { return o.intersects(c); });
        };
        // Upwards from the peak, then downwards from it.
        bool found = false;
        for (double ly = start; ly >= plot.top() - 1e-6 && !found; ly -= line) {
            rect.moveTop(ly);
            found = isFree(rect);
        }
        for (double ly = start + line; ly <= plot.bottom() - line + 1e-6 && !found; ly += line) {
            rect.moveTop(ly);
            found = isFree(rect);
        }
        placed << rect;
        p.setPen(colour);
        p.drawText(rect, Qt::AlignCenter, label);
    }
    if (r.axles.empty() || !r.totalText.isEmpty()) {
        p.setPen(Qt::black);
        const QString bottom = r.axles.empty() ? r.stopText() : QStringLiteral("Вес ТС: %1 %2").arg(r.totalText, unit);
        p.drawText(QRectF(area.left(), area.bottom() - line * 1.3, area.width(), line * 1.3), Qt::AlignCenter, bottom);
    }
    p.restore();
}

bool writeCrossingPdf(const QString &path, const ProcessingResult &result, double threshold, const QString &title,
                      QString *error, const QString &unit)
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
    paintCrossing(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), result, threshold, title, unit);
    painter.end();
    if (!file.commit())
        return failed();
    return true;
}

} // namespace zv::scale

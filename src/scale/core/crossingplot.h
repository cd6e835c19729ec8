#pragma once
// The drawing of a processed crossing: the readings, the smoothed curve, the
// threshold, each axle's hump end and peak with its weight and speed (too
// fast axles in red). One painting function, so the window and its PDF show
// the same picture.
#include <QRectF>
#include <QString>

#include "scale/core/dynamicprocessing.h"

class QPainter;

namespace zv::scale {

// Paints the crossing into `area`. `threshold` is in the units of the
// readings; `title` is written above the plot.
void paintCrossing(
    QPainter &painter, const QRectF &area, const ProcessingResult &result, double threshold, const QString &title);

// Writes the same picture on one landscape A4 page. False with *error set
// when the file cannot be written.
bool writeCrossingPdf(
    const QString &path, const ProcessingResult &result, double threshold, const QString &title, QString *error);

} // namespace zv::scale

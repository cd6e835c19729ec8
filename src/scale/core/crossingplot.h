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
// readings, `unit` their name ("кг", "т"); `title` is written above the
// plot. The weight and time scales step by 1, 2 or 5 times a power of ten;
// the axles' labels never overlap.
void paintCrossing(QPainter &painter, const QRectF &area, const ProcessingResult &result, double threshold,
                   const QString &title, const QString &unit = QStringLiteral("кг"));

// Writes the same picture on one landscape A4 page, the PDF titled `title`.
// False with *error set when the file cannot be written.
bool writeCrossingPdf(const QString &path, const ProcessingResult &result, double threshold, const QString &title,
                      QString *error, const QString &unit = QStringLiteral("кг"));

// A step of 1, 2 or 5 times a power of ten giving at most maxTicks steps over
// the range.
double niceStep(double range, int maxTicks);

// The unit of the indicator's readings: kilograms, or tonnes when they carry
// two decimals.
inline QString readingUnit(int decimalPoint) { return decimalPoint == 2 ? QStringLiteral("т") : QStringLiteral("кг"); }

} // namespace zv::scale

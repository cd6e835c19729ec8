#pragma once
// Values of fields and parameters: the texts the program reads and writes
// (dates as stored and as typed, times, numbers with a point), the kind of a
// column from its declared type, and the conversion of a value to what a
// column stores or a parameter binds. ConvertError for a value that cannot be
// converted.
#include <QDate>
#include <QString>
#include <QVariant>

#include "store/core/dataset.h"

namespace zv::store::fieldvalue {

// A date as stored (yyyy-MM-dd, a time part ignored) or as typed
// (d.M.yyyy); an invalid date for anything else.
QDate parseDate(const QString &text);
// "9:05:00" → "09:05:00" so that times sort as text; other texts unchanged.
QString normaliseTime(const QString &text);
// Numbers with a point as the decimal separator, blanks around ignored.
bool parseDouble(const QString &text, double &out);
bool parseInteger(const QString &text, qint64 &out);
// Kind, width and decimals of a column from its declared type ("VARCHAR(20)").
void parseDeclType(const QString &declType, Dataset::Column &col);
// A value as the column stores it: integers as qint64, numbers as double
// (rounded to the column's decimals), dates as yyyy-MM-dd, texts cut to the width.
QVariant toStored(const Dataset::Column &col, const QVariant &v);
// A value as a parameter of this type binds it; null for NULL.
QVariant paramValue(ParamType type, const QVariant &v);
// The type a parameter declared by its first value gets.
ParamType typeOfValue(const QVariant &v);

} // namespace zv::store::fieldvalue

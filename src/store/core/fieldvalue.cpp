/*
 * Converts values between the store's columns, its texts and statement parameters with fixed,
 * locale-free rules. The parse helpers (dates, times, numbers) serve toStored, paramValue and
 * Field's readers alike. Dates are kept as ISO yyyy-MM-dd text, times as hh:mm:ss text, and texts
 * as "" instead of NULL. Blank text becomes NULL where a number or date is wanted; other text that
 * does not parse throws ConvertError. parseDeclType maps a declared column type to a FieldType,
 * and typeOfValue picks a parameter type from a value's own type.
 */
#include "store/core/fieldvalue.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace zv::store::fieldvalue {

namespace {

QString isoDate(const QDate &d) { return d.toString(Qt::ISODate); }

} // namespace

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (d.isValid())
        return d;
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const auto m = dotted.match(t);
    if (m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return {};
}

// Pads each part to two digits and supplies missing seconds: "9:5" → "09:05:00", "9:5:7" →
// "09:05:07"; text that does not match is returned trimmed but otherwise as given.
QString normaliseTime(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return t;
    const auto two = [](const QString &s) { return s.rightJustified(2, QLatin1Char('0')); };
    return two(m.captured(1)) + QLatin1Char(':') + two(m.captured(2)) + QLatin1Char(':')
           + two(m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
}

// The C locale makes the point the decimal separator whatever the user's locale.
bool parseDouble(const QString &text, double &out)
{
    bool ok = false;
    out = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// Base 10 whole numbers only, so "12.0" fails.
bool parseInteger(const QString &text, qint64 &out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

// The first parenthesis gives size and decimals: "NUMERIC(10,2)" → Float, size 10, decimals 2;
// "VARCHAR(40)" → Text, size 40. Size is kept only for Float and Text, decimals only for Float.
void parseDeclType(const QString &declType, Dataset::Column &col)
{
    const QString t = declType.trimmed().toUpper();
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const auto m = sizeRe.match(t);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int decimals = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    col.size = 0;
    col.decimals = 0;
    // Order matters: TIMETEXT is tested before the CHAR/TEXT test, which would otherwise make it
    // Text.
    if (t.isEmpty())
        col.type = FieldType::Unknown;
    else if (t == QLatin1String("INTEGER") || t == QLatin1String("INT") || t.startsWith(QLatin1String("SMALLINT")))
        col.type = FieldType::Integer;
    else if (t.startsWith(QLatin1String("NUMERIC")) || t.startsWith(QLatin1String("DECIMAL"))
             || t.startsWith(QLatin1String("REAL")) || t.startsWith(QLatin1String("DOUBLE"))
             || t.startsWith(QLatin1String("FLOAT"))) {
        col.type = FieldType::Float;
        col.size = size;
        col.decimals = decimals;
    } else if (t == QLatin1String("DATE"))
        col.type = FieldType::Date;
    else if (t.startsWith(QLatin1String("TIMETEXT")))
        col.type = FieldType::Time;
    else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT"))) {
        col.type = FieldType::Text;
        col.size = size;
    } else if (t.startsWith(QLatin1String("BLOB")))
        col.type = FieldType::Blob;
    else
        col.type = FieldType::Unknown;
}

QVariant toStored(const Dataset::Column &col, const QVariant &v)
{
    // Texts are never NULL (an empty text is stored as one, not as a null
    // string, which the drivers bind as NULL).
    if (!v.isValid() || v.isNull())
        return col.type == FieldType::Text || col.type == FieldType::Time ? QVariant(QStringLiteral("")) : QVariant();
    // Each case either returns the value in the column's stored form or throws ConvertError.
    switch (col.type) {
    case FieldType::Integer: {
        // Text is trimmed and parsed; blank text stores NULL.
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            qint64 n = 0;
            if (!parseInteger(s, n))
                throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
            return n;
        }
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qint64(std::llround(v.toDouble()));
        // Other kinds, such as a bool, must convert through toLongLong or the value is refused.
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return n;
    }
    case FieldType::Float: {
        double d = 0;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            if (!parseDouble(s, d))
                throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
        } else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok)
                throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        }
        // Rounded to the declared decimals: with 2, 3.14159 → round(314.159) / 100 = 3.14.
        if (col.decimals > 0) {
            const double f = std::pow(10.0, col.decimals);
            d = std::round(d * f) / f;
        }
        return d;
    }
    case FieldType::Date: {
        // QDate, QDateTime (its date part) or text are accepted, and the result is stored as ISO
        // text.
        QDate d;
        if (v.typeId() == QMetaType::QDate)
            d = v.toDate();
        else if (v.typeId() == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            d = parseDate(s);
            if (!d.isValid())
                throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
        }
        // An invalid QDate passed in directly stores NULL rather than throwing.
        return d.isValid() ? QVariant(isoDate(d)) : QVariant();
    }
    case FieldType::Time: {
        if (v.typeId() == QMetaType::QTime)
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        // Text is normalised to hh:mm:ss, then cut to the column width when one is set.
        QString s = normaliseTime(v.toString());
        if (col.size > 0 && s.size() > col.size)
            s.truncate(col.size);
        // A null string would be bound as NULL, so it becomes an empty text.
        return s.isNull() ? QStringLiteral("") : s;
    }
    case FieldType::Text: {
        // A QDate given to a text column is written dd.MM.yyyy; longer text is cut to the width,
        // e.g. size 5 turns "Hello world" into "Hello".
        QString s = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
        if (col.size > 0 && s.size() > col.size)
            s.truncate(col.size);
        return s.isNull() ? QStringLiteral("") : s;
    }
    case FieldType::Blob:
        return v.toByteArray();
    case FieldType::Unknown:
        return v;
    }
    return v;
}

// Unlike toStored, NULL stays NULL for every type, text is neither trimmed nor cut, and there is
// no rounding to decimals.
QVariant paramValue(ParamType type, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case ParamType::Integer: {
        if (v.typeId() == QMetaType::QString) {
            qint64 n = 0;
            if (!parseInteger(v.toString(), n))
                throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
            return n;
        }
        // Non-text values go through toLongLong with no failure check.
        return v.toLongLong();
    }
    case ParamType::Float: {
        if (v.typeId() == QMetaType::QString) {
            double d = 0;
            if (!parseDouble(v.toString(), d))
                throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
            return d;
        }
        return v.toDouble();
    }
    case ParamType::Date: {
        QDate d;
        if (v.typeId() == QMetaType::QDate)
            d = v.toDate();
        else if (v.typeId() == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else {
            d = parseDate(v.toString());
            // Blank text gives a NULL parameter; only non-blank text that fails to parse throws.
            if (!d.isValid() && !v.toString().trimmed().isEmpty())
                throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(v.toString()));
        }
        return d.isValid() ? QVariant(isoDate(d)) : QVariant();
    }
    case ParamType::Text:
        return v.toString();
    }
    return v;
}

// Bool counts as Integer; anything else unlisted, byte arrays included, is bound as Text.
ParamType typeOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ParamType::Date;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return ParamType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ParamType::Float;
    default:
        return ParamType::Text;
    }
}

} // namespace zv::store::fieldvalue

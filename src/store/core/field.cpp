// The Field class of dataset.h: one column of a dataset's current row.
#include "store/core/dataset.h"

#include <cmath>

#include "store/core/fieldvalue.h"

namespace zv::store {

using fieldvalue::parseDate;
using fieldvalue::parseDouble;
using fieldvalue::parseInteger;

// An invalid handle (default-built, or index below 0) gives an empty name, FieldType::Unknown and
// 0 without touching the dataset; otherwise each reads its column description at m_index.
QString Field::name() const { return isValid() ? m_ds->m_columns[m_index].name : QString(); }

FieldType Field::type() const { return isValid() ? m_ds->m_columns[m_index].type : FieldType::Unknown; }

int Field::size() const { return isValid() ? m_ds->m_columns[m_index].size : 0; }

QVariant Field::value() const { return isValid() ? m_ds->rawValue(m_index) : QVariant(); }

// Empty QString and empty QByteArray count as null too, so a text column stored as "" (toStored
// never stores NULL for texts) reads as null here.
bool Field::isNull() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isEmpty();
    return false;
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    // The stored form yyyy-MM-dd goes through parseDate and is shown as dd.MM.yyyy, e.g.
    // "2021-03-05" → "05.03.2021"; text that does not parse is returned unchanged.
    if (type() == FieldType::Date) {
        const QDate d = parseDate(v.toString());
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
    }
    // Fifteen significant digits in 'g' form, so a stored 0.1 prints as "0.1" and not with the
    // binary remainder.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::ULongLong
        || v.typeId() == QMetaType::UInt)
        return v.toLongLong();
    // llround rounds halves away from zero: 2.5 → 3, -2.5 → -3.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qint64(std::llround(v.toDouble()));
    // Any other kind, such as text, is trimmed and parsed; blank text gives 0 rather than an
    // error.
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return 0;
    qint64 n = 0;
    if (!parseInteger(s, n))
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return n;
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() != QMetaType::QString)
        return v.toDouble();
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return 0;
    double d = 0;
    if (!parseDouble(s, d))
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return d;
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Text, the ISO form or dd.MM.yyyy, is parsed; blank text gives an invalid date instead of an
    // error.
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    const QDate d = parseDate(s);
    if (!d.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
    return d;
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    // Values that are not byte arrays are returned as the UTF-8 bytes of their text form.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

void Field::setValue(const QVariant &v)
{
    // An invalid handle throws here before the dataset is reached.
    if (!isValid())
        throw DbError(QStringLiteral("Field is not valid"));
    m_ds->setRawValue(m_index, v);
}

void Field::setString(const QString &s) { setValue(QVariant(s)); }
void Field::setInteger(qint64 v) { setValue(QVariant(v)); }
void Field::setFloat(double v) { setValue(QVariant(v)); }
// An invalid date is written as NULL, matching asDate returning an invalid date for NULL.
void Field::setDate(const QDate &d) { setValue(d.isValid() ? QVariant(d) : QVariant()); }
void Field::setBytes(const QByteArray &b) { setValue(QVariant(b)); }
void Field::setNull() { setValue(QVariant()); }

} // namespace zv::store

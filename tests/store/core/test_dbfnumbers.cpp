// Numbers of an installation's dBase tables: every conversion reads only
// within its field, whatever the quick path turned down, and a whole number
// that does not fit is refused rather than wrapped. Each value is tried
// before another field and as the last field of the last record, where the
// read buffer ends (the address sanitizer run of CI watches that edge).
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "dbfwriter.h"
#include "store/core/dbftable.h"

using namespace zv::store;

namespace {

struct NumberCase {
    const char *name;
    QByteArray value; // the field's bytes, as wide as the field
    QByteArray next;  // the field after it, when the value is not the last
    FieldType type;
    DbfConversion conv;
    // Expected: an integer, a double, or a problem naming the value.
    enum { Int, Double, Problem, Empty } outcome;
    qint64 i = 0;
    double d = 0;
    const char *problem = "";
};

// Converts the value of the one case in a table where it stands as the
// first field of the record followed by `next`, and in one where it is the
// last field of the last record.
struct Converted {
    bool ok = false;
    DbfCell cell;
    QString problem;
};

Converted convertIn(const QString &dir, const NumberCase &c, bool last)
{
    DbfWriter w(0x03, 0xC9, 1251);
    QByteArray rec(" ");
    if (last) {
        w.addField(QStringLiteral("PREV"), 'C', 3);
        rec += "abc";
    }
    w.addField(QStringLiteral("VAL"), 'N', int(c.value.size()), c.value.contains('.') ? 2 : 0);
    rec += c.value;
    if (!last) {
        w.addField(QStringLiteral("NEXT"), 'C', int(c.next.size()));
        rec += c.next;
    }
    w.addRawRecord(rec);
    const QString path = dir + (last ? QStringLiteral("/last.dbf") : QStringLiteral("/first.dbf"));
    w.write(path);

    DbfTable t(path);
    t.readHeader();
    ColumnDef col{QStringLiteral("VAL"), c.type, 10, c.type == FieldType::Float ? 2 : 0};
    DbfColumnPlan plan;
    plan.col = &col;
    plan.field = &t.fields()[last ? 1 : 0];
    plan.conv = c.conv;
    Converted r;
    r.ok = t.convert(t.record(0), plan, r.cell, 1 << 20, true, r.problem);
    return r;
}

} // namespace

TEST(DbfNumbers, EachValueIsReadWithinItsFieldAndOutOfRangeIsRefused)
{
    using C = NumberCase;
    const NumberCase cases[] = {
        // Turned down by the quick path: the careful one must not read on into "E1".
        {"fraction for a whole number", "  1.5", "E1", FieldType::Integer, DbfConversion::NInt, C::Problem, 0, 0,
         "\"1.5\" не целое число"},
        {"comma is no decimal point", "2,50", "0 ", FieldType::Integer, DbfConversion::NInt, C::Problem, 0, 0,
         "\"2,50\""},
        {"comma in a number column", "  2,50", "0 ", FieldType::Float, DbfConversion::NFloat, C::Problem, 0, 0,
         "\"2,50\""},
        {"fraction through the generic path", "  1.5", "E1", FieldType::Integer, DbfConversion::Generic, C::Problem, 0,
         0, "\"1.5\" не целое число"},
        {"zero bytes after the value", QByteArray("2.50\0\0\0\0\0\0", 10), ",?", FieldType::Integer,
         DbfConversion::NInt, C::Problem, 0, 0, "\"2.50\" не целое число"},
        // Valid values.
        {"point and zeros", "   .0", "20", FieldType::Integer, DbfConversion::NInt, C::Int, 0},
        {"trailing zeros", " 40.000", "99", FieldType::Integer, DbfConversion::NInt, C::Int, 40},
        {"negative", "   -12", "7 ", FieldType::Integer, DbfConversion::NInt, C::Int, -12},
        {"nineteen digits that fit", "9223372036854775807", "1 ", FieldType::Integer, DbfConversion::NInt, C::Int,
         9223372036854775807LL},
        {"decimal", "  2.50", "0 ", FieldType::Float, DbfConversion::NFloat, C::Double, 0, 2.5},
        {"blank", "      ", "12", FieldType::Integer, DbfConversion::NInt, C::Empty},
        // Out of range: a value that does not fit, never a wrapped number.
        {"twenty digits", "12345678901234567890", "1 ", FieldType::Integer, DbfConversion::NInt, C::Problem, 0, 0,
         "не умещается"},
        {"minus twenty digits", "-99999999999999999999", "1 ", FieldType::Integer, DbfConversion::NInt, C::Problem, 0,
         0, "не умещается"},
        {"exponent out of range", "   9e30", "1 ", FieldType::Integer, DbfConversion::NInt, C::Problem, 0, 0,
         "не умещается"},
        // Not numbers at all.
        {"infinity", "   inf", "1 ", FieldType::Float, DbfConversion::NFloat, C::Problem, 0, 0, "\"inf\""},
        {"not a number", "   nan", "1 ", FieldType::Float, DbfConversion::NFloat, C::Problem, 0, 0, "\"nan\""},
    };
    QTemporaryDir tmp;
    for (const NumberCase &c : cases) {
        for (const bool last : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (last ? " (last field of the last record)" : " (before another field)"));
            const Converted r = convertIn(tmp.path(), c, last);
            switch (c.outcome) {
            case C::Int:
                ASSERT_TRUE(r.ok) << r.problem.toStdString();
                EXPECT_EQ(r.cell.kind, DbfCell::Int);
                EXPECT_EQ(r.cell.i, c.i);
                break;
            case C::Double:
                ASSERT_TRUE(r.ok) << r.problem.toStdString();
                EXPECT_EQ(r.cell.kind, DbfCell::Double);
                EXPECT_DOUBLE_EQ(r.cell.d, c.d);
                break;
            case C::Empty:
                ASSERT_TRUE(r.ok) << r.problem.toStdString();
                EXPECT_EQ(r.cell.kind, DbfCell::Null);
                break;
            case C::Problem:
                EXPECT_FALSE(r.ok) << "converted to " << r.cell.i << " / " << r.cell.d;
                EXPECT_TRUE(r.problem.contains(QString::fromUtf8(c.problem))) << r.problem.toStdString();
                // Nothing of the next field is quoted.
                EXPECT_FALSE(r.problem.contains(QStringLiteral("E1")) || r.problem.contains(QStringLiteral(",?")))
                    << r.problem.toStdString();
                break;
            }
        }
    }
}

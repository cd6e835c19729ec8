/*
 * Checks ConvWeightStr, which turns a weight into text with a given number of decimals. A table of
 * cases runs as a value-parameterised suite, non-finite weights must give empty text, and a sweep
 * checks that each text parses back to within half a unit of its last digit.
 */
#include "scale/core/weighttelegram.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

using zv::scale::ConvWeightStr;

namespace {

// One table row: the decimals asked for, the weight, and the exact text expected. The rows include
// tiny negatives that must print without a minus sign and a digit count of -1 that behaves like 0.
struct ConvCase {
    int digits;
    double weight;
    const char *text;
};

// Lets gtest show a failing case as its digits and weight instead of a byte dump of the struct.
void PrintTo(const ConvCase &c, std::ostream *os) { *os << c.digits << " digits, " << c.weight; }

// Halves are rounded away from zero, judged on the decimal the weight was
// written as, not on the nearest binary double (1.005 is stored as
// 1.00499999...).
const ConvCase kConvCases[] = {
    {0, 12345.4, "12345"},
    {0, 12345.6, "12346"},
    {2, 12.3, "12.30"},
    {2, 7.5, "7.50"},
    {0, 19620, "19620"},
    {0, 12345.5, "12346"},
    {0, 12344.5, "12345"},
    {0, 9.5, "10"},
    {2, 1.005, "1.01"},
    {2, 2.675, "2.68"},
    {2, 99.995, "100.00"},
    {2, 0.1 + 0.2, "0.30"},
    {2, 12.34, "12.34"},
    {1, 2.25, "2.3"},
    {0, 0, "0"},
    {2, 0, "0.00"},
    {0, -0.4, "0"},
    {2, -0.001, "0.00"},
    {0, -0.0, "0"},
    {0, -12.5, "-13"},
    {2, -7.5, "-7.50"},
    {0, 1e7, "10000000"},
    {0, 123456789012.0, "123456789012"},
    {2, 0.004999, "0.00"},
    {-1, 5.5, "6"},
};

class ConvWeight : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ConvWeight, RoundsToTheGivenDigits)
{
    const ConvCase &c = GetParam();
    EXPECT_EQ(ConvWeightStr(c.digits, c.weight), QString::fromLatin1(c.text))
        << "digits " << c.digits << " weight " << c.weight;
}

INSTANTIATE_TEST_SUITE_P(Weights, ConvWeight, ::testing::ValuesIn(kConvCases));

TEST(ConvWeightStr, NotANumberGivesNoText)
{
    EXPECT_TRUE(ConvWeightStr(0, std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_TRUE(ConvWeightStr(2, std::numeric_limits<double>::infinity()).isEmpty());
    EXPECT_TRUE(ConvWeightStr(2, -std::numeric_limits<double>::infinity()).isEmpty());
}

// What the journal stores must read back as the same number.
TEST(ConvWeightStr, TextReadsBackAsTheRoundedWeight)
{
    for (int digits : {0, 2}) {
        // The 13.37 step is added up in a double, so w is not an exact decimal; the extra 1e-9 in
        // the bound covers binary rounding in the parse and the subtraction.
        for (double w = -50.0; w < 50000.0; w += 13.37) {
            const QString text = ConvWeightStr(digits, w);
            bool ok = false;
            const double back = text.toDouble(&ok);
            ASSERT_TRUE(ok) << text.toStdString();
            // With 2 digits the bound is 0.005 plus 1e-9; with 0 digits it is 0.5 plus 1e-9.
            EXPECT_LE(std::fabs(back - w), 0.5 * std::pow(10.0, -digits) + 1e-9) << text.toStdString();
            EXPECT_EQ(text.contains(QLatin1Char('.')), digits > 0);
        }
    }
}

} // namespace

/*
 * Runs a table of texts through quillwave::parseNumberText and checks the optional double that
 * comes back. One parameterised test body serves every row: it first separates rows that must give
 * no number from rows that must give one, then compares NaN, value and sign. Results beyond the
 * range of a double are expected as infinity or as a signed zero, not as a refusal.
 */
#include "presets/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Compared exactly with ==, so no row may use -12345 as a real expected number. NaN could not play
// this part, as it is a valid result here and never equals itself.
constexpr double notANumber = -12345.0; // stands for "no number" in the table
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct NumberCase
{
    const char* name;
    juce::String text;
    double expected;
};

// GoogleTest prints the parameter through this operator. Writing the name alone keeps texts of
// 5000 digits out of the output.
std::ostream& operator<<(std::ostream& out, const NumberCase& c)
{
    return out << c.name;
}

class NumberTexts : public testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberTexts, ReadAsTheNumberTheyWrite)
{
    const auto& c = GetParam();
    const auto number = quillwave::parseNumberText(c.text);
    if (c.expected == notANumber)
    {
        // The streamed dereference is evaluated only when the expectation fails, which is just
        // when a number is present.
        EXPECT_FALSE(number.has_value()) << *number;
        return;
    }
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(number.has_value());
    if (std::isnan(c.expected))
    {
        EXPECT_TRUE(std::isnan(*number)) << *number;
    }
    else
    {
        EXPECT_EQ(*number, c.expected);
        // -0.0 == 0.0 holds, so only the sign bit tells the result for "-0" or "-1e-2147483648"
        // from plain zero.
        EXPECT_EQ(std::signbit(*number), std::signbit(c.expected));
    }
}

// Puts count zeros between the two parts. With "5", 400 and "e-400" the digits alone exceed the
// largest double, yet the exponent brings the value back to 5; "0.", 400 and "5e401" does the same
// from the small side.
juce::String manyDigits(const juce::String& before, int count, const juce::String& after)
{
    return before + juce::String::repeatedString("0", count) + after;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberTexts,
    testing::Values(
        NumberCase{"Integer", "12", 12.0}, NumberCase{"Negative", "-12", -12.0},
        NumberCase{"PlusSign", "+2.5", 2.5}, NumberCase{"Fraction", "0.5", 0.5},
        NumberCase{"AsTheFrameworkWritesIt", "0.300000011920929", 0.300000011920929},
        NumberCase{"SmallExponent", "1e-05", 1e-05}, NumberCase{"CapitalExponent", "2.5E3", 2500.0},
        NumberCase{"NoDigitsBeforeThePoint", ".25", 0.25},
        NumberCase{"NoDigitsAfterThePoint", "4.", 4.0}, NumberCase{"NegativeZero", "-0", -0.0},
        NumberCase{"SpacesAround", " \t 7.5 \r\n", 7.5},
        NumberCase{"HugeExponent", "1e2147483648", inf},
        NumberCase{"HugeExponentNegativeNumber", "-1e2147483648", -inf},
        NumberCase{"HugeNegativeExponent", "1e-2147483648", 0.0},
        NumberCase{"HugeNegativeExponentNegativeNumber", "-1e-2147483648", -0.0},
        NumberCase{"ExponentWithTwentyDigits", "1e99999999999999999999", inf},
        NumberCase{"ZeroWithHugeExponent", "0e2147483648", 0.0},
        NumberCase{"JustBeyondTheLargestDouble", "1.8e308", inf},
        NumberCase{"LargestDouble", "1.7976931348623157e308", 1.7976931348623157e308},
        NumberCase{"BelowTheSmallestDouble", "1e-400", 0.0},
        NumberCase{"SmallestDouble", "4.9406564584124654e-324", 4.9406564584124654e-324},
        NumberCase{"ManyLeadingZeros", manyDigits("", 5000, "12.5"), 12.5},
        NumberCase{"ManyTrailingZeros", manyDigits("12.5", 5000, ""), 12.5},
        NumberCase{"ManyDigitsScaledBack", manyDigits("5", 400, "e-400"), 5.0},
        NumberCase{"ManyZerosAfterThePoint", manyDigits("0.", 400, "5e401"), 5.0},
        NumberCase{"Infinity", "inf", inf}, NumberCase{"InfinitySpelledOut", "-Infinity", -inf},
        NumberCase{"InfinityInCapitals", "+INF", inf}, NumberCase{"NotANumberText", "nan", nan},
        NumberCase{"NotANumberSigned", "-NaN", nan}, NumberCase{"Empty", "", notANumber},
        NumberCase{"SpacesOnly", "   ", notANumber}, NumberCase{"PlusOnly", "+", notANumber},
        NumberCase{"MinusOnly", "-", notANumber}, NumberCase{"TwoSigns", "+-1", notANumber},
        NumberCase{"PointOnly", ".", notANumber}, NumberCase{"ExponentOnly", "e5", notANumber},
        NumberCase{"ExponentWithoutDigits", "1e", notANumber},
        NumberCase{"ExponentSignWithoutDigits", "1e+", notANumber},
        NumberCase{"Hexadecimal", "0x10", notANumber},
        NumberCase{"HexadecimalFloat", "0x1p3", notANumber},
        NumberCase{"TrailingText", "12abc", notANumber},
        NumberCase{"SpaceInside", "1 2", notANumber},
        NumberCase{"CommaAsDecimalPoint", "1,5", notANumber},
        NumberCase{"InfinityWithText", "infinite", notANumber},
        NumberCase{"Word", "abc", notANumber}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

/*
 * Checks the parameters a plug-in instance shows its host, both through the factory functions
 * behind them and through whole processors. The factory tests pick a function by a small integer,
 * the kind for text and the skew for the mapping to and from 0..1, and run it over lists of cases.
 * The processor tests each build their own instance, so one that changes a value cannot disturb
 * another. They compare what it reports with a single table kept in host order, which matters
 * because parameters are fetched by index as well as by ID.
 */
#include "processor/ParameterFactories.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct TextCase
{
    // Selects the formatter and with it the unit, the sign style and the number of decimals. The
    // same number is the last argument of makeIntParameter below.
    int kind;
    float value;
    const char* expected;
};

// GoogleTest prints a failing case through this operator. The expected text is left out because
// EXPECT_EQ reports it already.
std::ostream& operator<<(std::ostream& out, const TextCase& c)
{
    return out << "kind " << c.kind << " value " << c.value;
}

class ValueText : public testing::TestWithParam<TextCase>
{
};

TEST_P(ValueText, FormatsAsTheHostShowsIt)
{
    const auto& c = GetParam();
    // The second argument is the maximum text length in the framework's signature; 100 leaves
    // ample room for the texts expected here.
    EXPECT_EQ(quillwave::getValueTextFunction(c.kind)(c.value, 100), juce::String(c.expected));
}

// Thresholds are tested on the value before rounding, so a text may look as if it belonged to the
// next step. In kind 3, 9.999 is below 10 and keeps two decimals, giving "10.00 Hz", and 999.99 is
// below 1000 and stays in Hz as "1000.0 Hz". In kind 5, 49.96 is below 50 and keeps its decimal,
// giving "+ 50.0 ms", while 50 itself gives "+ 50 ms".
INSTANTIATE_TEST_SUITE_P(
    AllKinds, ValueText,
    testing::Values(
        // Integer: truncation toward zero.
        TextCase{0, 12.7f, "12"}, TextCase{0, -3.9f, "-3"},
        // Decibels: sign and space, zero without sign.
        TextCase{1, -3.0f, "- 3.0 dB"}, TextCase{1, 6.0f, "+ 6.0 dB"}, TextCase{1, 0.0f, "0.0 dB"},
        // Degrees drop the sign.
        TextCase{2, -45.0f, "45.0 deg"},
        // Frequency: the number of decimals follows the value, not its rounded text.
        TextCase{3, 0.05f, "0.05 Hz"}, TextCase{3, 0.5f, "0.50 Hz"}, TextCase{3, 12.5f, "12.5 Hz"},
        TextCase{3, 2500.0f, "2.50 kHz"}, TextCase{3, 9.999f, "10.00 Hz"},
        TextCase{3, 999.99f, "1000.0 Hz"}, TextCase{3, 1000.0f, "1.00 kHz"},
        // Milliseconds: shortened from +50 up only.
        TextCase{4, 12.5f, "12.5 ms"}, TextCase{4, 100.0f, "100 ms"},
        TextCase{4, -80.0f, "-80.0 ms"}, TextCase{4, 50.0f, "50 ms"}, TextCase{4, 49.9f, "49.9 ms"},
        TextCase{4, -100.0f, "-100.0 ms"},
        // Signed milliseconds: shortened beyond ±50, threshold on the value itself.
        TextCase{5, 100.0f, "+ 100 ms"}, TextCase{5, -20.0f, "- 20.0 ms"},
        TextCase{5, -1000.0f, "- 1000 ms"}, TextCase{5, 1000.0f, "+ 1000 ms"},
        TextCase{5, 0.0f, "0 ms"}, TextCase{5, 49.9f, "+ 49.9 ms"},
        TextCase{5, 49.96f, "+ 50.0 ms"}, TextCase{5, 50.0f, "+ 50 ms"},
        TextCase{5, -50.0f, "- 50 ms"},
        // Percent keeps the formatter's own sign.
        TextCase{6, 30.0f, "30.0 %"}, TextCase{6, 12.5f, "12.5 %"}, TextCase{6, 100.0f, "100.0 %"},
        TextCase{6, -12.5f, "-12.5 %"},
        // Signed percent.
        TextCase{7, -25.0f, "- 25.0 %"}, TextCase{7, 0.0f, "0.0 %"}, TextCase{7, 25.0f, "+ 25.0 %"},
        // Semitones in general notation.
        TextCase{8, 12.0f, "+ 12 st"}, TextCase{8, -7.0f, "- 7 st"}, TextCase{8, 0.0f, "0 st"},
        TextCase{8, 2.5f, "+ 2.5 st"},
        // Direction.
        TextCase{9, -0.5f, "0.50 rev"}, TextCase{9, 1.0f, "1.00 fwd"}, TextCase{9, 0.0f, "stop"},
        // Mode: exact values only.
        TextCase{10, 0.0f, "Lo-Fi"}, TextCase{10, 1.0f, "Vintage"}, TextCase{10, 2.0f, "Modern"},
        TextCase{10, 1.5f, ""}, TextCase{10, 0.5f, ""}));

// NaN is neither below nor above zero, so every kind reads it as its zero branch says: the signed
// kinds print their zero form, the others the formatter's text of the value. Infinities keep the
// formatter's whole text; dropping the decimal from them would cut "inf" down to "i".
const auto nan = std::numeric_limits<float>::quiet_NaN();
// Comparisons cannot tell this from the positive NaN, but the formatter prints the sign bit. Kinds
// 3, 4 and 6 pass it on as "-nan"; kinds 1, 2, 7 and 8 give "nan" for both signs.
const auto negativeNan = std::copysign(nan, -1.0f);
const auto inf = std::numeric_limits<float>::infinity();

// For kind 0, a bare cast of these values to int would be undefined behaviour in C++, so the
// limits expected here need explicit handling. Infinities still take part in the threshold tests:
// in kind 3, plus infinity is above 1000 and reads "inf kHz", while minus infinity is below it and
// reads "-inf Hz".
INSTANTIATE_TEST_SUITE_P(
    NonFinite, ValueText,
    testing::Values(
        // Integer: no integer holds these; NaN reads as zero, infinities as the integer limits.
        TextCase{0, nan, "0"}, TextCase{0, negativeNan, "0"}, TextCase{0, inf, "2147483647"},
        TextCase{0, -inf, "-2147483648"}, TextCase{0, 1.0e20f, "2147483647"},
        TextCase{0, -1.0e20f, "-2147483648"}, TextCase{1, nan, "nan dB"},
        TextCase{1, negativeNan, "nan dB"}, TextCase{1, inf, "+ inf dB"},
        TextCase{1, -inf, "- inf dB"}, TextCase{2, nan, "nan deg"},
        TextCase{2, negativeNan, "nan deg"}, TextCase{2, inf, "inf deg"},
        TextCase{2, -inf, "inf deg"}, TextCase{3, nan, "nan Hz"},
        TextCase{3, negativeNan, "-nan Hz"}, TextCase{3, inf, "inf kHz"},
        TextCase{3, -inf, "-inf Hz"}, TextCase{4, nan, "nan ms"},
        TextCase{4, negativeNan, "-nan ms"}, TextCase{4, inf, "inf ms"},
        TextCase{4, -inf, "-inf ms"}, TextCase{5, nan, "0 ms"}, TextCase{5, negativeNan, "0 ms"},
        TextCase{5, inf, "+ inf ms"}, TextCase{5, -inf, "- inf ms"}, TextCase{6, nan, "nan %"},
        TextCase{6, negativeNan, "-nan %"}, TextCase{6, inf, "inf %"}, TextCase{6, -inf, "-inf %"},
        TextCase{7, nan, "nan %"}, TextCase{7, negativeNan, "nan %"}, TextCase{7, inf, "+ inf %"},
        TextCase{7, -inf, "- inf %"}, TextCase{8, nan, "nan st"},
        TextCase{8, negativeNan, "nan st"}, TextCase{8, inf, "+ inf st"},
        TextCase{8, -inf, "- inf st"}, TextCase{9, nan, "stop"}, TextCase{9, negativeNan, "stop"},
        TextCase{9, inf, "inf fwd"}, TextCase{9, -inf, "inf rev"}, TextCase{10, nan, ""},
        TextCase{10, negativeNan, ""}, TextCase{10, inf, ""}, TextCase{10, -inf, ""}));

TEST(ValueTextOfTheParameter, PreDelayReadsZeroWhenTheHostAsksForTheTextOfNaN)
{
    // A host may ask for the text of any normalised value; NaN passes the range's clamping.
    QuillwaveTemplateAudioProcessor processor;
    auto* preDelay = processor.getValueTreeState().getParameter("PreDelay");
    ASSERT_NE(preDelay, nullptr);
    // The host's value goes through the parameter's range before it reaches the text function, so
    // this covers the whole path and not the formatter alone. The result is the zero form of the
    // signed milliseconds, kind 5; kind 4 would give "nan ms".
    EXPECT_EQ(preDelay->getText(nan, 100), juce::String("0 ms"));
    EXPECT_EQ(preDelay->getText(negativeNan, 100), juce::String("0 ms"));
}

// One point on a mapping curve, where value = start + (end - start) * position^(skew + 1). Skew 0
// is linear, 1 a square and 2 a cube: over 0..100, position 0.5 gives 50, 25 and 12.5.
struct SkewCase
{
    int skew;
    float start;
    float end;
    float value;
    float position;
};

std::ostream& operator<<(std::ostream& out, const SkewCase& c)
{
    return out << "skew " << c.skew << " over " << c.start << ".." << c.end << " value " << c.value;
}

class SkewMapping : public testing::TestWithParam<SkewCase>
{
};

TEST_P(SkewMapping, MapsBothWays)
{
    const auto& c = GetParam();
    EXPECT_NEAR(quillwave::getConvertTo0To1(c.skew)(c.start, c.end, c.value), c.position, 1e-6f);
    // The tolerance grows with the range, since an error in the position is multiplied by its
    // width: 0.001 for 0..100, but 0.02 for -1000..1000.
    EXPECT_NEAR(quillwave::getConvertFrom0To1(c.skew)(c.start, c.end, c.position), c.value,
                1e-5f * (c.end - c.start));
}

INSTANTIATE_TEST_SUITE_P(
    AllSkews, SkewMapping,
    testing::Values(SkewCase{0, 0.0f, 100.0f, 25.0f, 0.25f},
                    SkewCase{0, -1000.0f, 1000.0f, 100.0f, 0.55f},
                    SkewCase{1, 0.0f, 100.0f, 25.0f, 0.5f}, SkewCase{1, 0.05f, 5.0f, 1.2875f, 0.5f},
                    SkewCase{1, 0.0f, 100.0f, 6.25f, 0.25f}, SkewCase{2, 0.0f, 100.0f, 12.5f, 0.5f},
                    SkewCase{2, 0.0f, 8.0f, 1.0f, 0.5f}, SkewCase{0, 0.0f, 100.0f, 0.0f, 0.0f},
                    SkewCase{1, 0.0f, 100.0f, 100.0f, 1.0f}));

TEST(SkewMappingLimits, ClampOutsideTheRange)
{
    // Values and positions beyond the ends must stick to the nearest end for all three skews.
    // Without the clamp, position 1.5 would land at 150, 225 and 337.5.
    for (int skew = 0; skew <= 2; ++skew)
    {
        SCOPED_TRACE(skew);
        const auto to = quillwave::getConvertTo0To1(skew);
        const auto from = quillwave::getConvertFrom0To1(skew);
        EXPECT_EQ(to(0.0f, 100.0f, 150.0f), 1.0f);
        EXPECT_EQ(to(0.0f, 100.0f, -5.0f), 0.0f);
        EXPECT_EQ(from(0.0f, 100.0f, 1.5f), 100.0f);
    }
    // Below 0 only odd powers stay negative; the framework clamps positions before mapping anyway.
    EXPECT_EQ(quillwave::getConvertFrom0To1(0)(0.0f, 100.0f, -0.5f), 0.0f);
    // The cube of -0.5 is -0.125, which would map to -12.5 and so clamps to 0. A square turns -0.5
    // into +0.25, inside the range, which is why skew 1 has no such check.
    EXPECT_EQ(quillwave::getConvertFrom0To1(2)(0.0f, 100.0f, -0.5f), 0.0f);
}

TEST(IntParameterText, UsesTheFloatTextOfTheInteger)
{
    const auto pitch = quillwave::makeIntParameter("Pitch", "Pitch", {-12, 12}, 12, 8);
    EXPECT_EQ(pitch->getCurrentValueAsText(), "+ 12 st");
    // AudioParameterInt keeps its getText override private, so the call goes through the base
    // class. Position 0 is the range's start, -12, and 0.5 its middle, 0.
    const juce::AudioProcessorParameter& asHostSeesIt = *pitch;
    EXPECT_EQ(asHostSeesIt.getText(0.0f, 100), "- 12 st");
    EXPECT_EQ(asHostSeesIt.getText(0.5f, 100), "0 st");
}

// What the host learns about each parameter from a new instance, in host order.
struct ParameterRow
{
    // Serves as the expected display name too; the table test compares both with it.
    const char* id;
    float minimum;
    float maximum;
    float defaultValue;
    // Rounded to four decimals, which sets the tolerance of 5e-5 used when comparing.
    float normalisedDefault;
    const char* defaultText;
    // True for parameters with skew 1, whose position is the square root of the fraction of the
    // range covered.
    bool squareRoot;
};

// The row number is the host's parameter index, so rows must not be reordered on their own. For
// the square-root rows the normalised default follows from the plain one: Frequency has (0.5 -
// 0.05) / 4.95 = 0.0909, whose root is 0.3015, and Return has 0.5, whose root is 0.7071.
const ParameterRow parameterTable[] = {
    {"PreDelay", -1000.0f, 1000.0f, 100.0f, 0.55f, "+ 100 ms", false},
    {"Size", 0.0f, 100.0f, 30.0f, 0.3f, "30.0 %", false},
    {"Pitch", -12.0f, 12.0f, 12.0f, 1.0f, "+ 12 st", false},
    {"Decay", 0.0f, 100.0f, 80.0f, 0.8f, "80.0 %", false},
    {"Brightness", 0.0f, 100.0f, 100.0f, 1.0f, "100.0 %", false},
    {"Frequency", 0.05f, 5.0f, 0.5f, 0.3015f, "0.50 Hz", true},
    {"Depth", 0.0f, 100.0f, 25.0f, 0.25f, "25.0 %", false},
    {"Input", 0.0f, 100.0f, 100.0f, 1.0f, "100.0 %", true},
    {"Send", 0.0f, 100.0f, 100.0f, 1.0f, "100.0 %", true},
    {"Return", 0.0f, 100.0f, 50.0f, 0.7071f, "50.0 %", true},
};

TEST(ParameterTable, NewInstanceReportsTenParametersInHostOrder)
{
    QuillwaveTemplateAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test on a wrong count, since the loop below indexes both the list and the table up
    // to 9.
    ASSERT_EQ(parameters.size(), 10);

    for (int index = 0; index < 10; ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE(row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterIndex(), index);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(100), row.id);
        // The unit is already part of the value text, so a label would make a host that appends it
        // show the unit twice.
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_EQ(parameter->getCurrentValueAsText(), row.defaultText);
        EXPECT_NEAR(parameter->getDefaultValue(), row.normalisedDefault, 5e-5f);
        // The current value must equal the default as well, since nothing has been set on this
        // instance yet.
        EXPECT_NEAR(parameter->getValue(), row.normalisedDefault, 5e-5f);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);

        // A quarter of the knob's travel covers a sixteenth of a square-root range.
        if (std::string(row.id) != "Pitch")
        {
            // For Frequency this gives 0.05 + 0.0625 * 4.95 = 0.359. Pitch is left out of this
            // branch because it is an integer parameter and would fail the cast to
            // AudioParameterFloat; the next test covers it.
            const auto fraction = row.squareRoot ? 0.0625f : 0.25f;
            EXPECT_NEAR(parameter->convertFrom0to1(0.25f),
                        row.minimum + fraction * (row.maximum - row.minimum), 1e-4f);
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameter), nullptr);
            EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        }
    }
}

TEST(ParameterTable, PitchTakesWholeSemitonesOnly)
{
    QuillwaveTemplateAudioProcessor processor;
    auto* pitch = dynamic_cast<juce::AudioParameterInt*>(processor.getParameters()[2]);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->getRange().getStart(), -12);
    EXPECT_EQ(pitch->getRange().getEnd(), 12);
    EXPECT_EQ(pitch->get(), 12);
    // Both ends count: 12 - (-12) + 1 = 25. The cast is needed because AudioParameterInt makes
    // this override private.
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(pitch)->getNumSteps(), 25);

    // A fractional request must not survive the trip through 0..1: -7.4 comes back as -7, in the
    // number and in the text.
    pitch->setValueNotifyingHost(pitch->convertTo0to1(-7.4f));
    EXPECT_EQ(pitch->get(), -7);
    EXPECT_EQ(pitch->getCurrentValueAsText(), "- 7 st");
}

TEST(ParameterTable, ValueTreeStateFindsEveryParameterById)
{
    QuillwaveTemplateAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    // A ValueTree's type becomes the tag name when the tree is written as XML, so renaming it
    // changes the form of saved state.
    EXPECT_EQ(state.state.getType().toString(), "Parameters");
    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE(row.id);
        // Gives a null pointer for an unknown ID. The atomic behind it holds the plain value, not
        // the normalised one: 0.5 for Frequency, not 0.3015.
        auto* raw = state.getRawParameterValue(row.id);
        ASSERT_NE(raw, nullptr);
        EXPECT_FLOAT_EQ(raw->load(), row.defaultValue);
    }
}

TEST(ParameterTable, TypedTextParsesBackWithTheDefaultParser)
{
    QuillwaveTemplateAudioProcessor processor;
    auto* size = processor.getParameters()[1];
    // The parser reads the leading number, ignores the unit and returns a normalised value, so 42
    // on the linear range 0..100 becomes 0.42.
    EXPECT_NEAR(size->getValueForText("42.0 %"), 0.42f, 1e-6f);
}
} // namespace

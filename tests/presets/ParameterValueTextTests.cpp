/*
 * Feeds value texts for the Size parameter through the two ways a processor takes in parameters, a
 * binary host state and a preset file, and expects the same outcome from both. The fixture first
 * moves the parameters to known non-default values; each test then loads one document with a
 * single Size record and compares all of those values, so a side effect on another parameter shows
 * up too.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace presettest;

constexpr float keepsItsValue = -1.0f; // Size never takes it: its range is 0 to 100

struct ValueCase
{
    const char* name;
    juce::String text;
    float expectedSize;
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c)
{
    return out << c.name;
}

/** A value text in the "Size" record of a state and of a preset, with every other parameter away
    from its default; only Size may change, and only to a number the text writes. */
class ValueTexts : public testing::TestWithParam<ValueCase>
{
protected:
    ValueTexts() { setValues(processor, nonDefaultValues()); }

    // Size is 64 before the load, so a refused text must leave 64, not the default. The comparison
    // allows a small relative tolerance, about 0.0065 at 64.
    void expectOutcome()
    {
        auto expected = nonDefaultValues();
        if (GetParam().expectedSize != keepsItsValue)
            expected["Size"] = GetParam().expectedSize;
        expectValues(processor, expected);
    }

    QuillwaveTemplateAudioProcessor processor;
};

// The text goes into the XML attribute unescaped, so a table row must not contain quotes or markup
// characters; the ASSERT on the parsed document would stop such a row.
TEST_P(ValueTexts, InAStateChangeOnlyWhatTheTextWrites)
{
    const auto document = juce::parseXML(
        "<Quillwave><Parameters>" + record("Size", GetParam().text) + "</Parameters></Quillwave>");
    ASSERT_NE(document, nullptr);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(*document, chunk);
    processor.setStateInformation(chunk.getData(), (int)chunk.getSize());
    expectOutcome();
}

TEST_P(ValueTexts, InAPresetChangeOnlyWhatTheTextWrites)
{
    TemporaryFolder folder;
    processor.getPresetManager().loadPreset(
        folder.write("Value.qw", presetText(record("Size", GetParam().text))));
    expectOutcome();
}

// digits("3", 5000, "e-5000") writes 3 followed by 5000 zeros and scales it back to 3.
juce::String digits(const juce::String& before, int zeros, const juce::String& after)
{
    return before + juce::String::repeatedString("0", zeros) + after;
}

// Clamping applies to numbers a float can hold: 1e30 becomes 100 and -7 becomes 0. 1e300 is a
// finite double but lies beyond the float range, so it counts as unusable and Size keeps its
// value, as it does for infinities and NaN.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValueTexts,
    testing::Values(
        ValueCase{"Plain", "50", 50.0f}, ValueCase{"Fraction", "12.25", 12.25f},
        ValueCase{"Exponent", "2.5e1", 25.0f}, ValueCase{"SpacesAround", "  30  ", 30.0f},
        ValueCase{"AboveTheRangeIsClamped", "1e30", 100.0f},
        ValueCase{"BelowTheRangeIsClamped", "-7", 0.0f},
        ValueCase{"ManyDigits", digits("42.", 20000, "1"), 42.0f},
        ValueCase{"ManyDigitsScaledBack", digits("3", 5000, "e-5000"), 3.0f},
        ValueCase{"HugeNegativeExponentIsZero", "1e-2147483648", 0.0f},
        ValueCase{"HugeExponent", "1e2147483648", keepsItsValue},
        ValueCase{"HugeExponentNegativeNumber", "-1e2147483648", keepsItsValue},
        ValueCase{"BeyondSinglePrecision", "1e300", keepsItsValue},
        ValueCase{"NotANumber", "nan", keepsItsValue}, ValueCase{"Infinity", "-inf", keepsItsValue},
        ValueCase{"Empty", "", keepsItsValue}, ValueCase{"PlusOnly", "+", keepsItsValue},
        ValueCase{"MinusOnly", "-", keepsItsValue}, ValueCase{"Hexadecimal", "0x10", keepsItsValue},
        ValueCase{"TrailingText", "50 dB", keepsItsValue},
        ValueCase{"Word", "large", keepsItsValue}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

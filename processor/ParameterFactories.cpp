/*
 * Builds JUCE float and int parameters whose value mapping and display text are picked by small
 * numbers. makeFloatParameter turns skew into a pair of mapping functions and textKind into a text
 * function, then hands all three to JUCE. makeIntParameter needs only the text function, wrapped
 * to accept an int. The mappings clamp to the range, and the curved ones shape the position with a
 * power.
 */
#include "processor/ParameterFactories.h"

#include <cmath>
#include <limits>

namespace quillwave
{
namespace
{
float clampToRange(float start, float end, float value)
{
    if (value > end)
        return end;
    if (value < start)
        return start;
    return value;
}

// The linear from-0..1 mapping, shared by all skews once the position has been shaped.
float fromShapedPosition(float start, float end, float shaped)
{
    if (shaped > 1.0f)
        return 1.0f * (end - start) + start;
    return std::max(shaped, 0.0f) * (end - start) + start;
}

// Start and end must differ, since their distance is the divisor here and in the root mappings.
float linearTo0To1(float start, float end, float value)
{
    if (value > end)
        return (end - start) / (end - start);
    return (std::max(value, start) - start) / (end - start);
}

float linearFrom0To1(float start, float end, float position)
{
    return fromShapedPosition(start, end, position);
}

// Clamping first keeps the base of the power from going negative, which would give NaN. In a range
// of 0 to 100 the value 25 lies at 0.25 and maps to 0.5, so the lowest quarter of the values takes
// half the travel.
float squareRootTo0To1(float start, float end, float value)
{
    return std::pow((clampToRange(start, end, value) - start) / (end - start), 0.5f);
}

float squareFrom0To1(float start, float end, float position)
{
    return fromShapedPosition(start, end, std::pow(position, 2.0f));
}

float cubeRootTo0To1(float start, float end, float value)
{
    return std::pow((clampToRange(start, end, value) - start) / (end - start), 0.33333334f);
}

// Inverse of cubeRootTo0To1 up to rounding: in a range of 0 to 1000, position 0.5 is shaped to
// 0.125 and gives 125.
float cubeFrom0To1(float start, float end, float position)
{
    return fromShapedPosition(start, end, std::pow(position, 3.0f));
}

juce::String withDecimals(float value, int decimals)
{
    return juce::String(value, decimals);
}

// The text without its point and single decimal. An infinity is written without decimals, so its
// text is kept whole.
juce::String withoutDecimal(const juce::String& text, float value)
{
    // The last two characters are cut, not rounded away, so the text must have exactly one
    // decimal: 62.9 becomes 62, while 62.96 arrives as 63.0 and becomes 63.
    return std::isfinite(value) ? text.dropLastCharacters(2) : text;
}

// Signed texts put the sign and a space in front, and show zero without any sign.
juce::String signedText(float value, const juce::String& magnitude, const juce::String& unit)
{
    if (value < 0.0f)
        return "- " + magnitude + unit;
    if (value > 0.0f)
        return "+ " + magnitude + unit;
    return magnitude + unit;
}
} // namespace

RemapFunction getConvertTo0To1(int skew)
{
    switch (skew)
    {
    case 1:
        return squareRootTo0To1;
    case 2:
        return cubeRootTo0To1;
    default:
        return linearTo0To1;
    }
}

// Must stay in step with getConvertTo0To1: the same skew has to give the inverse curve, or a value
// would change on its way to a position and back. Numbers other than 1 and 2 mean linear in both.
RemapFunction getConvertFrom0To1(int skew)
{
    switch (skew)
    {
    case 1:
        return squareFrom0To1;
    case 2:
        return cubeFrom0To1;
    default:
        return linearFrom0To1;
    }
}

juce::String valueTextInteger(float value, int)
{
    // Converting NaN or a value beyond the integer range to an integer is undefined: NaN reads as
    // zero, larger magnitudes as the nearest integer limit.
    if (std::isnan(value))
        return "0";
    // The limits are doubles because float cannot hold 2147483647 and would round it up to
    // 2147483648, beyond int. The cast then drops the fraction: 2.7 gives 2.
    constexpr auto lowest = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double>(std::numeric_limits<int>::max());
    return juce::String(
        static_cast<int>(juce::jlimit(lowest, highest, static_cast<double>(value))));
}

juce::String valueTextDecibels(float value, int)
{
    return signedText(value, withDecimals(std::abs(value), 1), " dB");
}

juce::String valueTextDegrees(float value, int)
{
    return withDecimals(std::abs(value), 1) + " deg";
}

juce::String valueTextFrequency(float value, int)
{
    // The unit is chosen before rounding: 1234 gives "1.23 kHz", while 999.97 stays in hertz and
    // gives "1000.0 Hz".
    if (value >= 1000.0f)
        return withDecimals(value * 0.001f, 2) + " kHz";
    return withDecimals(value, value >= 10.0f ? 1 : 2) + " Hz";
}

juce::String valueTextMilliseconds(float value, int)
{
    auto text = withDecimals(value, 1);
    if (value >= 50.0f)
        text = withoutDecimal(text, value);
    return text + " ms";
}

juce::String valueTextSignedMilliseconds(float value, int)
{
    auto text = withDecimals(std::abs(value), 1);
    if (value >= 50.0f || value <= -50.0f)
        text = withoutDecimal(text, value);
    // Tested in this order so that NaN, neither below nor above zero, also reads "0 ms".
    if (value < 0.0f)
        return "- " + text + " ms";
    if (value > 0.0f)
        return "+ " + text + " ms";
    return "0 ms";
}

juce::String valueTextPercent(float value, int)
{
    return withDecimals(value, 1) + " %";
}

juce::String valueTextSignedPercent(float value, int)
{
    return signedText(value, withDecimals(std::abs(value), 1), " %");
}

juce::String valueTextSemitones(float value, int)
{
    return signedText(value, withDecimals(std::abs(value), 0), " st");
}

juce::String valueTextDirection(float value, int)
{
    const auto text = withDecimals(std::abs(value), 2);
    if (value < 0.0f)
        return text + " rev";
    if (value > 0.0f)
        return text + " fwd";
    return "stop";
}

juce::String valueTextMode(float value, int)
{
    // Exact comparison works for whole numbers this small, which float holds exactly; a value
    // between or outside them gives an empty text.
    if (value == 0.0f)
        return "Lo-Fi";
    if (value == 1.0f)
        return "Vintage";
    if (value == 2.0f)
        return "Modern";
    return {};
}

ValueTextFunction getValueTextFunction(int textKind)
{
    using TextFunction = juce::String (*)(float, int);
    // textKind is the index into this table, so inserting or reordering entries changes the text
    // of parameters made with the numbers that shift.
    static constexpr TextFunction functions[] = {
        valueTextInteger,   valueTextDecibels,      valueTextDegrees,
        valueTextFrequency, valueTextMilliseconds,  valueTextSignedMilliseconds,
        valueTextPercent,   valueTextSignedPercent, valueTextSemitones,
        valueTextDirection, valueTextMode};
    // Assertions vanish in release builds, so the caller must keep textKind within 0 to 10.
    jassert(textKind >= 0 && textKind < static_cast<int>(std::size(functions)));
    return functions[textKind];
}

std::unique_ptr<juce::AudioParameterFloat>
makeFloatParameter(const juce::String& parameterId, const juce::String& name,
                   std::pair<float, float> range, float defaultValue, int textKind, int skew)
{
    // The from-0..1 function comes first. Both have the same type, so swapping them would still
    // compile and give wrong values.
    juce::NormalisableRange<float> normalisableRange{
        range.first, range.second, getConvertFrom0To1(skew), getConvertTo0To1(skew)};
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{parameterId, 0}, name, normalisableRange, defaultValue, juce::String(),
        juce::AudioProcessorParameter::genericParameter, getValueTextFunction(textKind), nullptr);
}

std::unique_ptr<juce::AudioParameterInt> makeIntParameter(const juce::String& parameterId,
                                                          const juce::String& name,
                                                          std::pair<int, int> range,
                                                          int defaultValue, int textKind)
{
    auto floatText = getValueTextFunction(textKind);
    // The text function is captured by copy because the parameter calls the lambda after this
    // function has returned.
    auto intText = [floatText](int value, int maximumLength)
    { return floatText(static_cast<float>(value), maximumLength); };
    return std::make_unique<juce::AudioParameterInt>(juce::ParameterID{parameterId, 0}, name,
                                                     range.first, range.second, defaultValue,
                                                     juce::String(), intText, nullptr);
}
} // namespace quillwave

/*
 * Declares what the processor needs to build its parameters: mappings between a value and its
 * 0-to-1 position, texts for a value, and two factories that join them. The skew and the text kind
 * select the functions by number, so callers of the factories need not pass any function
 * themselves.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>

namespace quillwave
{
using RemapFunction = juce::NormalisableRange<float>::ValueRemapFunction;
using ValueTextFunction = std::function<juce::String(float, int)>;

/** Value to normalised position for a skew: 0 linear, 1 square root, 2 cube root. */
[[nodiscard]] RemapFunction getConvertTo0To1(int skew);

/** Normalised position to value for a skew: 0 linear, 1 square, 2 cube. */
[[nodiscard]] RemapFunction getConvertFrom0To1(int skew);

/** The value-to-text function of one text kind, 0 to 10. */
[[nodiscard]] ValueTextFunction getValueTextFunction(int textKind);

// These stand in the order of their text kinds, from 0 for the integer to 10 for the mode. The
// maximum length is ignored and is there to fit ValueTextFunction.
juce::String valueTextInteger(float value, int maximumLength);
juce::String valueTextDecibels(float value, int maximumLength);
juce::String valueTextDegrees(float value, int maximumLength);
juce::String valueTextFrequency(float value, int maximumLength);
juce::String valueTextMilliseconds(float value, int maximumLength);
juce::String valueTextSignedMilliseconds(float value, int maximumLength);
juce::String valueTextPercent(float value, int maximumLength);
juce::String valueTextSignedPercent(float value, int maximumLength);
juce::String valueTextSemitones(float value, int maximumLength);
juce::String valueTextDirection(float value, int maximumLength);
juce::String valueTextMode(float value, int maximumLength);

// The range holds the minimum, then the maximum, and the two must differ.
[[nodiscard]] std::unique_ptr<juce::AudioParameterFloat>
makeFloatParameter(const juce::String& parameterId, const juce::String& name,
                   std::pair<float, float> range, float defaultValue, int textKind, int skew);

// Takes no skew; the text function receives the integer converted to float.
[[nodiscard]] std::unique_ptr<juce::AudioParameterInt>
makeIntParameter(const juce::String& parameterId, const juce::String& name,
                 std::pair<int, int> range, int defaultValue, int textKind);
} // namespace quillwave

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillwave::render
{
inline constexpr double testSignalSampleRate = 48000.0;
inline constexpr int testSignalLength = 48000;

/** The built-in input: one second of a mono drum pattern at 48 kHz, a kick, a hi-hat, a snare
    and a hi-hat a quarter of a second apart, each starting with a sharp transient and dying away
    well before the next, so the reverb's tail is easy to hear between them. Peaks stay below 1. */
[[nodiscard]] juce::AudioBuffer<float> makeTestSignal();
} // namespace quillwave::render

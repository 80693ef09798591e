#include "tools/TestSignal.h"

#include <cmath>

namespace quillwave::render
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A sine sweeping down from 150 Hz to 50 Hz with a fast decay.
void addKick(float* out, int length, double rate)
{
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double frequency = 50.0 + 100.0 * std::exp(-t / 0.03);
        phase += twoPi * frequency / rate;
        out[i] += static_cast<float>(0.9 * std::exp(-t / 0.035) * std::sin(phase));
    }
}

// A noise burst over a short 180 Hz tone.
void addSnare(float* out, int length, double rate, juce::Random& random)
{
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double noise = 2.0 * random.nextDouble() - 1.0;
        const double tone = std::sin(twoPi * 180.0 * t);
        out[i] += static_cast<float>(0.45 * noise * std::exp(-t / 0.04) +
                                     0.35 * tone * std::exp(-t / 0.03));
    }
}

// Differenced noise: bright, with hardly any low end, and very short.
void addHat(float* out, int length, double rate, juce::Random& random)
{
    double previous = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double noise = 2.0 * random.nextDouble() - 1.0;
        out[i] += static_cast<float>(0.25 * (noise - previous) * std::exp(-t / 0.012));
        previous = noise;
    }
}
} // namespace

juce::AudioBuffer<float> makeTestSignal()
{
    juce::AudioBuffer<float> signal(1, testSignalLength);
    signal.clear();
    juce::Random random(20261226); // a fixed seed: every render of the test signal is the same

    const auto rate = testSignalSampleRate;
    const int hitLength = testSignalLength / 5; // 0.2 s, shorter than the 0.25 s between hits
    const int quarter = testSignalLength / 4;
    auto* const out = signal.getWritePointer(0);
    addKick(out, hitLength, rate);
    addHat(out + quarter, hitLength, rate, random);
    addSnare(out + 2 * quarter, hitLength, rate, random);
    addHat(out + 3 * quarter, hitLength, rate, random);
    return signal;
}
} // namespace quillwave::render

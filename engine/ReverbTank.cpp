#include "engine/ReverbTank.h"

#include <cmath>

namespace
{
/** Sign of entry (k, j) of the Sylvester-Hadamard matrix: -1 when k AND j has odd parity. */
constexpr bool hadamardNegative(int k, int j)
{
    int bits = k & j;
    bool odd = false;
    while (bits != 0)
    {
        odd = !odd;
        bits &= bits - 1;
    }
    return odd;
}

/** Row k of the unnormalised Hadamard matrix times v, summed left to right. */
inline float hadamardRow(int k, const float* v) noexcept
{
    float sum = 0.0f;
    for (int j = 0; j < ReverbTank::numLines; ++j)
        sum = hadamardNegative(k, j) ? sum - v[j] : sum + v[j];
    return sum;
}

inline float sizeBase(float sizeScale, float size) noexcept
{
    return sizeScale * 2.6667f * size + 0.2f;
}

/** Line k's delay in seconds: the odd lines take the offset and the modulation negated. */
inline float lineDelay(int k, float base, float offsetSeconds, float modulation) noexcept
{
    const float nominal = ReverbTank::lineFactors[k] * base;
    return (k & 1) != 0 ? nominal - offsetSeconds - modulation
                        : nominal + offsetSeconds + modulation;
}
} // namespace

void ReverbTank::prepare(float sampleRate)
{
    for (auto& line : lines)
        line.prepare(sampleRate);
    damping.twoPiOverSampleRate =
        static_cast<float>(6.283185307179586 / static_cast<double>(sampleRate));
    pitchShifter.prepare(sampleRate);
    sizeScale = static_cast<float>(lines[0].getMaxDelaySamples()) / lines[0].getSampleRate() *
                0.1f / 0.031f;
    if (sizeScale > 1.0f)
        sizeScale = 1.0f;
    // A coefficient computed at another rate (or before any rate) must not outlive the rate.
    damping.cachedCutoff = -1.0f;
    reset();
}

void ReverbTank::reset() noexcept
{
    for (int k = 0; k < numLines; ++k)
    {
        lines[k].clear();
        previousOutputs[k] = 0.0f;
    }
    damping.lowpass1 = 0.0f;
    damping.lowpass2 = 0.0f;
    pitchShifter.reset();
}

float ReverbTank::damp(float blended, float brightness) noexcept
{
    const float cutoff = brightness * 24980.0f * brightness + 20.0f;
    if (!(cutoff == damping.cachedCutoff))
    {
        damping.cachedCutoff = cutoff;
        damping.coefficient = 1.0f - std::exp(-cutoff * damping.twoPiOverSampleRate);
    }
    const float a = damping.coefficient;
    damping.lowpass1 = (blended - damping.lowpass1) * a + damping.lowpass1;
    damping.lowpass2 = (damping.lowpass1 - damping.lowpass2) * a + damping.lowpass2;
    return damping.lowpass2;
}

void ReverbTank::processSample(float input, float size, float gain, float pitch, float modulation,
                               float brightness, float offsetSeconds, float& output) noexcept
{
    const float base = sizeBase(sizeScale, size);

    const float y = lines[0].process(input + gain * hadamardRow(0, previousOutputs),
                                     lineDelay(0, base, offsetSeconds, modulation));
    const float shifted = pitchShifter.process(y, pitch);
    lineOutputs[0] = damp(0.15f * y + 0.85f * shifted, brightness);

    for (int k = 1; k < numLines; ++k)
        lineOutputs[k] = lines[k].process(input + gain * hadamardRow(k, previousOutputs),
                                          lineDelay(k, base, offsetSeconds, modulation));

    float sum = 0.0f;
    for (int k = 0; k < numLines; ++k)
    {
        previousOutputs[k] = lineOutputs[k];
        sum += lineOutputs[k];
    }
    output = 0.25f * sum;
}

void ReverbTank::process(const float* input, const float* size, const float* feedbackGain,
                         const float* pitch, const float* modulation, const float* brightness,
                         float offsetSeconds, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        processSample(input[i], size[i], feedbackGain[i], pitch[i], modulation[i], brightness[i],
                      offsetSeconds, output[i]);
}

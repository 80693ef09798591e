#include "engine/ReverbTank.h"

#include "engine/Avx2Kernels.h"
#include "engine/ChunkLength.h"
#include "engine/Simd.h"
#include "engine/TankLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The two cascaded one-pole low-passes of line 0, sharing coefficient a. */
inline float lowpassTwice(float x, float a, float& lowpass1, float& lowpass2) noexcept
{
    lowpass1 = (x - lowpass1) * a + lowpass1;
    lowpass2 = (lowpass1 - lowpass2) * a + lowpass2;
    return lowpass2;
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
static_assert(tankLines == ReverbTank::numLines);
} // namespace

void ReverbTank::prepare(float sampleRate, vesperine::simd::Form newForm)
{
    form = newForm;
    for (auto& line : lines)
        line.prepare(sampleRate, form);
    damping.twoPiOverSampleRate =
        static_cast<float>(6.283185307179586 / static_cast<double>(sampleRate));
    pitchShifter.prepare(sampleRate, form);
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

float ReverbTank::dampingCoefficient(float brightness) noexcept
{
    const float cutoff = brightness * 24980.0f * brightness + 20.0f;
    if (!(cutoff == damping.cachedCutoff))
    {
        damping.cachedCutoff = cutoff;
        damping.coefficient = 1.0f - std::exp(-cutoff * damping.twoPiOverSampleRate);
    }
    return damping.coefficient;
}

void ReverbTank::processSample(float input, float size, float gain, float pitch, float modulation,
                               float brightness, float offsetSeconds, float& output) noexcept
{
    const float base = sizeBase(sizeScale, size);
    float rows[numLines];
    hadamardRows(previousOutputs, rows, 0.0f);

    const float y =
        lines[0].process(input + gain * rows[0], lineDelay(0, base, offsetSeconds, modulation));
    const float shifted = pitchShifter.process(y, pitch);
    lineOutputs[0] = lowpassTwice(0.15f * y + 0.85f * shifted, dampingCoefficient(brightness),
                                  damping.lowpass1, damping.lowpass2);

    for (int k = 1; k < numLines; ++k)
        lineOutputs[k] =
            lines[k].process(input + gain * rows[k], lineDelay(k, base, offsetSeconds, modulation));

    float sum = 0.0f;
    for (int k = 0; k < numLines; ++k)
    {
        previousOutputs[k] = lineOutputs[k];
        sum += lineOutputs[k];
    }
    output = 0.25f * sum;
}

void ReverbTank::processChunk(const float* input, const float* size, const float* feedbackGain,
                              const float* pitch, const float* modulation, const float* brightness,
                              float offsetSeconds, float* output, int n) noexcept
{
    // All reads of the chunk come before its writes. That is the per-sample order exactly while
    // every line's delay exceeds the chunk (a read then only sees samples written before the
    // chunk); when one does not, the chunk runs sample by sample.
    float delays[numLines][vesperine::chunkLength];
    float base[vesperine::chunkLength];
    for (int i = 0; i < n; ++i)
        base[i] = sizeBase(sizeScale, size[i]);
    for (int k = 0; k < numLines; ++k)
    {
        const float factor = lineFactors[k];
        if ((k & 1) != 0)
            for (int i = 0; i < n; ++i)
                delays[k][i] = factor * base[i] - offsetSeconds - modulation[i];
        else
            for (int i = 0; i < n; ++i)
                delays[k][i] = factor * base[i] + offsetSeconds + modulation[i];
    }

    // outputs[k][i + 1] is line k's output at sample i; outputs[k][0] the previous sample's.
    float outputs[numLines][vesperine::chunkLength + 1];
    bool readsPrecedeWrites = true;
    for (int k = 0; k < numLines; ++k)
    {
        outputs[k][0] = previousOutputs[k];
        const float shortest = lines[k].readBlock(delays[k], outputs[k] + 1, n);
        // A line without memory reads silence in either order.
        if (lines[k].hasBuffer() && shortest < static_cast<float>(n) + 2.0f)
            readsPrecedeWrites = false;
    }
    if (!readsPrecedeWrites)
    {
        for (int i = 0; i < n; ++i)
            processSample(input[i], size[i], feedbackGain[i], pitch[i], modulation[i],
                          brightness[i], offsetSeconds, output[i]);
        return;
    }

    float* const line0 = outputs[0] + 1;
    float shifted[vesperine::chunkLength];
    pitchShifter.processBlock(line0, pitch, shifted, n);
    // The filter states live in locals here: as members they would be stored every sample.
    float lowpass1 = damping.lowpass1, lowpass2 = damping.lowpass2;
    for (int i = 0; i < n; ++i)
        line0[i] = lowpassTwice(0.15f * line0[i] + 0.85f * shifted[i],
                                dampingCoefficient(brightness[i]), lowpass1, lowpass2);
    damping.lowpass1 = lowpass1;
    damping.lowpass2 = lowpass2;

    float lineInputs[numLines][vesperine::chunkLength];
    const float* previous[numLines];
    const float* current[numLines];
    float* inputs[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        previous[k] = outputs[k];
        current[k] = outputs[k] + 1;
        inputs[k] = lineInputs[k];
    }
    int i = 0;
#if VESPERINE_AVX2()
    if (form == vesperine::simd::Form::avx2)
        i = vesperine::avx2::tankFeedbackAndMix(previous, input, feedbackGain, inputs, current,
                                                output, n);
#endif
#if VESPERINE_SSE2()
    for (; form != vesperine::simd::Form::scalar && i + 4 <= n; i += 4)
    {
        feedbackLanes(previous, input, feedbackGain, inputs, i, _mm_setzero_ps());
        mixLanes(current, output, i, _mm_setzero_ps(), _mm_set1_ps(0.25f));
    }
#endif
    for (; i < n; ++i)
    {
        feedbackLanes(previous, input, feedbackGain, inputs, i, 0.0f);
        mixLanes(current, output, i, 0.0f, 0.25f);
    }

    for (int k = 0; k < numLines; ++k)
    {
        lines[k].writeBlock(lineInputs[k], n);
        previousOutputs[k] = current[k][n - 1];
        lineOutputs[k] = current[k][n - 1];
    }
}

void ReverbTank::process(const float* input, const float* size, const float* feedbackGain,
                         const float* pitch, const float* modulation, const float* brightness,
                         float offsetSeconds, float* output, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += vesperine::chunkLength)
        processChunk(input + start, size + start, feedbackGain + start, pitch + start,
                     modulation + start, brightness + start, offsetSeconds, output + start,
                     std::min(vesperine::chunkLength, numSamples - start));
}

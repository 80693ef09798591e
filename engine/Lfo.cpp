#include "engine/Lfo.h"

#include "engine/Avx2Kernels.h"
#include "engine/ChunkLength.h"

#include <algorithm>
#include <cmath>

SineTable::SineTable() noexcept
{
    for (int i = 0; i < size; ++i)
        sine[i] = std::sin(static_cast<float>(i) * twoPi * inverseSize);
}

namespace
{
/** The table sine at a phase in [0, 1), interpolated between neighbouring entries. */
inline float sineAt(const float* sine, float phase) noexcept
{
    constexpr double twoPiDouble = 6.283185307179586;
    const float x =
        static_cast<float>(static_cast<double>(phase) * twoPiDouble) * SineTable::indexScale;
    const int j = static_cast<int>(x);
    const float f = x - static_cast<float>(j);
    return (sine[j + 1] - sine[j]) * f + sine[j];
}

/** The phase advance of one sample at the given frequency: none for a NaN or infinite one, or
    one of a whole cycle per sample or more. */
inline float phaseStep(float frequency, float phasePerHertz) noexcept
{
    const float step = frequency * phasePerHertz;
    return step > -1.0f && step < 1.0f ? step : 0.0f;
}

/** The phase after a step, brought back into [0, 1). */
inline float advancedPhase(float phase, float step) noexcept
{
    phase = step + phase;
    if (phase >= 1.0f)
        phase -= 1.0f;
    else if (phase < 0.0f)
    {
        phase += 1.0f;
        // A phase a hair below 0 rounds up to 1, which is the start of the next cycle.
        if (phase >= 1.0f)
            phase = 0.0f;
    }
    return phase;
}
} // namespace

void Lfo::process(const float* frequency, float* output, int numSamples) noexcept
{
    const float* const sine = table.sine;
#if VESPERINE_AVX2()
    if (form == vesperine::simd::Form::avx2)
    {
        // The phases are a running sum; the table reads that follow from them go eight at a time.
        float phases[vesperine::chunkLength];
        for (int start = 0; start < numSamples; start += vesperine::chunkLength)
        {
            const int n = std::min(vesperine::chunkLength, numSamples - start);
            // The steps do not depend on the phase: that loop vectorises.
            float steps[vesperine::chunkLength];
            for (int i = 0; i < n; ++i)
                steps[i] = phaseStep(frequency[start + i], phasePerHertz);
            for (int i = 0; i < n; ++i)
            {
                phases[i] = phase;
                phase = advancedPhase(phase, steps[i]);
            }
            for (int i = vesperine::avx2::lfoValues(sine, SineTable::indexScale, phases,
                                                    output + start, n);
                 i < n; ++i)
                output[start + i] = sineAt(sine, phases[i]);
        }
        return;
    }
#endif
    for (int i = 0; i < numSamples; ++i)
    {
        output[i] = sineAt(sine, phase);
        phase = advancedPhase(phase, phaseStep(frequency[i], phasePerHertz));
    }
}

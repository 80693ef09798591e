/*
 * Fills a sine table once, then reads it by linear interpolation at a phase that carries over
 * between calls.
 */
#include "engine/Lfo.h"

#include <cmath>

SineTable::SineTable() noexcept
{
    for (int i = 0; i < size; ++i)
        sine[i] = std::sin(static_cast<float>(i) * twoPi * inverseSize);
}

void Lfo::process(const float* frequency, float* output, int numSamples) noexcept
{
    constexpr double twoPiDouble = 6.283185307179586;
    const float* const sine = table.sine;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x =
            static_cast<float>(static_cast<double>(phase) * twoPiDouble) * SineTable::indexScale;
        // Phase 0.25 gives x near 511.75, blending entries 511 and 512; a phase below 1 keeps j +
        // 1 within the table.
        const int j = static_cast<int>(x);
        const float f = x - static_cast<float>(j);
        output[i] = (sine[j + 1] - sine[j]) * f + sine[j];

        float step = frequency[i] * phasePerHertz;
        // Comparisons with NaN fail, so the negation catches it too; the bound lets one wrap
        // suffice below.
        if (!(step > -1.0f && step < 1.0f))
            step = 0.0f;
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
    }
}

#pragma once

#include "engine/DelayLine.h"
#include "engine/PitchShifter.h"

#include <cmath>

namespace testing_reference
{
/** The feedback delay network written out literally, one sample at a time, as the reference
    that the engine's tank must reproduce. */
class ReferenceTank
{
public:
    void prepare(float sampleRate)
    {
        for (auto& line : lines)
            line.prepare(sampleRate);
        twoPiOverSampleRate = static_cast<float>(2.0 * 3.141592653589793 / sampleRate);
        shifter.prepare(sampleRate);
        // The first quotient is the longest delay in seconds. One second gives about 3.23, which
        // is cut to 1; the scale drops below 1 for lines shorter than 0.31 s.
        sizeScale = static_cast<float>(lines[0].getMaxDelaySamples()) / sampleRate * 0.1f / 0.031f;
        if (sizeScale > 1.0f)
            sizeScale = 1.0f;
        // The cutoff computed in step is at least 20, so -1 never matches and the first step
        // calculates the coefficient for the new rate.
        cachedCutoff = -1.0f;
        for (auto& p : previous)
            p = 0.0f;
        lowpass1 = lowpass2 = 0.0f;
    }

    float step(float input, float size, float gain, float pitch, float modulation, float brightness,
               float offset)
    {
        static constexpr float factor[8] = {0.019f, 0.061f, 0.107f, 0.163f,
                                            0.223f, 0.271f, 0.337f, 0.397f};
        // The rows are mutually orthogonal and each has length sqrt(8). A gain of 1 / sqrt(8),
        // about 0.3535, therefore makes the feedback nearly lossless, and a larger one would let
        // it grow.
        static constexpr int H[8][8] = {{1, 1, 1, 1, 1, 1, 1, 1},     {1, -1, 1, -1, 1, -1, 1, -1},
                                        {1, 1, -1, -1, 1, 1, -1, -1}, {1, -1, -1, 1, 1, -1, -1, 1},
                                        {1, 1, 1, 1, -1, -1, -1, -1}, {1, -1, 1, -1, -1, 1, -1, 1},
                                        {1, 1, -1, -1, -1, -1, 1, 1}, {1, -1, -1, 1, -1, 1, 1, -1}};

        const float base = sizeScale * 2.6667f * size + 0.2f;
        float outputs[8];
        for (int k = 0; k < 8; ++k)
        {
            // Even lines get longer while odd lines get shorter, so offset and modulation spread
            // the delays instead of shifting them together.
            const float s = (k % 2 == 0) ? 1.0f : -1.0f;
            const float delay = factor[k] * base + s * offset + s * modulation;
            float sum = 0.0f;
            for (int j = 0; j < 8; ++j)
                sum += static_cast<float>(H[k][j]) * previous[j];
            const float x = input + gain * sum;
            const float y = lines[k].process(x, delay);
            if (k != 0)
            {
                outputs[k] = y;
                continue;
            }
            const float shifted = shifter.process(y, pitch);
            const float blended = 0.15f * y + 0.85f * shifted;
            // Runs from 20 Hz at brightness 0 to 25000 Hz at 1, with the square giving finer
            // control at the dark end; 0.5 gives 6265 Hz.
            const float cutoff = brightness * 24980.0f * brightness + 20.0f;
            if (cutoff != cachedCutoff)
            {
                cachedCutoff = cutoff;
                coefficient = 1.0f - std::exp(-cutoff * twoPiOverSampleRate);
            }
            lowpass1 = (blended - lowpass1) * coefficient + lowpass1;
            // Uses the first low-pass value just updated, so swapping these two lines would add a
            // sample of delay.
            lowpass2 = (lowpass1 - lowpass2) * coefficient + lowpass2;
            outputs[0] = lowpass2;
        }
        float total = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            // Stored after the loop over the lines because all eight sums must see the outputs of
            // the previous sample.
            previous[k] = outputs[k];
            total += outputs[k];
        }
        return 0.25f * total;
    }

private:
    DelayLine lines[8];
    PitchShifter shifter;
    float previous[8] = {};
    float sizeScale = 1.0f;
    float lowpass1 = 0.0f, lowpass2 = 0.0f, coefficient = 0.0f, cachedCutoff = -1.0f;
    float twoPiOverSampleRate = 0.0f;
};
} // namespace testing_reference

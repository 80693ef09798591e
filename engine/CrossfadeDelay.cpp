#include "engine/CrossfadeDelay.h"

#include <algorithm>
#include <new>

namespace
{
/** Triangular window over a cycle of 3: silent, fade in, fade out. */
inline float window(float p) noexcept
{
    if (p < 1.0f)
        return 0.0f;
    if (p < 2.0f)
        return p - 1.0f;
    return 3.0f - p;
}
} // namespace

CrossfadeDelay::~CrossfadeDelay()
{
    delete[] buffer;
}

void CrossfadeDelay::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    phaseIncrement = 15.0f / sampleRate;
    maxDelaySamples = static_cast<int>(sampleRate * maxDelaySeconds);
    delete[] buffer;
    buffer = nullptr;
    length = 0;
    if (maxDelaySamples > 0)
        buffer = new (std::nothrow) float[static_cast<size_t>(maxDelaySamples)];
    if (buffer != nullptr)
        length = maxDelaySamples;
    reset();
}

void CrossfadeDelay::reset() noexcept
{
    tapPhase[0] = 2.0f;
    tapPhase[1] = 1.0f;
    tapPhase[2] = 0.0f;
    std::fill(tapDelay, tapDelay + numTaps, 0.0f);
    needsLatch = true;
    writeIndex = 0;
    if (buffer != nullptr)
        std::fill(buffer, buffer + length, 0.0f);
    std::fill(allpassState, allpassState + numTaps, 0.0f);
}

void CrossfadeDelay::process(const float* input, const float* delayTimes, float* output,
                             int n) noexcept
{
    if (length == 0 || n < 1)
        return;
    const float maxDelay = static_cast<float>(maxDelaySamples);
    const float lengthF = static_cast<float>(length);
    // The tap state lives in locals during the block: the output array could alias the members,
    // which would otherwise be stored and reloaded every sample.
    float phase[numTaps], delay[numTaps], state[numTaps];
    std::copy(tapPhase, tapPhase + numTaps, phase);
    std::copy(tapDelay, tapDelay + numTaps, delay);
    std::copy(allpassState, allpassState + numTaps, state);
    bool latch = needsLatch;
    int w = writeIndex;
    for (int i = 0; i < n; ++i)
    {
        buffer[w] = input[i];
        float sum = 0.0f;
        for (int k = 0; k < numTaps; ++k)
        {
            if (latch)
                delay[k] = delayTimes[i];

            float d = sampleRate * delay[k];
            if (!(d > 0.0f))
                d = 0.0f;
            else
                d = std::min(d, maxDelay);

            float r = static_cast<float>(w) - d;
            if (r < 0.0f)
                r += lengthF;
            int i0 = static_cast<int>(r);
            const float frac = r - static_cast<float>(i0);
            const int i1 = i0 == 0 ? length - 1 : i0 - 1;
            if (i0 >= length)
                i0 -= length;

            const float D = frac + 0.1f;
            const float eta = (1.0f - D) / (1.0f + D);
            const float y = (buffer[i0] - state[k]) * eta + buffer[i1];
            state[k] = y;
            sum += y * window(phase[k]);

            phase[k] += phaseIncrement;
            if (phase[k] >= 3.0f)
            {
                phase[k] -= 3.0f;
                delay[k] = delayTimes[i];
            }
        }
        latch = false;
        if (++w >= length)
            w -= length;
        output[i] = sum;
    }
    std::copy(phase, phase + numTaps, tapPhase);
    std::copy(delay, delay + numTaps, tapDelay);
    std::copy(state, state + numTaps, allpassState);
    needsLatch = latch;
    writeIndex = w;
}

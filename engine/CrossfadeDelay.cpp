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
    CrossfadeDelay* const delays[] = {this};
    run<1>(delays, &input, delayTimes, &output, n);
}

void CrossfadeDelay::processPair(CrossfadeDelay& left, CrossfadeDelay& right,
                                 const float* inputLeft, const float* inputRight,
                                 const float* delayTimes, float* outputLeft, float* outputRight,
                                 int n) noexcept
{
    if (!left.sharesCycleWith(right))
    {
        left.process(inputLeft, delayTimes, outputLeft, n);
        right.process(inputRight, delayTimes, outputRight, n);
        return;
    }
    CrossfadeDelay* const delays[] = {&left, &right};
    const float* const inputs[] = {inputLeft, inputRight};
    float* const outputs[] = {outputLeft, outputRight};
    run<2>(delays, inputs, delayTimes, outputs, n);
}

bool CrossfadeDelay::sharesCycleWith(const CrossfadeDelay& other) const noexcept
{
    return length == other.length && sampleRate == other.sampleRate &&
           writeIndex == other.writeIndex && needsLatch == other.needsLatch &&
           std::equal(tapPhase, tapPhase + numTaps, other.tapPhase) &&
           std::equal(tapDelay, tapDelay + numTaps, other.tapDelay);
}

template <int numChannels>
void CrossfadeDelay::run(CrossfadeDelay* const* delays, const float* const* inputs,
                         const float* delayTimes, float* const* outputs, int n) noexcept
{
    // The first delay's cycle stands for all of them: the caller has checked they agree.
    CrossfadeDelay& first = *delays[0];
    const int length = first.length;
    if (length == 0 || n < 1)
        return;
    const float sampleRate = first.sampleRate;
    const float phaseIncrement = first.phaseIncrement;
    const float maxDelay = static_cast<float>(first.maxDelaySamples);
    const float lengthF = static_cast<float>(length);

    // The tap state lives in locals during the block: the output array could alias the members,
    // which would otherwise be stored and reloaded every sample.
    float phase[numTaps], delay[numTaps], state[numChannels][numTaps];
    float* buffers[numChannels];
    std::copy(first.tapPhase, first.tapPhase + numTaps, phase);
    std::copy(first.tapDelay, first.tapDelay + numTaps, delay);
    for (int c = 0; c < numChannels; ++c)
    {
        std::copy(delays[c]->allpassState, delays[c]->allpassState + numTaps, state[c]);
        buffers[c] = delays[c]->buffer;
    }
    bool latch = first.needsLatch;
    int w = first.writeIndex;

    // A tap's fractional read position changes only when its delay time does or when its read
    // position crosses a power of two, so the all-pass coefficient is divided out only then.
    float lastFrac[numTaps], lastEta[numTaps];
    std::fill(lastFrac, lastFrac + numTaps, -1.0f);
    std::fill(lastEta, lastEta + numTaps, 0.0f);

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            buffers[c][w] = inputs[c][i];
        float sum[numChannels] = {};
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

            if (frac != lastFrac[k])
            {
                const float D = frac + 0.1f;
                lastFrac[k] = frac;
                lastEta[k] = (1.0f - D) / (1.0f + D);
            }
            const float eta = lastEta[k];
            const float weight = window(phase[k]);
            for (int c = 0; c < numChannels; ++c)
            {
                const float y = (buffers[c][i0] - state[c][k]) * eta + buffers[c][i1];
                state[c][k] = y;
                sum[c] += y * weight;
            }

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
        for (int c = 0; c < numChannels; ++c)
            outputs[c][i] = sum[c];
    }

    for (int c = 0; c < numChannels; ++c)
    {
        CrossfadeDelay& target = *delays[c];
        std::copy(phase, phase + numTaps, target.tapPhase);
        std::copy(delay, delay + numTaps, target.tapDelay);
        std::copy(state[c], state[c] + numTaps, target.allpassState);
        target.needsLatch = latch;
        target.writeIndex = w;
    }
}

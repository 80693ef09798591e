#include "engine/CrossfadeDelay.h"

#include "engine/Simd.h"

#include <algorithm>
#include <limits>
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

void CrossfadeDelay::prepare(float newSampleRate, vesperine::simd::Form newForm)
{
    form = newForm;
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

template <std::size_t numChannels>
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
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        std::copy(delays[c]->allpassState, delays[c]->allpassState + numTaps, state[c]);
        buffers[c] = delays[c]->buffer;
    }
    bool latch = first.needsLatch;
    int w = first.writeIndex;

#if VESPERINE_SSE2()
    if (first.form != vesperine::simd::Form::scalar)
    {
        // The three taps side by side in one vector (the fourth lane idles at delay 0). Every lane
        // does the scalar steps' arithmetic in the same order, so the output is the same to the
        // bit.
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f);
        const __m128 rateV = _mm_set1_ps(sampleRate), maxDelayV = _mm_set1_ps(maxDelay);
        const __m128 lengthV = _mm_set1_ps(lengthF), tenth = _mm_set1_ps(0.1f);
        const __m128 incrementV = _mm_set1_ps(phaseIncrement);
        const __m128i lengthI = _mm_set1_epi32(length), lastSlot = _mm_set1_epi32(length - 1);
        const __m128i oneI = _mm_set1_epi32(1), zeroI = _mm_setzero_si128();
        __m128 phaseV = _mm_setr_ps(phase[0], phase[1], phase[2], 0.0f);
        __m128 delayV = _mm_setr_ps(delay[0], delay[1], delay[2], 0.0f);
        // The all-pass coefficient follows from the taps' fractions alone, which stay the same
        // for thousands of samples while the delay times hold: it is divided out only when one
        // of them changes (NaN to start, which differs from every fraction).
        __m128 lastFraction = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
        __m128 eta = _mm_setzero_ps();
        __m128 stateV[numChannels];
        for (std::size_t c = 0; c < numChannels; ++c)
            stateV[c] = _mm_setr_ps(state[c][0], state[c][1], state[c][2], 0.0f);
        const __m128 tapLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));

        for (int i = 0; i < n; ++i)
        {
            for (std::size_t c = 0; c < numChannels; ++c)
                buffers[c][w] = inputs[c][i];
            const __m128 now = _mm_and_ps(_mm_set1_ps(delayTimes[i]), tapLanes);
            if (latch)
                delayV = now;

            // Delay in samples, NaN and negative times as 0, at most the capacity.
            __m128 d = _mm_mul_ps(rateV, delayV);
            d = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_min_ps(d, maxDelayV));

            __m128 r = _mm_sub_ps(_mm_set1_ps(static_cast<float>(w)), d);
            r = _mm_add_ps(r, _mm_and_ps(_mm_cmplt_ps(r, zero), lengthV));
            __m128i i0 = _mm_cvttps_epi32(r);
            const __m128 frac = _mm_sub_ps(r, _mm_cvtepi32_ps(i0));
            const __m128i i1 = _mm_add_epi32(_mm_sub_epi32(i0, oneI),
                                             _mm_and_si128(_mm_cmpeq_epi32(i0, zeroI), lengthI));
            i0 = _mm_sub_epi32(i0, _mm_and_si128(_mm_cmpgt_epi32(i0, lastSlot), lengthI));

            if (_mm_movemask_ps(_mm_cmpneq_ps(frac, lastFraction)) != 0)
            {
                lastFraction = frac;
                const __m128 D = _mm_add_ps(frac, tenth);
                eta = _mm_div_ps(_mm_sub_ps(one, D), _mm_add_ps(one, D));
            }
            // The triangular window: silent below 1, rising to 2, falling to 3.
            const __m128 weight =
                _mm_max_ps(zero, _mm_min_ps(_mm_sub_ps(phaseV, one), _mm_sub_ps(three, phaseV)));

            alignas(16) int slot0[4], slot1[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(slot0), i0);
            _mm_store_si128(reinterpret_cast<__m128i*>(slot1), i1);
            for (std::size_t c = 0; c < numChannels; ++c)
            {
                const float* const b = buffers[c];
                const __m128 x0 = _mm_setr_ps(b[slot0[0]], b[slot0[1]], b[slot0[2]], 0.0f);
                const __m128 x1 = _mm_setr_ps(b[slot1[0]], b[slot1[1]], b[slot1[2]], 0.0f);
                stateV[c] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x0, stateV[c]), eta), x1);
                alignas(16) float contribution[4];
                _mm_store_ps(contribution, _mm_mul_ps(stateV[c], weight));
                outputs[c][i] = ((0.0f + contribution[0]) + contribution[1]) + contribution[2];
            }

            phaseV = _mm_add_ps(phaseV, incrementV);
            const __m128 wrapped = _mm_and_ps(_mm_cmpge_ps(phaseV, three), tapLanes);
            phaseV = _mm_sub_ps(phaseV, _mm_and_ps(wrapped, three));
            delayV = _mm_or_ps(_mm_and_ps(wrapped, now), _mm_andnot_ps(wrapped, delayV));

            latch = false;
            if (++w >= length)
                w -= length;
        }

        alignas(16) float lanes[4];
        _mm_store_ps(lanes, phaseV);
        std::copy(lanes, lanes + numTaps, phase);
        _mm_store_ps(lanes, delayV);
        std::copy(lanes, lanes + numTaps, delay);
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            _mm_store_ps(lanes, stateV[c]);
            std::copy(lanes, lanes + numTaps, state[c]);
        }
    }
    else
#endif
    {
        for (int i = 0; i < n; ++i)
        {
            for (std::size_t c = 0; c < numChannels; ++c)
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

                const float D = frac + 0.1f;
                const float eta = (1.0f - D) / (1.0f + D);
                const float weight = window(phase[k]);
                for (std::size_t c = 0; c < numChannels; ++c)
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
            for (std::size_t c = 0; c < numChannels; ++c)
                outputs[c][i] = sum[c];
        }
    }

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        CrossfadeDelay& target = *delays[c];
        std::copy(phase, phase + numTaps, target.tapPhase);
        std::copy(delay, delay + numTaps, target.tapDelay);
        std::copy(state[c], state[c] + numTaps, target.allpassState);
        target.needsLatch = latch;
        target.writeIndex = w;
    }
}

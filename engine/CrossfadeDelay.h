#pragma once

#include "engine/SimdForm.h"

#include <cstddef>

/** A delay whose time may change from sample to sample without pitch glides: three taps hold
    their delay time for a whole window cycle and are crossfaded with triangular windows, each
    taking up the current time only while its window is silent. Each tap reads through a
    first-order all-pass interpolator. */
class CrossfadeDelay
{
public:
    CrossfadeDelay() = default;
    ~CrossfadeDelay();

    CrossfadeDelay(const CrossfadeDelay&) = delete;
    CrossfadeDelay& operator=(const CrossfadeDelay&) = delete;

    /** Allocates maxDelaySeconds of memory for the rate (releasing any earlier), then resets;
        blocks run in the given form from then on. */
    void prepare(float newSampleRate,
                 vesperine::simd::Form newForm = vesperine::simd::chooseForm());

    /** Silences the memory, restarts the window cycle and makes every tap take up the next
        sample's delay time. */
    void reset() noexcept;

    /** Delays n samples by delayTimes (seconds, one per sample; NaN counts as 0). output may be
        the same array as input. Without memory the output is left untouched. */
    void process(const float* input, const float* delayTimes, float* output, int n) noexcept;

    /** Processes a left and a right delay that run on the same delay times. While both stand at
        the same point of their cycle (prepared, reset and processed together), the taps' read
        positions, interpolation coefficients and windows are worked out once for both; the
        output is exactly that of two process calls, which this falls back to otherwise. */
    static void processPair(CrossfadeDelay& left, CrossfadeDelay& right, const float* inputLeft,
                            const float* inputRight, const float* delayTimes, float* outputLeft,
                            float* outputRight, int n) noexcept;

    /** A left and a right delay with their signals; each output may be its own input. */
    struct Pair
    {
        CrossfadeDelay& left;
        CrossfadeDelay& right;
        const float* inputLeft;
        const float* inputRight;
        float* outputLeft;
        float* outputRight;
    };

    /** Processes pair on delayTimes and negatedPair on their negation, giving exactly what
        processPair gives for each in turn. While all four delays stand at the same point of their
        window cycle, the cycle is worked out once for both pairs. The two pairs' signals and the
        delay times are distinct arrays. */
    static void processPairs(const Pair& pair, const Pair& negatedPair, const float* delayTimes,
                             int n) noexcept;

private:
    /** Delays sharing one cycle and their signals. */
    struct Channels
    {
        CrossfadeDelay* delays[2];
        const float* inputs[2];
        float* outputs[2];
        int count;
    };

    template <std::size_t numChannels>
    static void run(CrossfadeDelay* const* delays, const float* const* inputs,
                    const float* delayTimes, float* const* outputs, int n) noexcept;

    /** The vector forms: the first set runs on delayTimes, a second one on their negation. */
    template <std::size_t numSets>
    static void runVector(const Channels (&sets)[numSets], const float* delayTimes, int n) noexcept;

    /** Whether the two stand at the same point of the window cycle, whatever their taps hold. */
    [[nodiscard]] bool sharesPhaseWith(const CrossfadeDelay& other) const noexcept;
    [[nodiscard]] bool sharesCycleWith(const CrossfadeDelay& other) const noexcept;

    static constexpr int numTaps = 3;

    float sampleRate = 0.0f;
    float phaseIncrement = 0.0f;
    float* buffer = nullptr;
    int length = 0;
    int maxDelaySamples = 0;
    float maxDelaySeconds = 2.0f;
    int writeIndex = 0;
    bool needsLatch = true;
    float tapPhase[numTaps] = {2.0f, 1.0f, 0.0f};
    float tapDelay[numTaps] = {};
    float allpassState[numTaps] = {};
    vesperine::simd::Form form = vesperine::simd::Form::scalar;
};

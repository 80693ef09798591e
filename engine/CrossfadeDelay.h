#pragma once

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

    /** Allocates maxDelaySeconds of memory for the rate (releasing any earlier), then resets. */
    void prepare(float newSampleRate);

    /** Silences the memory, restarts the window cycle and makes every tap take up the next
        sample's delay time. */
    void reset() noexcept;

    /** Delays n samples by delayTimes (seconds, one per sample; NaN counts as 0). output may be
        the same array as input. Without memory the output is left untouched. */
    void process(const float* input, const float* delayTimes, float* output, int n) noexcept;

private:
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
};

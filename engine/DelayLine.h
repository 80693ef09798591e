#pragma once

#include "engine/SimdForm.h"

/** A circular buffer of up to one second of samples, read back a fractional number of seconds
    with four-point Catmull-Rom interpolation. One write and one read per step. */
class DelayLine
{
public:
    DelayLine() = default;
    ~DelayLine();

    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    /** Allocates and clears the buffer for the given rate, releasing any earlier one; the block
        reads and writes run in the given form from then on. */
    void prepare(float newSampleRate,
                 vesperine::simd::Form newForm = vesperine::simd::chooseForm());

    /** Silences the buffer and rewinds the write index; sizes stay. */
    void clear() noexcept;

    /** Writes x, then returns the sample delaySeconds back (0 reads x itself). Delays below 0
        (or NaN) read as 0, delays above the capacity as the capacity. */
    float process(float x, float delaySeconds) noexcept;

    /** Reads n consecutive steps ahead of their writes: out[i] is what process() would return at
        step i, provided the n inputs are written afterwards with writeBlock() and every delay is
        longer than n + 1 samples. Returns the shortest delay used, in samples, so the caller can
        tell whether that held. Nothing is written and the write index stays. Without a buffer
        nothing is read: out is silence and the return is 0. */
    float readBlock(const float* delaySeconds, float* out, int n) const noexcept;

    /** The delays of several lines over a chunk: line k's at step i is
        (factors[k] x base[i] + offsets[k]) + modulations[k][i] seconds, formed in that order. */
    struct DelaySums
    {
        const float* base;
        const float* factors;
        const float* offsets;
        const float* const* modulations;

        [[nodiscard]] float at(int k, int i) const noexcept
        {
            return (factors[k] * base[i] + offsets[k]) + modulations[k][i];
        }
    };

    /** readBlock() for count lines (at most 8) over n steps (at most a chunk): lines[k] reads
        with delay k into out[k], and shortest[k] receives its shortest delay. Lines of one
        length in step with each other share their write slots; in the AVX2 form they are then
        read in one pass, the delays going straight into the reads. */
    static void readBlocks(const DelayLine* lines, int count, const DelaySums& delays,
                           float* const* out, float* shortest, int n) noexcept;

    /** Writes n consecutive inputs and advances the write index by n (n at most the length). */
    void writeBlock(const float* in, int n) noexcept;

    /** Where the next n inputs go, when they fit before the end of the buffer: the caller writes
        them there and then calls skipWritten(n), which is writeBlock() without the copy. Null
        when they would wrap (or there is no buffer): writeBlock() takes them then. */
    [[nodiscard]] float* nextSlots(int n) noexcept
    {
        return buffer != nullptr && n >= 1 && n <= length - writeIndex ? buffer + writeIndex
                                                                       : nullptr;
    }

    /** Advances the write index over the n inputs just written at nextSlots(n). */
    void skipWritten(int n) noexcept;

    /** False when prepare() could not get memory (or never ran): every read is then silence,
        whatever the order of reads and writes. */
    [[nodiscard]] bool hasBuffer() const noexcept { return buffer != nullptr; }

    [[nodiscard]] float getSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] int getMaxDelaySamples() const noexcept { return maxDelaySamples; }

private:
    float* buffer = nullptr;
    int length = 0;
    int writeIndex = 0;
    float sampleRate = 0.0f;
    int maxDelaySamples = 0;
    float maxSeconds = 1.0f;
    vesperine::simd::Form form = vesperine::simd::Form::scalar;
};

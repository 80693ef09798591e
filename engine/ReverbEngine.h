#pragma once

#include "engine/Lfo.h"
#include "engine/ReverbTank.h"

/** Turns one block of send signal into the wet reverb: a tank per channel, both driven by the
    same feedback gain (from Decay) and the same LFO delay modulation (from Frequency and Depth). */
class ReverbEngine
{
public:
    ReverbEngine() = default;
    ~ReverbEngine();

    ReverbEngine(const ReverbEngine&) = delete;
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    /** Allocates the per-block work buffers for maxBlockSize samples and prepares both tanks
        (to run in the given form) and the LFO's rate. */
    void prepare(float sampleRate, int maxBlockSize,
                 vesperine::simd::Form form = vesperine::simd::chooseForm());

    /** Clears both tanks; the LFO runs on. */
    void reset() noexcept;

    /** Reverberates numSamples samples. inputRight and outputRight may both be null, and then
        only the left tank runs. size, depth and brightness are 0..1, decayRoot the cube root of
        Decay / 100, pitch in semitones and frequency in Hz, one value per sample each. A tank
        whose output turns non-finite is cleared, and its output for that block is silence. */
    void process(const float* inputLeft, const float* inputRight, const float* size,
                 const float* decayRoot, const float* pitch, const float* frequency,
                 const float* depth, const float* brightness, float* outputLeft, float* outputRight,
                 int numSamples) noexcept;

private:
    void releaseBuffers() noexcept;

    ReverbTank tankLeft;
    ReverbTank tankRight;
    Lfo lfo;
    float* feedbackGain = nullptr;
    float* modulation = nullptr;
    int capacity = 0;
};

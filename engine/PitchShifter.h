#pragma once

#include "engine/SimdForm.h"

/** Shifts the pitch of a signal with two read heads half a buffer of 0.397 s apart, each
    crossfaded by a triangular window of its distance from the write head. At 0 semitones it is a
    plain delay of half its buffer. */
class PitchShifter
{
public:
    PitchShifter() = default;
    ~PitchShifter();

    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    /** Allocates the buffer for the given rate (releasing any earlier one), then resets; blocks
        run in the given form from then on. */
    void prepare(float sampleRate, vesperine::simd::Form newForm = vesperine::simd::chooseForm());

    /** Silences the buffer and puts the heads back at their starting positions. */
    void reset() noexcept;

    /** One step: writes x and returns the heads' windowed sum, shifted by the given number of
        semitones (a NaN shift counts as 0). */
    float process(float x, float semitones) noexcept;

    /** process() over n samples, out[i] for in[i] and semitones[i]; out may be in. */
    void processBlock(const float* in, const float* semitones, float* out, int n) noexcept;

    /** Two shifters on the same shifts. While their heads stand at the same place (prepared,
        reset and processed together), the heads' positions and windows are worked out once for
        both; the output is exactly that of two processBlock calls, which this falls back to
        otherwise. */
    static void processPair(PitchShifter& a, PitchShifter& b, const float* inA, const float* inB,
                            const float* semitones, float* outA, float* outB, int n) noexcept;

private:
    static constexpr int maxGrains = 8;

    struct HeadChunk;

    [[nodiscard]] bool runsInChunks() const noexcept;
    [[nodiscard]] bool sharesHeadsWith(const PitchShifter& other) const noexcept;
    void planHeads(const float* semitones, int count, HeadChunk& plan) noexcept;
    void applyHeads(const HeadChunk& plan, const float* in, float* out) noexcept;

    float speedFor(float semitones) noexcept;
    float step(float x, float ratio) noexcept;

    float* buffer = nullptr;
    int length = 0;
    int grainCount = 2;
    float gain = 1.0f;
    int writeIndex = 0;
    float readPositions[maxGrains] = {};
    int fadeLength = 0;
    float inverseFadeLength = 0.0f;
    float wrapLengths[maxGrains] = {};
    float grainOffsets[maxGrains] = {};

    // The read speed of the last shift seen, so the power is taken only when the shift changes.
    float lastSemitones = 0.0f;
    float lastRatio = 1.0f;
    vesperine::simd::Form form = vesperine::simd::Form::scalar;
};

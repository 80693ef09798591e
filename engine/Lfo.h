#pragma once

#include "engine/SimdForm.h"

/** One period of a sine in 2048 single-precision entries, built once at construction. */
class SineTable
{
public:
    SineTable() noexcept;

    static constexpr int size = 2048;
    float sine[size];
    static constexpr float inverseSize = 1.0f / 2048.0f;
    static constexpr float twoPi = 6.2831855f;
    /** Table position per radian: 2047 / 2π. */
    static constexpr float indexScale = 325.79016f;
};

/** The modulation oscillator: a table sine whose frequency may change every sample. Its phase
    survives every preparation and reset. */
class Lfo
{
public:
    /** Writes one value in [-1, 1] per sample, taken at the phase before that sample's advance.
        A NaN or infinite frequency, or one of a whole cycle per sample or more, holds the phase. */
    void process(const float* frequency, float* output, int numSamples) noexcept;

    /** Position in the current cycle, in [0, 1). */
    float phase = 0.0f;
    /** Phase advance per sample for 1 Hz: 1 / sample rate, written by the owner. */
    float phasePerHertz = 1.0f / 44100.0f;
    /** The form the table reads run in, written by the owner. */
    vesperine::simd::Form form = vesperine::simd::Form::scalar;
    SineTable table;
};

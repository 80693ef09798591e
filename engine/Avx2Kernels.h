#pragma once

#include "engine/CrossfadeSpan.h"
#include "engine/SimdForm.h"

// The AVX2 forms of the hot loops. They live in one file compiled for AVX2 alone and are called
// only when the processor was found to have it. Each takes the lanes eight at a time, does every
// lane's arithmetic in the order of the scalar form, and returns how many of the n items it
// handled (a multiple of 8): the caller finishes the rest with its own form.
#if VESPERINE_AVX2()
namespace vesperine::avx2
{
/** Read positions of a delay line for n consecutive steps from write slot writeIndex, as
    DelayLine::readBlock forms them; lowers shortest to the shortest delay in samples used. */
int delayReadPositions(const float* delaySeconds, float sampleRate, float maxDelay, int length,
                       int writeIndex, float* positions, int n, float& shortest) noexcept;

/** Cubic reads at n positions in [0, length] of a circular buffer, as readCubic gives them. */
int readCubicBlock(const float* buffer, int length, const float* positions, float* out,
                   int n) noexcept;

/** The pitch shifter's head windows for n steps, as headWindow4 gives them four at a time:
    geometry holds the buffer length, the fade length, where the fall starts and the inverse fade
    length. Lanes whose distance from the write head lies outside [nearest, farthest] get their
    outside flag set (never cleared). */
int headWindows(const float (&geometry)[4], const float* writePositions, const float* positions,
                float offset, float nearest, float farthest, float* r, float* weight, bool* outside,
                int n) noexcept;

/** The tank's line inputs (input + gain x H x previous) and its output mix (0.25 x the sum of
    the current line outputs) for n samples. */
int tankFeedbackAndMix(const float* const (&previous)[8], const float* input, const float* gain,
                       float* const (&inputs)[8], const float* const (&current)[8], float* output,
                       int n) noexcept;

/** The crossfade delays' taps of numSets left-and-right sets over chunks of sixteen samples from
    sample begin of the span, while every tap of every set reads consecutive slots at one
    fraction through the chunk, clear of the memory's end and of the slots the chunk's later
    samples write; returns the sample it stopped at. */
int crossfadeChunks(const crossfade::Span& span, crossfade::Taps* taps, int numSets,
                    int begin) noexcept;
} // namespace vesperine::avx2
#endif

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
/** The pitch shifter's output for n steps: ((0 + v0 x weight0) + v1 x weight1) x gain, where v0
    and v1 are the cubic reads at r0 and r1 of its buffer. */
int shiftedSum(const float* buffer, int length, const float* r0, const float* weight0,
               const float* r1, const float* weight1, float gain, float* out, int n) noexcept;

/** The LFO's table sine at n phases in [0, 1), as Lfo::process reads it: indexScale is the
    table's positions per radian. */
int lfoValues(const float* sine, float indexScale, const float* phases, float* out, int n) noexcept;

/** The pitch shifter's two head windows for n steps, as headWindow4 gives them four at a time:
    geometry holds the buffer length, the fade length, where the fall starts and the inverse fade
    length; step i's write slot is writeIndex + 1 + i, wrapped. nearWriteHead[i] tells whether
    either head's distance from the write head lies outside [nearest, farthest]. */
int headWindowPair(const float (&geometry)[4], int writeIndex, const float* positions0,
                   const float* positions1, float offset0, float offset1, float nearest,
                   float farthest, float* r0, float* weight0, float* r1, float* weight1,
                   bool* nearWriteHead, int n) noexcept;

/** Cubic reads of count delay lines of one length, all at write slot writeIndex, for n
    consecutive steps: line k reads buffers[k] into out[k] with the delay of step i
    (factors[k] x base[i] + offsets[k]) + modulations[k][i] seconds. The delays, the read
    positions of DelayLine::readBlock and the reads in one pass; lowers shortest[k] to line k's
    shortest delay in samples and puts the position of its last read in lastPositions[k]. */
int readDelaySums(const float* const* buffers, int count, int length, int writeIndex,
                  float sampleRate, float maxDelay, const float* base, const float* factors,
                  const float* offsets, const float* const* modulations, float* const* out, int n,
                  float* shortest, float* lastPositions) noexcept;

/** Read positions of a delay line for n consecutive steps from write slot writeIndex, as
    DelayLine::readBlock forms them; lowers shortest to the shortest delay in samples used. */
int delayReadPositions(const float* delaySeconds, float sampleRate, float maxDelay, int length,
                       int writeIndex, float* positions, int n, float& shortest) noexcept;

/** Cubic reads at n positions in [0, length] of a circular buffer, as readCubic gives them. */
int readCubicBlock(const float* buffer, int length, const float* positions, float* out,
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

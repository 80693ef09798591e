#pragma once

// The working data of the crossfade delays' vector forms over a span of samples. The window cycle
// runs sample by sample once for every delay that shares it; what it leaves here (each sample's
// window weights, each tap's held delay time) lets the taps' reads and all-pass recursions run in
// chunks of samples. Plain data alone, so that the AVX2 file can take it without sharing code.
namespace vesperine::crossfade
{
constexpr int numTaps = 3;

/** Samples per span: the arrays below hold one span. */
constexpr int spanLength = 128;

/** What every delay sharing the cycle reads with over the span. */
struct Span
{
    /** Each sample's window weights of taps 0, 1 and 2, then a silent fourth lane. */
    alignas(32) float weights[spanLength][4];
    float sampleRate;
    /** The longest delay in samples. */
    float maxDelay;
    /** Slots of each delay's memory. */
    int length;
    /** The slot the span's first sample is written to. */
    int writeIndex;
    int numSamples;
};

/** One delay, or a left and a right one, on the same delay times. */
struct Taps
{
    /** Each tap's held delay time (seconds) at each sample of the span. */
    alignas(32) float times[numTaps][spanLength];
    /** The all-pass states of taps 0, 1 and 2 (then 0) per channel. */
    alignas(16) float state[2][4];
    /** The taps' last read fractions and the all-pass coefficients that follow from them. */
    alignas(16) float fraction[4];
    alignas(16) float eta[4];
    float* buffers[2];
    const float* inputs[2];
    float* outputs[2];
    int numChannels;
};
} // namespace vesperine::crossfade

#pragma once

// The feedback matrix and the output mix of the tank, written once for every lane type: a
// float, an SSE2 vector and (in a file compiled for AVX2) an AVX2 vector. Everything here has
// internal linkage on purpose: each file that includes it compiles its own copy for its own
// instruction set, so no copy built for AVX2 can stand in for another at link time.

#include "engine/SimdForm.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace
{
constexpr int tankLines = 8;

/** Sign of entry (k, j) of the Sylvester-Hadamard matrix: -1 when k AND j has odd parity. */
constexpr bool hadamardNegative(int k, int j)
{
    int bits = k & j;
    bool odd = false;
    while (bits != 0)
    {
        odd = !odd;
        bits &= bits - 1;
    }
    return odd;
}

// The sign pattern of the matrix must be resolved at compile time: the lane loops are unrolled.
#if defined(__GNUC__)
#define VESPERINE_UNROLL _Pragma("GCC unroll 8")
#else
#define VESPERINE_UNROLL
#endif

inline float plus(float a, float b) noexcept
{
    return a + b;
}
inline float minus(float a, float b) noexcept
{
    return a - b;
}
inline float scaled(float a, float b) noexcept
{
    return a * b;
}
/** Loads one lane group; the second argument only picks the lane type. */
inline float loadLanes(const float* p, float) noexcept
{
    return *p;
}
inline void storeLanes(float* p, float v) noexcept
{
    *p = v;
}
#if VESPERINE_SSE2()
inline __m128 plus(__m128 a, __m128 b) noexcept
{
    return _mm_add_ps(a, b);
}
inline __m128 minus(__m128 a, __m128 b) noexcept
{
    return _mm_sub_ps(a, b);
}
inline __m128 scaled(__m128 a, __m128 b) noexcept
{
    return _mm_mul_ps(a, b);
}
inline __m128 loadLanes(const float* p, __m128) noexcept
{
    return _mm_loadu_ps(p);
}
inline void storeLanes(float* p, __m128 v) noexcept
{
    _mm_storeu_ps(p, v);
}
#endif
#if defined(__AVX2__)
inline __m256 plus(__m256 a, __m256 b) noexcept
{
    return _mm256_add_ps(a, b);
}
inline __m256 minus(__m256 a, __m256 b) noexcept
{
    return _mm256_sub_ps(a, b);
}
inline __m256 scaled(__m256 a, __m256 b) noexcept
{
    return _mm256_mul_ps(a, b);
}
inline __m256 loadLanes(const float* p, __m256) noexcept
{
    return _mm256_loadu_ps(p);
}
inline void storeLanes(float* p, __m256 v) noexcept
{
    _mm256_storeu_ps(p, v);
}
#endif

/** The eight rows of the unnormalised Hadamard matrix times p, each summed from 0 left to
    right. Rows that agree on their first m signs share that partial sum (rows k and k + 4 agree
    on four), so each distinct prefix is added once: the results are those of the plain sums. */
template <typename V>
inline void hadamardRows(const V (&p)[tankLines], V (&rows)[tankLines], V zero) noexcept
{
    const V first = plus(zero, p[0]);
    const V second[2] = {plus(first, p[1]), minus(first, p[1])};
    V prefix[4];
    VESPERINE_UNROLL
    for (int m = 0; m < 4; ++m)
    {
        const V third =
            hadamardNegative(m, 2) ? minus(second[m & 1], p[2]) : plus(second[m & 1], p[2]);
        prefix[m] = hadamardNegative(m, 3) ? minus(third, p[3]) : plus(third, p[3]);
    }
    VESPERINE_UNROLL
    for (int k = 0; k < tankLines; ++k)
    {
        V sum = prefix[k & 3];
        VESPERINE_UNROLL
        for (int j = 4; j < tankLines; ++j)
            sum = hadamardNegative(k, j) ? minus(sum, p[j]) : plus(sum, p[j]);
        rows[k] = sum;
    }
}

// The lane loops are small and called once per lane group: a call would cost more than they do.
#if defined(__GNUC__)
#define VESPERINE_ALWAYS_INLINE __attribute__((always_inline))
#else
#define VESPERINE_ALWAYS_INLINE
#endif

/** Line inputs of one lane group: input + gain x (H x the previous outputs). previous[j] points
    at line j's previous outputs, inputs[k] receives line k's input. */
template <typename V>
VESPERINE_ALWAYS_INLINE inline void
feedbackLanes(const float* const (&previous)[tankLines], const float* input, const float* gain,
              float* const (&inputs)[tankLines], int i, V zero) noexcept
{
    V p[tankLines], rows[tankLines];
    VESPERINE_UNROLL
    for (int j = 0; j < tankLines; ++j)
        p[j] = loadLanes(previous[j] + i, zero);
    hadamardRows(p, rows, zero);
    const V x = loadLanes(input + i, zero);
    const V g = loadLanes(gain + i, zero);
    VESPERINE_UNROLL
    for (int k = 0; k < tankLines; ++k)
        storeLanes(inputs[k] + i, plus(x, scaled(g, rows[k])));
}

/** 0.25 x the sum of the eight line outputs, summed from 0 from line 0 up. */
template <typename V>
inline void mixLanes(const float* const (&lineOutputs)[tankLines], float* output, int i, V zero,
                     V quarter) noexcept
{
    V sum = zero;
    for (int k = 0; k < tankLines; ++k)
        sum = plus(sum, loadLanes(lineOutputs[k] + i, zero));
    storeLanes(output + i, scaled(quarter, sum));
}

} // namespace

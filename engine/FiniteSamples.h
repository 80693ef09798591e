#pragma once

#include "engine/Simd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Block-wide checks for infinities and NaNs. They look at the exponent bits alone, so they hold
// whatever the floating-point mode (denormals flushed or not) and leave finite samples, subnormal
// ones included, exactly as they are.
namespace vesperine
{
namespace detail
{
constexpr std::uint32_t exponentMask = 0x7f800000u;

inline bool isNonFinite(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & exponentMask) == exponentMask;
}
} // namespace detail

/** True when none of the n samples is an infinity or a NaN. */
inline bool allFinite(const float* samples, int n) noexcept
{
    int i = 0;
    bool nonFinite = false;
#if VESPERINE_SSE2()
    const __m128i mask = _mm_set1_epi32(static_cast<int>(detail::exponentMask));
    __m128i found = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
    {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(samples + i));
        found = _mm_or_si128(found, _mm_cmpeq_epi32(_mm_and_si128(bits, mask), mask));
    }
    nonFinite = _mm_movemask_epi8(found) != 0;
#endif
    for (; i < n; ++i)
        nonFinite = nonFinite || detail::isNonFinite(samples[i]);
    return !nonFinite;
}

/** Copies n samples, each infinity or NaN becoming 0. destination may be source. */
inline void copyFinite(const float* source, float* destination, int n) noexcept
{
    int i = 0;
#if VESPERINE_SSE2()
    const __m128i mask = _mm_set1_epi32(static_cast<int>(detail::exponentMask));
    for (; i + 4 <= n; i += 4)
    {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(source + i));
        const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(bits, mask), mask);
        _mm_storeu_ps(destination + i, _mm_castsi128_ps(_mm_andnot_si128(nonFinite, bits)));
    }
#endif
    for (; i < n; ++i)
        destination[i] = detail::isNonFinite(source[i]) ? 0.0f : source[i];
}

/** A kernel whose state has overflowed gives infinities or NaNs from then on. When one of the n
    samples it has just written to output is not finite, the kernel is reset to silence and so is
    that output: the signal path recovers from the next block on. */
template <typename Kernel>
void resetIfNonFinite(Kernel& kernel, float* output, int n) noexcept
{
    if (allFinite(output, n))
        return;
    kernel.reset();
    std::fill(output, output + std::max(n, 0), 0.0f);
}
} // namespace vesperine

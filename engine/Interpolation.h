#pragma once

#include "engine/Avx2Kernels.h"
#include "engine/Simd.h"
#include "engine/SimdForm.h"

namespace vesperine
{
/** Catmull-Rom cubic through four neighbours at fraction f between x0 and x1; exactly x0 at f 0. */
inline float catmullRom(float xm1, float x0, float x1, float x2, float f) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * f + c2) * f + c1) * f + x0;
}

/** Cubic read at position p in [0, length] of a circular buffer: every neighbour index, x0's
    included, is brought into range with one correction, so p equal to length reads slot 0. */
inline float readCubic(const float* buffer, int length, float p) noexcept
{
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    int im1 = i - 1;
    if (im1 < 0)
        im1 += length;
    int i0 = i;
    if (i0 >= length)
        i0 -= length;
    int i1 = i + 1;
    if (i1 >= length)
        i1 -= length;
    int i2 = i + 2;
    if (i2 >= length)
        i2 -= length;
    return catmullRom(buffer[im1], buffer[i0], buffer[i1], buffer[i2], f);
}
#if VESPERINE_SSE2()
/** The Catmull-Rom cubic of readCubic on four lanes, in the same operations. */
inline __m128 catmullRom4(__m128 xm1, __m128 x0, __m128 x1, __m128 x2, __m128 f) noexcept
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(x1, xm1));
    const __m128 c2 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(xm1, _mm_mul_ps(_mm_set1_ps(2.5f), x0)),
                                            _mm_mul_ps(_mm_set1_ps(2.0f), x1)),
                                 _mm_mul_ps(half, x2));
    const __m128 c3 = _mm_add_ps(_mm_mul_ps(half, _mm_sub_ps(x2, xm1)),
                                 _mm_mul_ps(_mm_set1_ps(1.5f), _mm_sub_ps(x0, x1)));
    return _mm_add_ps(
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, f), c2), f), c1), f), x0);
}

/** Cubic reads at four positions in [0, length] of a circular buffer, as readCubic gives them. */
inline void readCubic4(const float* buffer, int length, const float* positions, float* out) noexcept
{
    const __m128 p = _mm_loadu_ps(positions);
    const __m128i whole = _mm_cvttps_epi32(p);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(whole));
    const int first = _mm_cvtsi128_si32(whole);

    // Usually the four positions fall on consecutive slots (a delay that moves by less than a
    // sample per sample), and then each neighbour's four lanes are one contiguous load.
    const __m128i consecutive = _mm_add_epi32(_mm_set1_epi32(first), _mm_set_epi32(3, 2, 1, 0));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(whole, consecutive)) == 0xffff && first >= 1 &&
        first + 5 < length)
    {
        const float* const base = buffer + first;
        _mm_storeu_ps(out, catmullRom4(_mm_loadu_ps(base - 1), _mm_loadu_ps(base),
                                       _mm_loadu_ps(base + 1), _mm_loadu_ps(base + 2), f));
        return;
    }

    alignas(16) int index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), whole);
    for (const int i : index)
    {
        // Neighbours that straddle the end of the buffer take the wrapping scalar read.
        if (i < 1 || i + 2 >= length)
        {
            for (int k = 0; k < 4; ++k)
                out[k] = readCubic(buffer, length, positions[k]);
            return;
        }
    }
    __m128 xm1 = _mm_loadu_ps(buffer + index[0] - 1);
    __m128 x0 = _mm_loadu_ps(buffer + index[1] - 1);
    __m128 x1 = _mm_loadu_ps(buffer + index[2] - 1);
    __m128 x2 = _mm_loadu_ps(buffer + index[3] - 1);
    _MM_TRANSPOSE4_PS(xm1, x0, x1, x2);
    _mm_storeu_ps(out, catmullRom4(xm1, x0, x1, x2, f));
}
#endif

/** Cubic reads at n positions in [0, length] of a circular buffer, in the given form. */
inline void readCubicBlock(const float* buffer, int length, const float* positions, float* out,
                           int n, [[maybe_unused]] simd::Form form) noexcept
{
    int i = 0;
#if VESPERINE_AVX2()
    if (form == simd::Form::avx2)
        i = avx2::readCubicBlock(buffer, length, positions, out, n);
#endif
#if VESPERINE_SSE2()
    if (form != simd::Form::scalar)
        for (; i + 4 <= n; i += 4)
            readCubic4(buffer, length, positions + i, out + i);
#endif
    for (; i < n; ++i)
        out[i] = readCubic(buffer, length, positions[i]);
}
} // namespace vesperine

// Compiled with -mavx2 (and never -mfma): only the functions declared in Avx2Kernels.h leave this
// file. Everything else here has internal linkage, and no header with shared inline code is
// included, so no function compiled for AVX2 can replace its plain twin elsewhere at link time.
#include "engine/Avx2Kernels.h"

#include "engine/TankLanes.h"

#include <cstddef>
#include <immintrin.h>

#if !defined(__AVX2__) || defined(__FMA__)
#error "This file is compiled for AVX2 without fused multiply-add"
#endif

namespace
{
/** The Catmull-Rom cubic of readCubic on eight lanes, in the same operations. */
inline __m256 catmullRom8(__m256 xm1, __m256 x0, __m256 x1, __m256 x2, __m256 f) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(x1, xm1));
    const __m256 c2 =
        _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(xm1, _mm256_mul_ps(_mm256_set1_ps(2.5f), x0)),
                                    _mm256_mul_ps(_mm256_set1_ps(2.0f), x1)),
                      _mm256_mul_ps(half, x2));
    const __m256 c3 = _mm256_add_ps(_mm256_mul_ps(half, _mm256_sub_ps(x2, xm1)),
                                    _mm256_mul_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x0, x1)));
    return _mm256_add_ps(
        _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(c3, f), c2), f), c1),
                      f),
        x0);
}

/** index + step brought into [0, length) with the one correction readCubic makes. */
inline __m256i wrapUp(__m256i index, int step, __m256i length) noexcept
{
    const __m256i moved = _mm256_add_epi32(index, _mm256_set1_epi32(step));
    const __m256i beyond =
        _mm256_cmpgt_epi32(moved, _mm256_sub_epi32(length, _mm256_set1_epi32(1)));
    return _mm256_sub_epi32(moved, _mm256_and_si256(beyond, length));
}

inline void readCubic8(const float* buffer, int length, const float* positions, float* out) noexcept
{
    const __m256 p = _mm256_loadu_ps(positions);
    const __m256i whole = _mm256_cvttps_epi32(p);
    const __m256 f = _mm256_sub_ps(p, _mm256_cvtepi32_ps(whole));
    const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(whole));

    // A delay that moves by less than a sample per sample reads eight consecutive slots, and
    // then each neighbour's eight lanes are one contiguous load.
    const __m256i consecutive =
        _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(whole, consecutive)) == -1 && first >= 1 &&
        first + 9 < length)
    {
        const float* const base = buffer + first;
        _mm256_storeu_ps(out, catmullRom8(_mm256_loadu_ps(base - 1), _mm256_loadu_ps(base),
                                          _mm256_loadu_ps(base + 1), _mm256_loadu_ps(base + 2), f));
        return;
    }

    // Elsewhere each neighbour is gathered from the slots readCubic picks, wrapping included.
    const __m256i lengthV = _mm256_set1_epi32(length);
    __m256i im1 = _mm256_sub_epi32(whole, _mm256_set1_epi32(1));
    im1 = _mm256_add_epi32(
        im1, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), im1), lengthV));
    const __m256 xm1 = _mm256_i32gather_ps(buffer, im1, 4);
    const __m256 x0 = _mm256_i32gather_ps(buffer, wrapUp(whole, 0, lengthV), 4);
    const __m256 x1 = _mm256_i32gather_ps(buffer, wrapUp(whole, 1, lengthV), 4);
    const __m256 x2 = _mm256_i32gather_ps(buffer, wrapUp(whole, 2, lengthV), 4);
    _mm256_storeu_ps(out, catmullRom8(xm1, x0, x1, x2, f));
}

/** The lanes' minimum; min is exact, so the order of the reduction does not matter. */
inline float lowest(__m256 v) noexcept
{
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

using vesperine::crossfade::numTaps;
using vesperine::crossfade::Span;
using vesperine::crossfade::Taps;

// A chunk is checked as a whole and runs its all-passes in quarters of four samples.
constexpr int crossfadeChunk = 16;
constexpr int eighths = crossfadeChunk / 8;

/** What every tap's reads through a chunk start from, as in CrossfadeDelay.cpp. */
struct ChunkGeometry
{
    __m256 rate, longest, length;
    __m256 slots[eighths];
};

/** Where one tap of the crossfade delays reads through a chunk of samples, as steadyLanes in
    CrossfadeDelay.cpp finds it in four lanes: the first slot and the fraction, and a mask whose
    lanes are all set where every sample reads the next slot at that fraction. */
inline __m256 steadyLanes(const ChunkGeometry& g, const float* times, int& slot,
                          float& fraction) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    __m256i first = _mm256_setzero_si256();
    __m256 firstFraction = zero;
    __m256 steady = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (int eighth = 0; eighth < eighths; ++eighth)
    {
        __m256 d = _mm256_mul_ps(g.rate, _mm256_loadu_ps(times + 8 * eighth));
        d = _mm256_and_ps(_mm256_cmp_ps(d, zero, _CMP_GT_OQ), _mm256_min_ps(d, g.longest));
        __m256 r = _mm256_sub_ps(g.slots[eighth], d);
        r = _mm256_add_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, zero, _CMP_LT_OQ), g.length));
        const __m256i i0 = _mm256_cvttps_epi32(r);
        const __m256 frac = _mm256_sub_ps(r, _mm256_cvtepi32_ps(i0));
        if (eighth == 0)
        {
            first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(i0));
            firstFraction = _mm256_broadcastss_ps(_mm256_castps256_ps128(frac));
        }
        const __m256i expected = _mm256_add_epi32(first, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7) +
                                                             _mm256_set1_epi32(8 * eighth));
        steady = _mm256_and_ps(steady,
                               _mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(i0, expected)),
                                             _mm256_cmp_ps(frac, firstFraction, _CMP_EQ_OQ)));
    }
    slot = _mm_cvtsi128_si32(_mm256_castsi256_si128(first));
    fraction = _mm_cvtss_f32(_mm256_castps256_ps128(firstFraction));
    return steady;
}

/** The all-pass coefficients of the taps' fractions in both halves (the fourth lanes unused). */
inline __m256 crossfadeCoefficients(Taps& taps, const float (&fraction)[numTaps]) noexcept
{
    const __m128 f = _mm_setr_ps(fraction[0], fraction[1], fraction[2], 0.0f);
    if (_mm_movemask_ps(_mm_cmp_ps(f, _mm_load_ps(taps.fraction), _CMP_NEQ_UQ)) != 0)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 D = _mm_add_ps(f, _mm_set1_ps(0.1f));
        _mm_store_ps(taps.fraction, f);
        _mm_store_ps(taps.eta, _mm_div_ps(_mm_sub_ps(one, D), _mm_add_ps(one, D)));
    }
    return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(taps.eta));
}

/** Four 4 x 4 transposes at once: within each half, row k becomes column k. */
inline void transposeHalves(__m256 (&v)[4]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    v[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    v[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    v[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    v[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

/** One set's memories and signals, held apart from the set's other data so that the stores
    to the signals need not reload them. */
struct Streams
{
    float* buffers[2];
    const float* inputs[2];
    float* outputs[2];
};

/** Tap k's four reads from slot[k] + offset on, the left memory's in the low half and the
    right's in the high one, transposed: column i holds every tap's read at sample i. */
inline void readCrossfadeColumns(const Streams& streams, const int (&slot)[numTaps], int offset,
                                 __m256 (&columns)[4]) noexcept
{
    for (int k = 0; k < numTaps; ++k)
        columns[k] = _mm256_insertf128_ps(
            _mm256_castps128_ps256(_mm_loadu_ps(streams.buffers[0] + slot[k] + offset)),
            _mm_loadu_ps(streams.buffers[1] + slot[k] + offset), 1);
    columns[3] = _mm256_setzero_ps();
    transposeHalves(columns);
}

/** Four samples from sample j of the span through one set's all-passes, left and right side by
    side, the taps' reads starting at slot[k] + offset. Each read after a tap's first is the
    one before it of the next sample: previous holds every tap's read one slot before the first
    on entry, and the last ones on return. */
inline void crossfadeQuarter(const Span& span, const Streams& streams, const int (&slot)[numTaps],
                             int j, int offset, __m256 eta, __m256& state,
                             __m256& previous) noexcept
{
    __m256 x0[4], out[4];
    readCrossfadeColumns(streams, slot, offset, x0);
    const __m256 x1[4] = {previous, x0[0], x0[1], x0[2]};
    previous = x0[3];
    __m256 y = state;
    for (int i = 0; i < 4; ++i)
    {
        y = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x0[i], y), eta), x1[i]);
        out[i] = _mm256_mul_ps(
            y, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(span.weights[j + i])));
    }
    state = y;
    // Back to one row per tap, summed over the taps in their order.
    transposeHalves(out);
    const __m256 sum =
        _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_setzero_ps(), out[0]), out[1]), out[2]);
    _mm_storeu_ps(streams.outputs[0] + j, _mm256_castps256_ps128(sum));
    _mm_storeu_ps(streams.outputs[1] + j, _mm256_extractf128_ps(sum, 1));
}

/** Whether the first slots of every tap (numSlots of them) lie clear of the memory's end and of
    the slots that the chunk's later samples write, when its first sample is written to w. */
template <int numSlots>
inline bool clearOfWrites(const int* slots, int w, int length) noexcept
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(numSlots), lanes);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i slot = _mm256_maskload_epi32(slots, used);
    __m256i age = _mm256_sub_epi32(_mm256_set1_epi32(w), slot);
    age = _mm256_add_epi32(
        age, _mm256_and_si256(_mm256_cmpgt_epi32(zero, age), _mm256_set1_epi32(length)));
    const __m256i limit = _mm256_set1_epi32(length - crossfadeChunk);
    // slot >= 1, slot <= limit and age < limit
    const __m256i clear = _mm256_and_si256(
        _mm256_cmpgt_epi32(slot, zero),
        _mm256_andnot_si256(_mm256_cmpgt_epi32(slot, limit), _mm256_cmpgt_epi32(limit, age)));
    const int usedLanes = (1 << numSlots) - 1;
    return (_mm256_movemask_ps(_mm256_castsi256_ps(clear)) & usedLanes) == usedLanes;
}

template <std::size_t numSets>
int crossfadeChunksOf(const Span& span, Taps* taps, int begin) noexcept
{
    const int length = span.length;
    int w = (span.writeIndex + begin) % length;
    ChunkGeometry geometry;
    geometry.rate = _mm256_set1_ps(span.sampleRate);
    geometry.longest = _mm256_set1_ps(span.maxDelay);
    geometry.length = _mm256_set1_ps(static_cast<float>(length));
    Streams streams[numSets];
    __m256 state[numSets], previous[numSets];
    int following[numSets][numTaps] = {};
    for (std::size_t s = 0; s < numSets; ++s)
    {
        for (int c = 0; c < 2; ++c)
        {
            streams[s].buffers[c] = taps[s].buffers[c];
            streams[s].inputs[c] = taps[s].inputs[c];
            streams[s].outputs[c] = taps[s].outputs[c];
        }
        state[s] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(taps[s].state[0])),
                                        _mm_load_ps(taps[s].state[1]), 1);
        previous[s] = _mm256_setzero_ps();
    }

    int j = begin;
    for (; j + crossfadeChunk <= span.numSamples && w <= length - crossfadeChunk;
         j += crossfadeChunk)
    {
        for (int eighth = 0; eighth < eighths; ++eighth)
            geometry.slots[eighth] = _mm256_cvtepi32_ps(_mm256_add_epi32(
                _mm256_set1_epi32(w + 8 * eighth), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        int slot[numSets][numTaps];
        float fraction[numSets][numTaps];
        __m256 steady = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        for (std::size_t s = 0; s < numSets; ++s)
            for (int k = 0; k < numTaps; ++k)
                steady = _mm256_and_ps(steady, steadyLanes(geometry, taps[s].times[k] + j,
                                                           slot[s][k], fraction[s][k]));
        if (_mm256_movemask_ps(steady) != 0xff ||
            !clearOfWrites<static_cast<int>(numSets) * numTaps>(&slot[0][0], w, length))
            break;

        __m256 eta[numSets];
        for (std::size_t s = 0; s < numSets; ++s)
        {
            eta[s] = crossfadeCoefficients(taps[s], fraction[s]);
            for (int c = 0; c < 2; ++c)
                for (int eighth = 0; eighth < eighths; ++eighth)
                    _mm256_storeu_ps(streams[s].buffers[c] + w + 8 * eighth,
                                     _mm256_loadu_ps(streams[s].inputs[c] + j + 8 * eighth));
            // A chunk that reads on from where the last one stopped has its first reads' slots
            // read last; the chunk's writes cannot have reached them.
            bool continues = j > begin;
            for (int k = 0; k < numTaps; ++k)
            {
                continues = continues && slot[s][k] == following[s][k];
                following[s][k] = slot[s][k] + crossfadeChunk;
            }
            if (!continues)
            {
                __m256 before[4];
                readCrossfadeColumns(streams[s], slot[s], -1, before);
                previous[s] = before[0];
            }
        }
        for (int quarter = 0; quarter < crossfadeChunk; quarter += 4)
            for (std::size_t s = 0; s < numSets; ++s)
                crossfadeQuarter(span, streams[s], slot[s], j + quarter, quarter, eta[s], state[s],
                                 previous[s]);
        w += crossfadeChunk;
        if (w >= length)
            w -= length;
    }

    for (std::size_t s = 0; s < numSets; ++s)
    {
        _mm_store_ps(taps[s].state[0], _mm256_castps256_ps128(state[s]));
        _mm_store_ps(taps[s].state[1], _mm256_extractf128_ps(state[s], 1));
    }
    return j;
}
} // namespace

namespace vesperine::avx2
{
int delayReadPositions(const float* delaySeconds, float sampleRate, float maxDelay, int length,
                       int writeIndex, float* positions, int n, float& shortest) noexcept
{
    const __m256 rate = _mm256_set1_ps(sampleRate);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 longest = _mm256_set1_ps(maxDelay);
    const __m256 lengthV = _mm256_set1_ps(static_cast<float>(length));
    const __m256 laneSteps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    __m256 shortestV = _mm256_set1_ps(shortest);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 d = _mm256_mul_ps(_mm256_loadu_ps(delaySeconds + i), rate);
        // d > 0 ? (d < longest ? d : longest) : 0, NaN giving 0 as in the scalar form.
        d = _mm256_and_ps(_mm256_cmp_ps(d, zero, _CMP_GT_OQ), _mm256_min_ps(d, longest));
        shortestV = _mm256_min_ps(shortestV, d);
        __m256 slot = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(writeIndex + i)), laneSteps);
        slot =
            _mm256_sub_ps(slot, _mm256_and_ps(_mm256_cmp_ps(slot, lengthV, _CMP_GE_OQ), lengthV));
        __m256 p = _mm256_sub_ps(slot, d);
        p = _mm256_add_ps(p, _mm256_and_ps(_mm256_cmp_ps(p, zero, _CMP_LT_OQ), lengthV));
        _mm256_storeu_ps(positions + i, p);
    }
    shortest = lowest(shortestV);
    return i;
}

int readCubicBlock(const float* buffer, int length, const float* positions, float* out,
                   int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        readCubic8(buffer, length, positions + i, out + i);
    return i;
}

int headWindows(const float (&geometry)[4], const float* writePositions, const float* positions,
                float offset, float nearest, float farthest, float* r, float* weight, bool* outside,
                int n) noexcept
{
    const __m256 length = _mm256_set1_ps(geometry[0]);
    const __m256 fade = _mm256_set1_ps(geometry[1]);
    const __m256 fallStart = _mm256_set1_ps(geometry[2]);
    const __m256 inverse = _mm256_set1_ps(geometry[3]);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 rv = _mm256_add_ps(_mm256_loadu_ps(positions + i), _mm256_set1_ps(offset));
        rv = _mm256_sub_ps(rv, _mm256_and_ps(_mm256_cmp_ps(rv, length, _CMP_GT_OQ), length));
        __m256 d = _mm256_sub_ps(_mm256_loadu_ps(writePositions + i), rv);
        d = _mm256_add_ps(d, _mm256_and_ps(_mm256_cmp_ps(d, zero, _CMP_LT_OQ), length));
        const __m256 rising = _mm256_cmp_ps(d, fade, _CMP_LT_OQ);
        const __m256 falling = _mm256_andnot_ps(rising, _mm256_cmp_ps(d, fallStart, _CMP_GT_OQ));
        __m256 w = _mm256_blendv_ps(one, _mm256_mul_ps(d, inverse), rising);
        w = _mm256_blendv_ps(w, _mm256_mul_ps(_mm256_sub_ps(length, d), inverse), falling);
        _mm256_storeu_ps(r + i, rv);
        _mm256_storeu_ps(weight + i, w);
        const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(d, _mm256_set1_ps(nearest), _CMP_GE_OQ),
                                            _mm256_cmp_ps(d, _mm256_set1_ps(farthest), _CMP_LE_OQ));
        const int insideMask = _mm256_movemask_ps(inside);
        for (int k = 0; k < 8; ++k)
            outside[i + k] = outside[i + k] || (insideMask & (1 << k)) == 0;
    }
    return i;
}

int tankFeedbackAndMix(const float* const (&previous)[8], const float* input, const float* gain,
                       float* const (&inputs)[8], const float* const (&current)[8], float* output,
                       int n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 quarter = _mm256_set1_ps(0.25f);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        feedbackLanes(previous, input, gain, inputs, i, zero);
        mixLanes(current, output, i, zero, quarter);
    }
    return i;
}

int crossfadeChunks(const crossfade::Span& span, crossfade::Taps* taps, int numSets,
                    int begin) noexcept
{
    return numSets == 2 ? crossfadeChunksOf<2>(span, taps, begin)
                        : crossfadeChunksOf<1>(span, taps, begin);
}
} // namespace vesperine::avx2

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

inline __m256 cubic8(const float* buffer, int length, __m256 p) noexcept
{
    const __m256i whole = _mm256_cvttps_epi32(p);
    const __m256 f = _mm256_sub_ps(p, _mm256_cvtepi32_ps(whole));
    const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(whole));

    // A delay that moves by less than a sample per sample reads eight consecutive slots, and
    // then each neighbour's eight lanes are one contiguous load.
    const __m256i consecutive =
        _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // first in [1, length - 10], tested as one unsigned comparison (length exceeds a chunk).
    if (_mm256_testc_si256(_mm256_cmpeq_epi32(whole, consecutive), _mm256_set1_epi32(-1)) != 0 &&
        static_cast<unsigned>(first - 1) < static_cast<unsigned>(length - 10))
    {
        const float* const base = buffer + first;
        return catmullRom8(_mm256_loadu_ps(base - 1), _mm256_loadu_ps(base),
                           _mm256_loadu_ps(base + 1), _mm256_loadu_ps(base + 2), f);
    }

    // Elsewhere each neighbour is gathered. Where no lane's neighbours wrap (whole in
    // [1, length - 3]), they are the slots beside whole itself.
    const __m256i lengthV = _mm256_set1_epi32(length);
    const __m256i inside = _mm256_and_si256(
        _mm256_cmpgt_epi32(whole, _mm256_setzero_si256()),
        _mm256_cmpgt_epi32(_mm256_sub_epi32(lengthV, _mm256_set1_epi32(2)), whole));
    if (_mm256_testc_si256(inside, _mm256_set1_epi32(-1)) != 0)
        return catmullRom8(_mm256_i32gather_ps(buffer - 1, whole, 4),
                           _mm256_i32gather_ps(buffer, whole, 4),
                           _mm256_i32gather_ps(buffer + 1, whole, 4),
                           _mm256_i32gather_ps(buffer + 2, whole, 4), f);
    // Neighbours that wrap take the slots readCubic picks.
    __m256i im1 = _mm256_sub_epi32(whole, _mm256_set1_epi32(1));
    im1 = _mm256_add_epi32(
        im1, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), im1), lengthV));
    const __m256 xm1 = _mm256_i32gather_ps(buffer, im1, 4);
    const __m256 x0 = _mm256_i32gather_ps(buffer, wrapUp(whole, 0, lengthV), 4);
    const __m256 x1 = _mm256_i32gather_ps(buffer, wrapUp(whole, 1, lengthV), 4);
    const __m256 x2 = _mm256_i32gather_ps(buffer, wrapUp(whole, 2, lengthV), 4);
    return catmullRom8(xm1, x0, x1, x2, f);
}

inline void readCubic8(const float* buffer, int length, __m256 p, float* out) noexcept
{
    _mm256_storeu_ps(out, cubic8(buffer, length, p));
}

/** The lanes' minimum; min is exact, so the order of the reduction does not matter. */
inline float lowest(__m256 v) noexcept
{
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

/** One pitch-shifter head's window on eight lanes, as headWindow4 gives it four at a time:
    stores the read positions and weights and returns the lanes whose distance from the write
    head lies inside [nearest, farthest]. */
inline __m256 headWindow8(const float (&geometry)[4], __m256 writePositions, __m256 positions,
                          float offset, float nearest, float farthest, float* r,
                          float* weight) noexcept
{
    const __m256 length = _mm256_set1_ps(geometry[0]);
    const __m256 inverse = _mm256_set1_ps(geometry[3]);
    __m256 rv = _mm256_add_ps(positions, _mm256_set1_ps(offset));
    rv = _mm256_sub_ps(rv, _mm256_and_ps(_mm256_cmp_ps(rv, length, _CMP_GT_OQ), length));
    __m256 d = _mm256_sub_ps(writePositions, rv);
    d = _mm256_add_ps(d, _mm256_and_ps(_mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_LT_OQ), length));
    const __m256 rising = _mm256_cmp_ps(d, _mm256_set1_ps(geometry[1]), _CMP_LT_OQ);
    const __m256 falling =
        _mm256_andnot_ps(rising, _mm256_cmp_ps(d, _mm256_set1_ps(geometry[2]), _CMP_GT_OQ));
    __m256 w = _mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(d, inverse), rising);
    w = _mm256_blendv_ps(w, _mm256_mul_ps(_mm256_sub_ps(length, d), inverse), falling);
    _mm256_storeu_ps(r, rv);
    _mm256_storeu_ps(weight, w);
    return _mm256_and_ps(_mm256_cmp_ps(d, _mm256_set1_ps(nearest), _CMP_GE_OQ),
                         _mm256_cmp_ps(d, _mm256_set1_ps(farthest), _CMP_LE_OQ));
}

/** The read positions of DelayLine::readBlock, eight steps at a time, keeping the shortest delay
    in samples seen. */
class ReadPositions8
{
public:
    ReadPositions8(float sampleRate, float maxDelay, int length, float shortest) noexcept
        : rate(_mm256_set1_ps(sampleRate)), longest(_mm256_set1_ps(maxDelay)),
          lengthV(_mm256_set1_ps(static_cast<float>(length))), shortestV(_mm256_set1_ps(shortest))
    {
    }

    /** Positions of the steps that write slots slot to slot + 7 (wrapped), for delays in
        seconds. */
    __m256 at(__m256 delaySeconds, int slot) noexcept
    {
        const __m256 slots =
            _mm256_add_ps(_mm256_set1_ps(static_cast<float>(slot)),
                          _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
        return atSlots(delaySeconds,
                       _mm256_sub_ps(slots, _mm256_and_ps(_mm256_cmp_ps(slots, lengthV, _CMP_GE_OQ),
                                                          lengthV)));
    }

    /** The same for slots already wrapped. */
    __m256 atSlots(__m256 delaySeconds, __m256 slots) noexcept
    {
        const __m256 zero = _mm256_setzero_ps();
        __m256 d = _mm256_mul_ps(delaySeconds, rate);
        // d > 0 ? (d < longest ? d : longest) : 0, NaN giving 0 as in the scalar form.
        d = _mm256_and_ps(_mm256_cmp_ps(d, zero, _CMP_GT_OQ), _mm256_min_ps(d, longest));
        shortestV = _mm256_min_ps(shortestV, d);
        const __m256 p = _mm256_sub_ps(slots, d);
        return _mm256_add_ps(p, _mm256_and_ps(_mm256_cmp_ps(p, zero, _CMP_LT_OQ), lengthV));
    }

    [[nodiscard]] float shortest() const noexcept { return lowest(shortestV); }

private:
    __m256 rate, longest, lengthV, shortestV;
};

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
        const __m256i expected =
            _mm256_add_epi32(first, _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                     _mm256_set1_epi32(8 * eighth)));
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
int shiftedSum(const float* buffer, int length, const float* r0, const float* weight0,
               const float* r1, const float* weight1, float gain, float* out, int n) noexcept
{
    const __m256 gainV = _mm256_set1_ps(gain);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 v0 = cubic8(buffer, length, _mm256_loadu_ps(r0 + i));
        const __m256 v1 = cubic8(buffer, length, _mm256_loadu_ps(r1 + i));
        __m256 sum =
            _mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(v0, _mm256_loadu_ps(weight0 + i)));
        sum = _mm256_add_ps(sum, _mm256_mul_ps(v1, _mm256_loadu_ps(weight1 + i)));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(sum, gainV));
    }
    return i;
}

int lfoValues(const float* sine, float indexScale, const float* phases, float* out, int n) noexcept
{
    const __m256d twoPi = _mm256_set1_pd(6.283185307179586);
    const __m256 scale = _mm256_set1_ps(indexScale);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 phase = _mm256_loadu_ps(phases + i);
        // The phase times 2 pi in double precision, rounded back to float, as the scalar form.
        const __m128 low =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(phase)), twoPi));
        const __m128 high =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(phase, 1)), twoPi));
        const __m256 x = _mm256_mul_ps(_mm256_set_m128(high, low), scale);
        const __m256i j = _mm256_cvttps_epi32(x);
        const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(j));
        const __m256 s0 = _mm256_i32gather_ps(sine, j, 4);
        const __m256 s1 = _mm256_i32gather_ps(sine + 1, j, 4);
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(s1, s0), f), s0));
    }
    return i;
}

int headWindowPair(const float (&geometry)[4], int writeIndex, const float* positions0,
                   const float* positions1, float offset0, float offset1, float nearest,
                   float farthest, float* r0, float* weight0, float* r1, float* weight1,
                   bool* nearWriteHead, int n) noexcept
{
    const __m256 length = _mm256_set1_ps(geometry[0]);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // The write slot after step i's write, wrapped once, as the running sum finds it.
        __m256 slots =
            _mm256_add_ps(_mm256_set1_ps(static_cast<float>(writeIndex + 1 + i)),
                          _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
        slots =
            _mm256_sub_ps(slots, _mm256_and_ps(_mm256_cmp_ps(slots, length, _CMP_GE_OQ), length));
        const __m256 inside0 = headWindow8(geometry, slots, _mm256_loadu_ps(positions0 + i),
                                           offset0, nearest, farthest, r0 + i, weight0 + i);
        const __m256 inside1 = headWindow8(geometry, slots, _mm256_loadu_ps(positions1 + i),
                                           offset1, nearest, farthest, r1 + i, weight1 + i);
        // Eight flags of one byte each (1 where either head is outside), stored at once.
        const __m256i outside = _mm256_andnot_si256(
            _mm256_castps_si256(_mm256_and_ps(inside0, inside1)), _mm256_set1_epi32(1));
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(outside), _mm256_extracti128_si256(outside, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(nearWriteHead + i),
                         _mm_packs_epi16(words, words));
    }
    return i;
}

int readDelaySums(const float* const* buffers, int count, int length, int writeIndex,
                  float sampleRate, float maxDelay, const float* base, const float* factors,
                  const float* offsets, const float* const* modulations, float* const* out, int n,
                  float* shortest, float* lastPositions) noexcept
{
    const int groups = n / 8;
    if (groups == 0)
        return 0;
    // The lines share their write slots and base: each is loaded or formed once for all lines.
    __m256 slots[8], bases[8];
    const __m256 lengthV = _mm256_set1_ps(static_cast<float>(length));
    for (int g = 0; g < groups; ++g)
    {
        __m256 slot = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(writeIndex + 8 * g)),
                                    _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
        slots[g] =
            _mm256_sub_ps(slot, _mm256_and_ps(_mm256_cmp_ps(slot, lengthV, _CMP_GE_OQ), lengthV));
        bases[g] = _mm256_loadu_ps(base + 8 * g);
    }
    for (int k = 0; k < count; ++k)
    {
        ReadPositions8 positions(sampleRate, maxDelay, length, shortest[k]);
        const __m256 factor = _mm256_set1_ps(factors[k]);
        const __m256 offset = _mm256_set1_ps(offsets[k]);
        const float* const modulation = modulations[k];
        // In locals, since the stores through out might otherwise alias the pointer arrays.
        const float* const buffer = buffers[k];
        float* const lineOut = out[k];
        __m256 p = _mm256_setzero_ps();
        for (int g = 0; g < groups; ++g)
        {
            const __m256 delay =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(factor, bases[g]), offset),
                              _mm256_loadu_ps(modulation + 8 * g));
            p = positions.atSlots(delay, slots[g]);
            readCubic8(buffer, length, p, lineOut + 8 * g);
        }
        shortest[k] = positions.shortest();
        lastPositions[k] = _mm_cvtss_f32(_mm256_extractf128_ps(_mm256_permute_ps(p, 0xff), 1));
    }
    return 8 * groups;
}

int delayReadPositions(const float* delaySeconds, float sampleRate, float maxDelay, int length,
                       int writeIndex, float* positions, int n, float& shortest) noexcept
{
    ReadPositions8 lanes(sampleRate, maxDelay, length, shortest);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(positions + i,
                         lanes.at(_mm256_loadu_ps(delaySeconds + i), writeIndex + i));
    shortest = lanes.shortest();
    return i;
}

int readCubicBlock(const float* buffer, int length, const float* positions, float* out,
                   int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        readCubic8(buffer, length, _mm256_loadu_ps(positions + i), out + i);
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

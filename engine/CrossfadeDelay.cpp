#include "engine/CrossfadeDelay.h"

#include "engine/Avx2Kernels.h"
#include "engine/CodeLayout.h"
#include "engine/CrossfadeSpan.h"
#include "engine/Simd.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
/** Triangular window over a cycle of 3: silent, fade in, fade out. */
inline float window(float p) noexcept
{
    if (p < 1.0f)
        return 0.0f;
    if (p < 2.0f)
        return p - 1.0f;
    return 3.0f - p;
}

#if VESPERINE_SSE2()
using vesperine::crossfade::numTaps;
using vesperine::crossfade::Span;
using vesperine::crossfade::spanLength;
using vesperine::crossfade::Taps;

/** The window weights of the span's samples from j on, with the phases p moving by step each
    sample, up to the first sample at whose end a window ends (its phase wraps); returns the
    sample after that one (or the span's end), with the taps whose windows ended in ended. */
inline int runWindows(Span& span, __m128& p, __m128 step, int j, int& ended) noexcept
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f);
    // The triangular window: silent below 1, rising to 2, falling to 3.
    const auto weight = [&](__m128 phase)
    { return _mm_max_ps(zero, _mm_min_ps(_mm_sub_ps(phase, one), _mm_sub_ps(three, phase))); };
    // The phases only grow between wraps: where the fourth one on is short of 3, no window ends
    // in these four samples.
    for (; j + 4 <= span.numSamples; j += 4)
    {
        const __m128 p1 = _mm_add_ps(p, step), p2 = _mm_add_ps(p1, step);
        const __m128 p3 = _mm_add_ps(p2, step), p4 = _mm_add_ps(p3, step);
        if (_mm_movemask_ps(_mm_cmpge_ps(p4, three)) != 0)
            break;
        _mm_store_ps(span.weights[j], weight(p));
        _mm_store_ps(span.weights[j + 1], weight(p1));
        _mm_store_ps(span.weights[j + 2], weight(p2));
        _mm_store_ps(span.weights[j + 3], weight(p3));
        p = p4;
    }
    ended = 0;
    while (j < span.numSamples)
    {
        _mm_store_ps(span.weights[j], weight(p));
        p = _mm_add_ps(p, step);
        ++j;
        const __m128 wrapped = _mm_cmpge_ps(p, three);
        ended = _mm_movemask_ps(wrapped);
        if (ended != 0)
        {
            p = _mm_sub_ps(p, _mm_and_ps(wrapped, three));
            break;
        }
    }
    return j;
}

/** Runs the window cycle over the span's samples from phase on: each sample's window weights,
    and each set's held delay time per tap and sample (the first set holds delayTimes, a second
    one their negation). held holds the times at the start and is left with those at the end. */
template <std::size_t numSets>
void advanceCycle(Span& span, float (&phase)[4], float increment, const float* delayTimes,
                  float (&held)[numSets][numTaps], Taps (&taps)[numSets]) noexcept
{
    const int m = span.numSamples;
    for (std::size_t s = 0; s < numSets; ++s)
        for (int k = 0; k < numTaps; ++k)
            std::fill(taps[s].times[k], taps[s].times[k] + m, held[s][k]);

    // The fourth lane stands still at 0, where the window is silent.
    const __m128 step = _mm_setr_ps(increment, increment, increment, 0.0f);
    __m128 p = _mm_load_ps(phase);
    for (int j = 0; j < m;)
    {
        int ended = 0;
        j = runWindows(span, p, step, j, ended);
        // A tap whose window has just ended takes up that sample's delay time from the next
        // sample on.
        for (int k = 0; k < numTaps; ++k)
        {
            if ((ended >> k & 1) == 0)
                continue;
            for (std::size_t s = 0; s < numSets; ++s)
            {
                held[s][k] = s == 0 ? delayTimes[j - 1] : -delayTimes[j - 1];
                std::fill(taps[s].times[k] + j, taps[s].times[k] + m, held[s][k]);
            }
        }
    }
    _mm_store_ps(phase, p);
}

/** One set's taps over samples [begin, end) of the span, one sample at a time: the form for
    every case, the chunks' fallback. It runs only for a few samples at window ends and wraps. */
VESPERINE_COLD void runSamples(const Span& span, Taps& taps, int begin, int end) noexcept
{
    const int length = span.length;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 rate = _mm_set1_ps(span.sampleRate), maxDelay = _mm_set1_ps(span.maxDelay);
    const __m128 lengthF = _mm_set1_ps(static_cast<float>(length)), tenth = _mm_set1_ps(0.1f);
    const __m128i lengthI = _mm_set1_epi32(length), lastSlot = _mm_set1_epi32(length - 1);
    const __m128i oneI = _mm_set1_epi32(1), zeroI = _mm_setzero_si128();
    const int numChannels = taps.numChannels;
    __m128 state[2] = {_mm_load_ps(taps.state[0]), _mm_load_ps(taps.state[1])};
    // The all-pass coefficient follows from the taps' fractions alone, which stay the same for
    // thousands of samples while the delay times hold: it is divided out only when one of them
    // changes.
    __m128 lastFraction = _mm_load_ps(taps.fraction), eta = _mm_load_ps(taps.eta);
    int w = (span.writeIndex + begin) % length;

    for (int j = begin; j < end; ++j)
    {
        for (int c = 0; c < numChannels; ++c)
            taps.buffers[c][w] = taps.inputs[c][j];
        // Delay in samples, NaN and negative times as 0, at most the capacity; the fourth lane
        // idles at delay 0.
        __m128 d = _mm_mul_ps(
            rate, _mm_setr_ps(taps.times[0][j], taps.times[1][j], taps.times[2][j], 0.0f));
        d = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_min_ps(d, maxDelay));

        __m128 r = _mm_sub_ps(_mm_set1_ps(static_cast<float>(w)), d);
        r = _mm_add_ps(r, _mm_and_ps(_mm_cmplt_ps(r, zero), lengthF));
        __m128i i0 = _mm_cvttps_epi32(r);
        const __m128 frac = _mm_sub_ps(r, _mm_cvtepi32_ps(i0));
        const __m128i i1 = _mm_add_epi32(_mm_sub_epi32(i0, oneI),
                                         _mm_and_si128(_mm_cmpeq_epi32(i0, zeroI), lengthI));
        i0 = _mm_sub_epi32(i0, _mm_and_si128(_mm_cmpgt_epi32(i0, lastSlot), lengthI));

        if (_mm_movemask_ps(_mm_cmpneq_ps(frac, lastFraction)) != 0)
        {
            lastFraction = frac;
            const __m128 D = _mm_add_ps(frac, tenth);
            eta = _mm_div_ps(_mm_sub_ps(one, D), _mm_add_ps(one, D));
        }
        const __m128 weight = _mm_load_ps(span.weights[j]);

        alignas(16) int slot0[4], slot1[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(slot0), i0);
        _mm_store_si128(reinterpret_cast<__m128i*>(slot1), i1);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* const b = taps.buffers[c];
            const __m128 x0 = _mm_setr_ps(b[slot0[0]], b[slot0[1]], b[slot0[2]], 0.0f);
            const __m128 x1 = _mm_setr_ps(b[slot1[0]], b[slot1[1]], b[slot1[2]], 0.0f);
            state[c] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x0, state[c]), eta), x1);
            alignas(16) float contribution[4];
            _mm_store_ps(contribution, _mm_mul_ps(state[c], weight));
            taps.outputs[c][j] = ((0.0f + contribution[0]) + contribution[1]) + contribution[2];
        }
        if (++w >= length)
            w -= length;
    }

    _mm_store_ps(taps.state[0], state[0]);
    _mm_store_ps(taps.state[1], state[1]);
    _mm_store_ps(taps.fraction, lastFraction);
    _mm_store_ps(taps.eta, eta);
}

// A chunk is checked as a whole and runs its all-passes in quarters of four samples.
constexpr int shortChunk = 8;
constexpr int quarters = shortChunk / 4;

/** What every tap's reads through a chunk start from: the delays' constants and the write slots
    of the chunk's samples (as floats). */
struct ChunkGeometry
{
    __m128 rate, longest, length;
    __m128 slots[quarters];
};

/** Where one tap reads through a chunk of samples: the first slot and the fraction, and a mask
    whose lanes are all set where every sample reads the next slot at that fraction. With the
    first slot clear of the memory's end and of the slots that the chunk's later samples write
    (only a delay within a chunk of the capacity reaches them), the chunk's inputs may all be
    written before its reads, and each tap's reads are contiguous. */
inline __m128 steadyLanes(const ChunkGeometry& g, const float* times, int& slot,
                          float& fraction) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    __m128i first = _mm_setzero_si128();
    __m128 firstFraction = zero;
    __m128 steady = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int quarter = 0; quarter < quarters; ++quarter)
    {
        __m128 d = _mm_mul_ps(g.rate, _mm_loadu_ps(times + 4 * quarter));
        d = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_min_ps(d, g.longest));
        __m128 r = _mm_sub_ps(g.slots[quarter], d);
        r = _mm_add_ps(r, _mm_and_ps(_mm_cmplt_ps(r, zero), g.length));
        const __m128i i0 = _mm_cvttps_epi32(r);
        const __m128 frac = _mm_sub_ps(r, _mm_cvtepi32_ps(i0));
        if (quarter == 0)
        {
            first = _mm_shuffle_epi32(i0, 0);
            firstFraction = _mm_shuffle_ps(frac, frac, 0);
        }
        const __m128i expected = _mm_add_epi32(
            first, _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(4 * quarter)));
        steady = _mm_and_ps(steady, _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(i0, expected)),
                                               _mm_cmpeq_ps(frac, firstFraction)));
    }
    slot = _mm_cvtsi128_si32(first);
    fraction = _mm_cvtss_f32(firstFraction);
    return steady;
}

/** The all-pass coefficients of the taps' fractions (the fourth lane's is unused). */
inline __m128 coefficients(Taps& taps, const float (&fraction)[numTaps]) noexcept
{
    const __m128 f = _mm_setr_ps(fraction[0], fraction[1], fraction[2], 0.0f);
    if (_mm_movemask_ps(_mm_cmpneq_ps(f, _mm_load_ps(taps.fraction))) != 0)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 D = _mm_add_ps(f, _mm_set1_ps(0.1f));
        _mm_store_ps(taps.fraction, f);
        _mm_store_ps(taps.eta, _mm_div_ps(_mm_sub_ps(one, D), _mm_add_ps(one, D)));
    }
    return _mm_load_ps(taps.eta);
}

/** Tap k's four reads from slot[k] + offset on as row k, transposed: column i holds every
    tap's read at sample i, the fourth lane 0. */
inline void readColumns(const float* buffer, const int (&slot)[numTaps], int offset,
                        __m128 (&columns)[4]) noexcept
{
    columns[0] = _mm_loadu_ps(buffer + slot[0] + offset);
    columns[1] = _mm_loadu_ps(buffer + slot[1] + offset);
    columns[2] = _mm_loadu_ps(buffer + slot[2] + offset);
    columns[3] = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(columns[0], columns[1], columns[2], columns[3]);
}

/** One channel's memory and signals, held apart from the set's other data so that the stores
    to the signals need not reload them. */
struct Stream
{
    float* buffer;
    const float* input;
    float* output;
};

/** Four samples from sample j of the span through one channel's all-passes, the taps' reads
    starting at slot[k] + offset. Each read after a tap's first is the one before it of the next
    sample: previous holds every tap's read one slot before the first on entry, and the last
    ones on return. */
inline void allpassQuarter(const Span& span, const Stream& stream, const int (&slot)[numTaps],
                           int j, int offset, __m128 eta, __m128& state, __m128& previous) noexcept
{
    __m128 x0[4], out[4];
    readColumns(stream.buffer, slot, offset, x0);
    const __m128 x1[4] = {previous, x0[0], x0[1], x0[2]};
    previous = x0[3];
    __m128 y = state;
    for (int i = 0; i < 4; ++i)
    {
        y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x0[i], y), eta), x1[i]);
        out[i] = _mm_mul_ps(y, _mm_load_ps(span.weights[j + i]));
    }
    state = y;
    // Back to one row per tap, summed over the taps in their order.
    _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
    _mm_storeu_ps(stream.output + j,
                  _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_setzero_ps(), out[0]), out[1]), out[2]));
}

/** The taps of every set over chunks of samples from sample begin of the span, while each chunk
    is steady (steadyLanes) for every tap of every set; returns where it stopped. */
template <std::size_t numSets, std::size_t numChannels>
VESPERINE_OUT_OF_LINE int runChunks(const Span& span, Taps (&taps)[numSets], int begin) noexcept
{
    const int length = span.length;
    int w = (span.writeIndex + begin) % length;
    ChunkGeometry geometry;
    geometry.rate = _mm_set1_ps(span.sampleRate);
    geometry.longest = _mm_set1_ps(span.maxDelay);
    geometry.length = _mm_set1_ps(static_cast<float>(length));
    Stream streams[numSets][numChannels];
    __m128 state[numSets][numChannels], previous[numSets][numChannels];
    int following[numSets][numTaps] = {};
    for (std::size_t s = 0; s < numSets; ++s)
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            streams[s][c] = {taps[s].buffers[c], taps[s].inputs[c], taps[s].outputs[c]};
            state[s][c] = _mm_load_ps(taps[s].state[c]);
            previous[s][c] = _mm_setzero_ps();
        }

    int j = begin;
    for (; j + shortChunk <= span.numSamples && w <= length - shortChunk; j += shortChunk)
    {
        for (int quarter = 0; quarter < quarters; ++quarter)
            geometry.slots[quarter] = _mm_cvtepi32_ps(
                _mm_add_epi32(_mm_set1_epi32(w + 4 * quarter), _mm_setr_epi32(0, 1, 2, 3)));
        int slot[numSets][numTaps];
        float fraction[numSets][numTaps];
        __m128 steady = _mm_castsi128_ps(_mm_set1_epi32(-1));
        bool clear = true;
        for (std::size_t s = 0; s < numSets; ++s)
            for (int k = 0; k < numTaps; ++k)
            {
                steady = _mm_and_ps(steady, steadyLanes(geometry, taps[s].times[k] + j, slot[s][k],
                                                        fraction[s][k]));
                int age = w - slot[s][k];
                if (age < 0)
                    age += length;
                clear = clear && slot[s][k] >= 1 && slot[s][k] <= length - shortChunk &&
                        age < length - shortChunk;
            }
        if (_mm_movemask_ps(steady) != 0xf || !clear)
            break;

        __m128 eta[numSets];
        for (std::size_t s = 0; s < numSets; ++s)
        {
            eta[s] = coefficients(taps[s], fraction[s]);
            // A chunk that reads on from where the last one stopped has its first reads' slots
            // read last; the chunk's writes cannot have reached them.
            bool continues = j > begin;
            for (int k = 0; k < numTaps; ++k)
            {
                continues = continues && slot[s][k] == following[s][k];
                following[s][k] = slot[s][k] + shortChunk;
            }
            for (std::size_t c = 0; c < numChannels; ++c)
            {
                for (int quarter = 0; quarter < quarters; ++quarter)
                    _mm_storeu_ps(streams[s][c].buffer + w + 4 * quarter,
                                  _mm_loadu_ps(streams[s][c].input + j + 4 * quarter));
                if (!continues)
                {
                    __m128 before[4];
                    readColumns(streams[s][c].buffer, slot[s], -1, before);
                    previous[s][c] = before[0];
                }
            }
        }
        for (int quarter = 0; quarter < shortChunk; quarter += 4)
            for (std::size_t s = 0; s < numSets; ++s)
                for (std::size_t c = 0; c < numChannels; ++c)
                    allpassQuarter(span, streams[s][c], slot[s], j + quarter, quarter, eta[s],
                                   state[s][c], previous[s][c]);
        w += shortChunk;
        if (w >= length)
            w -= length;
    }

    for (std::size_t s = 0; s < numSets; ++s)
        for (std::size_t c = 0; c < numChannels; ++c)
            _mm_store_ps(taps[s].state[c], state[s][c]);
    return j;
}

/** Every set's taps over the span: in chunks wherever they are steady (the AVX2 form's long
    ones first, then short ones), one sample at a time elsewhere. */
template <std::size_t numSets>
void runTaps(const Span& span, Taps (&taps)[numSets], vesperine::simd::Form form) noexcept
{
    const bool stereo = taps[0].numChannels == 2;
    [[maybe_unused]] const bool wide = form == vesperine::simd::Form::avx2 && stereo;
    int j = 0;
    for (;;)
    {
#if VESPERINE_AVX2()
        if (wide)
        {
            j = vesperine::avx2::crossfadeChunks(span, taps, static_cast<int>(numSets), j);
            if (j >= span.numSamples)
                return;
        }
#endif
        j = stereo ? runChunks<numSets, 2>(span, taps, j) : runChunks<numSets, 1>(span, taps, j);
        if (j >= span.numSamples)
            return;
        // A few samples one at a time, past what held the chunk back (a window's end, a wrap).
        const int end = std::min(j + 4, span.numSamples);
        for (auto& set : taps)
            runSamples(span, set, j, end);
        j = end;
    }
}
#endif
} // namespace

CrossfadeDelay::~CrossfadeDelay()
{
    delete[] buffer;
}

void CrossfadeDelay::prepare(float newSampleRate, vesperine::simd::Form newForm)
{
    form = newForm;
    sampleRate = newSampleRate;
    phaseIncrement = 15.0f / sampleRate;
    maxDelaySamples = static_cast<int>(sampleRate * maxDelaySeconds);
    delete[] buffer;
    buffer = nullptr;
    length = 0;
    if (maxDelaySamples > 0)
        buffer = new (std::nothrow) float[static_cast<size_t>(maxDelaySamples)];
    if (buffer != nullptr)
        length = maxDelaySamples;
    reset();
}

void CrossfadeDelay::reset() noexcept
{
    // Phase 2 is the peak of the window and the other two are silent, so the output has full
    // weight from the first sample.
    tapPhase[0] = 2.0f;
    tapPhase[1] = 1.0f;
    tapPhase[2] = 0.0f;
    std::fill(tapDelay, tapDelay + numTaps, 0.0f);
    // Makes the first processed sample give its delay time to all taps. Without it they would keep
    // a delay of 0 until their cycles restart.
    needsLatch = true;
    writeIndex = 0;
    if (buffer != nullptr)
        std::fill(buffer, buffer + length, 0.0f);
    std::fill(allpassState, allpassState + numTaps, 0.0f);
}

void CrossfadeDelay::process(const float* input, const float* delayTimes, float* output,
                             int n) noexcept
{
#if VESPERINE_SSE2()
    if (form != vesperine::simd::Form::scalar)
    {
        const Channels sets[] = {{{this, nullptr}, {input, nullptr}, {output, nullptr}, 1}};
        runVector(sets, delayTimes, n);
        return;
    }
#endif
    CrossfadeDelay* const delays[] = {this};
    run<1>(delays, &input, delayTimes, &output, n);
}

void CrossfadeDelay::processPair(CrossfadeDelay& left, CrossfadeDelay& right,
                                 const float* inputLeft, const float* inputRight,
                                 const float* delayTimes, float* outputLeft, float* outputRight,
                                 int n) noexcept
{
    if (!left.sharesCycleWith(right))
    {
        left.process(inputLeft, delayTimes, outputLeft, n);
        right.process(inputRight, delayTimes, outputRight, n);
        return;
    }
#if VESPERINE_SSE2()
    if (left.form != vesperine::simd::Form::scalar)
    {
        const Channels sets[] = {
            {{&left, &right}, {inputLeft, inputRight}, {outputLeft, outputRight}, 2}};
        runVector(sets, delayTimes, n);
        return;
    }
#endif
    CrossfadeDelay* const delays[] = {&left, &right};
    const float* const inputs[] = {inputLeft, inputRight};
    float* const outputs[] = {outputLeft, outputRight};
    run<2>(delays, inputs, delayTimes, outputs, n);
}

void CrossfadeDelay::processPairs(const Pair& pair, const Pair& negatedPair,
                                  const float* delayTimes, int n) noexcept
{
#if VESPERINE_SSE2()
    if (pair.left.form != vesperine::simd::Form::scalar && pair.left.sharesCycleWith(pair.right) &&
        negatedPair.left.sharesCycleWith(negatedPair.right) &&
        pair.left.sharesPhaseWith(negatedPair.left))
    {
        const Channels sets[] = {{{&pair.left, &pair.right},
                                  {pair.inputLeft, pair.inputRight},
                                  {pair.outputLeft, pair.outputRight},
                                  2},
                                 {{&negatedPair.left, &negatedPair.right},
                                  {negatedPair.inputLeft, negatedPair.inputRight},
                                  {negatedPair.outputLeft, negatedPair.outputRight},
                                  2}};
        runVector(sets, delayTimes, n);
        return;
    }
#endif
    processPair(pair.left, pair.right, pair.inputLeft, pair.inputRight, delayTimes, pair.outputLeft,
                pair.outputRight, n);
    // The negated times are formed a stretch at a time in a small array of their own.
    constexpr int stretch = 256;
    float negated[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        for (int i = 0; i < count; ++i)
            negated[i] = -delayTimes[start + i];
        processPair(negatedPair.left, negatedPair.right, negatedPair.inputLeft + start,
                    negatedPair.inputRight + start, negated, negatedPair.outputLeft + start,
                    negatedPair.outputRight + start, count);
    }
}

bool CrossfadeDelay::sharesPhaseWith(const CrossfadeDelay& other) const noexcept
{
    return length == other.length && sampleRate == other.sampleRate &&
           writeIndex == other.writeIndex && needsLatch == other.needsLatch &&
           std::equal(tapPhase, tapPhase + numTaps, other.tapPhase);
}

bool CrossfadeDelay::sharesCycleWith(const CrossfadeDelay& other) const noexcept
{
    return sharesPhaseWith(other) && std::equal(tapDelay, tapDelay + numTaps, other.tapDelay);
}

#if VESPERINE_SSE2()
template <std::size_t numSets>
void CrossfadeDelay::runVector(const Channels (&sets)[numSets], const float* delayTimes,
                               int n) noexcept
{
    // The first delay's cycle stands for all of them: the caller has checked they agree.
    CrossfadeDelay& first = *sets[0].delays[0];
    const int length = first.length;
    if (length == 0 || n < 1)
        return;

    Span span;
    span.sampleRate = first.sampleRate;
    span.maxDelay = static_cast<float>(first.maxDelaySamples);
    span.length = length;
    Taps taps[numSets];
    float held[numSets][numTaps];
    for (std::size_t s = 0; s < numSets; ++s)
    {
        const Channels& set = sets[s];
        Taps& t = taps[s];
        t.numChannels = set.count;
        std::copy(set.delays[0]->tapDelay, set.delays[0]->tapDelay + numTaps, held[s]);
        std::fill(t.fraction, t.fraction + 4, std::numeric_limits<float>::quiet_NaN());
        std::fill(t.eta, t.eta + 4, 0.0f);
        for (int c = 0; c < 2; ++c)
        {
            std::fill(t.state[c], t.state[c] + 4, 0.0f);
            t.buffers[c] = nullptr;
            if (c >= set.count)
                continue;
            const CrossfadeDelay& delay = *set.delays[c];
            std::copy(delay.allpassState, delay.allpassState + numTaps, t.state[c]);
            t.buffers[c] = delay.buffer;
        }
    }
    // A restarted cycle has every tap take up the first sample's delay time.
    if (first.needsLatch)
        for (std::size_t s = 0; s < numSets; ++s)
            std::fill(held[s], held[s] + numTaps, s == 0 ? delayTimes[0] : -delayTimes[0]);
    alignas(16) float phase[4] = {first.tapPhase[0], first.tapPhase[1], first.tapPhase[2], 0.0f};
    int w = first.writeIndex;

    for (int start = 0; start < n; start += spanLength)
    {
        span.numSamples = std::min(spanLength, n - start);
        span.writeIndex = w;
        advanceCycle(span, phase, first.phaseIncrement, delayTimes + start, held, taps);
        for (std::size_t s = 0; s < numSets; ++s)
            for (int c = 0; c < sets[s].count; ++c)
            {
                taps[s].inputs[c] = sets[s].inputs[c] + start;
                taps[s].outputs[c] = sets[s].outputs[c] + start;
            }
        runTaps(span, taps, first.form);
        w = (w + span.numSamples) % length;
    }

    for (std::size_t s = 0; s < numSets; ++s)
        for (int c = 0; c < sets[s].count; ++c)
        {
            CrossfadeDelay& target = *sets[s].delays[c];
            std::copy(phase, phase + numTaps, target.tapPhase);
            std::copy(held[s], held[s] + numTaps, target.tapDelay);
            std::copy(taps[s].state[c], taps[s].state[c] + numTaps, target.allpassState);
            target.needsLatch = false;
            target.writeIndex = w;
        }
}
#endif

template <std::size_t numChannels>
void CrossfadeDelay::run(CrossfadeDelay* const* delays, const float* const* inputs,
                         const float* delayTimes, float* const* outputs, int n) noexcept
{
    // The first delay's cycle stands for all of them: the caller has checked they agree.
    CrossfadeDelay& first = *delays[0];
    const int length = first.length;
    if (length == 0 || n < 1)
        return;
    const float sampleRate = first.sampleRate;
    const float phaseIncrement = first.phaseIncrement;
    const float maxDelay = static_cast<float>(first.maxDelaySamples);
    const float lengthF = static_cast<float>(length);

    // The tap state lives in locals during the block: the output array could alias the members,
    // which would otherwise be stored and reloaded every sample.
    float phase[numTaps], delay[numTaps], state[numChannels][numTaps];
    float* buffers[numChannels];
    std::copy(first.tapPhase, first.tapPhase + numTaps, phase);
    std::copy(first.tapDelay, first.tapDelay + numTaps, delay);
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        std::copy(delays[c]->allpassState, delays[c]->allpassState + numTaps, state[c]);
        buffers[c] = delays[c]->buffer;
    }
    bool latch = first.needsLatch;
    int w = first.writeIndex;

    for (int i = 0; i < n; ++i)
    {
        for (std::size_t c = 0; c < numChannels; ++c)
            buffers[c][w] = inputs[c][i];
        float sum[numChannels] = {};
        for (int k = 0; k < numTaps; ++k)
        {
            if (latch)
                delay[k] = delayTimes[i];

            float d = sampleRate * delay[k];
            if (!(d > 0.0f))
                d = 0.0f;
            else
                d = std::min(d, maxDelay);

            float r = static_cast<float>(w) - d;
            if (r < 0.0f)
                r += lengthF;
            int i0 = static_cast<int>(r);
            const float frac = r - static_cast<float>(i0);
            const int i1 = i0 == 0 ? length - 1 : i0 - 1;
            if (i0 >= length)
                i0 -= length;

            const float D = frac + 0.1f;
            const float eta = (1.0f - D) / (1.0f + D);
            const float weight = window(phase[k]);
            for (std::size_t c = 0; c < numChannels; ++c)
            {
                const float y = (buffers[c][i0] - state[c][k]) * eta + buffers[c][i1];
                state[c][k] = y;
                sum[c] += y * weight;
            }

            phase[k] += phaseIncrement;
            if (phase[k] >= 3.0f)
            {
                phase[k] -= 3.0f;
                delay[k] = delayTimes[i];
            }
        }
        latch = false;
        if (++w >= length)
            w -= length;
        for (std::size_t c = 0; c < numChannels; ++c)
            outputs[c][i] = sum[c];
    }

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        CrossfadeDelay& target = *delays[c];
        std::copy(phase, phase + numTaps, target.tapPhase);
        std::copy(delay, delay + numTaps, target.tapDelay);
        std::copy(state[c], state[c] + numTaps, target.allpassState);
        target.needsLatch = latch;
        target.writeIndex = w;
    }
}

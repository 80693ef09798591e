/*
 * Runs fractional delays over a circular float buffer, either one sample at a time or in blocks.
 * The single-sample path writes its input and then reads behind it; the block path splits this, so
 * a block is read against the current write index and the index moves on only when the block is
 * written or skipped. Delay times in seconds become clamped sample counts, then buffer positions,
 * then cubic reads. Vector forms take as many items as they can and scalar loops finish the rest
 * from the same index.
 */
#include "engine/DelayLine.h"

#include "engine/Avx2Kernels.h"
#include "engine/ChunkLength.h"
#include "engine/Interpolation.h"
#include "engine/Simd.h"

#include <algorithm>
#include <new>

namespace
{
/** Delay in samples, held within [0, maxDelaySamples]; NaN reads as 0. */
inline float delayInSamples(float delaySeconds, float sampleRate, float maxDelaySamples) noexcept
{
    const float d = delaySeconds * sampleRate;
    // Written as a negated comparison because NaN fails every comparison and so lands here too,
    // along with zero and negative delays.
    if (!(d > 0.0f))
        return 0.0f;
    return std::min(maxDelaySamples, d);
}

// One added length is enough because the delay never exceeds length - 2. With write index 2, delay
// 5.5 and length 100, -3.5 becomes 96.5.
inline float readPosition(int writeIndex, float delaySamples, int length) noexcept
{
    float p = static_cast<float>(writeIndex) - delaySamples;
    if (p < 0.0f)
        p += static_cast<float>(length);
    return p;
}
/** The read position of DelayLine::readBlock for the step that writes slot (wrapped once here);
    lowers shortest to the delay in samples used. */
inline float blockPosition(float delaySeconds, float sampleRate, float maxDelay, int slot,
                           int length, float& shortest) noexcept
{
    float d = delaySeconds * sampleRate;
    d = d > 0.0f ? (d < maxDelay ? d : maxDelay) : 0.0f;
    shortest = shortest < d ? shortest : d;
    // A single subtraction suffices only while slot is below twice the length, so callers keep the
    // write index below length and each chunk shorter than the buffer.
    if (slot >= length)
        slot -= length;
    const float p = static_cast<float>(slot) - d;
    return p < 0.0f ? p + static_cast<float>(length) : p;
}

#if VESPERINE_SSE2()
/** The SSE2 form of the position loop of DelayLine::readBlock, from item i on; returns how far
    it got and lowers shortest to the shortest delay used. */
inline int ssePositions(const float* delaySeconds, float sampleRate, float maxDelay, float lengthF,
                        int w, float* positions, int i, int count, float& shortest) noexcept
{
    const __m128 rate = _mm_set1_ps(sampleRate);
    const __m128 zero = _mm_setzero_ps();
    const __m128 longest = _mm_set1_ps(maxDelay);
    const __m128 lengthV = _mm_set1_ps(lengthF);
    __m128 shortestV = _mm_set1_ps(shortest);
    for (; i + 4 <= count; i += 4)
    {
        __m128 d = _mm_mul_ps(_mm_loadu_ps(delaySeconds + i), rate);
        // d > 0 ? (d < longest ? d : longest) : 0, NaN giving 0 as in the scalar form.
        d = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_min_ps(d, longest));
        // Starts from the caller's value, so the minimum carries over from earlier chunks and from
        // items another form has already done.
        shortestV = _mm_min_ps(shortestV, d);
        __m128 slot =
            _mm_add_ps(_mm_set1_ps(static_cast<float>(w + i)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f));
        // The comparison mask keeps lengthV only in lanes that have run past the end: with length
        // 100, slots 98, 99, 100, 101 become 98, 99, 0, 1.
        slot = _mm_sub_ps(slot, _mm_and_ps(_mm_cmpge_ps(slot, lengthV), lengthV));
        __m128 p = _mm_sub_ps(slot, d);
        p = _mm_add_ps(p, _mm_and_ps(_mm_cmplt_ps(p, zero), lengthV));
        _mm_storeu_ps(positions + i, p);
    }
    // Folds the four lane minima into one value for the scalar loop that takes the remaining
    // items.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, shortestV);
    shortest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    return i;
}

/** Prefetches count samples of a circular buffer from slot start on, one request per cache line. */
inline void prefetchAhead(const float* buffer, int length, int start, int count) noexcept
{
    constexpr int floatsPerLine = 16;
    if (start + count < length)
    {
        // The inclusive bound adds a request when count is a multiple of 16, for a run that starts
        // inside a cache line: 32 samples ask at offsets 0, 16 and 32.
        for (int k = 0; k <= count; k += floatsPerLine)
            _mm_prefetch(reinterpret_cast<const char*>(buffer + start + k), _MM_HINT_T0);
        return;
    }
    for (int k = 0; k <= count; k += floatsPerLine)
    {
        int slot = start + k;
        if (slot >= length)
            slot -= length;
        _mm_prefetch(reinterpret_cast<const char*>(buffer + slot), _MM_HINT_T0);
    }
}
#endif
} // namespace

DelayLine::~DelayLine()
{
    delete[] buffer;
    length = 0;
}

void DelayLine::prepare(float newSampleRate, vesperine::simd::Form newForm)
{
    form = newForm;
    delete[] buffer;
    buffer = nullptr;
    sampleRate = newSampleRate;
    maxDelaySamples = static_cast<int>(sampleRate * maxSeconds);
    // The two extra slots keep the longest delay's read position two slots past the write slot,
    // counted around the ring, instead of on it.
    length = maxDelaySamples + 2;
    // A failed allocation leaves buffer null without throwing. The reads then give silence and
    // writeBlock does nothing.
    buffer = new (std::nothrow) float[static_cast<size_t>(length)];
    writeIndex = 0;
    if (buffer != nullptr)
        std::fill(buffer, buffer + length, 0.0f);
}

// Keeps the memory and settings. Lines cleared together also share a write index again, which
// readBlocks needs for its joint path.
void DelayLine::clear() noexcept
{
    writeIndex = 0;
    if (buffer != nullptr)
        std::fill(buffer, buffer + length, 0.0f);
}

float DelayLine::process(float x, float delaySeconds) noexcept
{
    if (buffer == nullptr)
        return 0.0f;
    // Stored before the read, so a delay of 0 lands on the sample just passed in.
    buffer[writeIndex] = x;
    const float d = delayInSamples(delaySeconds, sampleRate, static_cast<float>(maxDelaySamples));
    const float y = vesperine::readCubic(buffer, length, readPosition(writeIndex, d, length));
    if (++writeIndex >= length)
        writeIndex -= length;
    return y;
}

// Step i reads as if it were about to write slot writeIndex + i, but nothing is stored and the
// index stays put; writeBlock or skipWritten advances it afterwards. Returns the shortest clamped
// delay used, which is the maximum delay when n is 0, and 0 without memory.
float DelayLine::readBlock(const float* delaySeconds, float* out, int n) const noexcept
{
    const float maxDelay = static_cast<float>(maxDelaySamples);
    if (buffer == nullptr)
    {
        std::fill(out, out + std::max(n, 0), 0.0f);
        return 0.0f;
    }
    if (length <= vesperine::chunkLength)
    {
        // Too short for the single wrap below; only a rate under 63 Hz gets here.
        float shortest = maxDelay;
        int w = writeIndex;
        for (int i = 0; i < n; ++i)
        {
            const float d = delayInSamples(delaySeconds[i], sampleRate, maxDelay);
            shortest = std::min(shortest, d);
            out[i] = vesperine::readCubic(buffer, length, readPosition(w, d, length));
            if (++w >= length)
                w -= length;
        }
        return shortest;
    }
    // Positions first, in a loop the compiler can vectorise, then the reads four at a time.
    float positions[vesperine::chunkLength];
    float shortest = maxDelay;
    int w = writeIndex;
    for (int start = 0; start < n; start += vesperine::chunkLength)
    {
        const int count = std::min(vesperine::chunkLength, n - start);
        int i = 0;
#if VESPERINE_AVX2()
        // Each form starts at the item where the previous one stopped, so i runs on through AVX2,
        // SSE2 and scalar code without gaps or repeats.
        if (form == vesperine::simd::Form::avx2)
            i = vesperine::avx2::delayReadPositions(delaySeconds + start, sampleRate, maxDelay,
                                                    length, w, positions, count, shortest);
#endif
#if VESPERINE_SSE2()
        if (form != vesperine::simd::Form::scalar)
            i = ssePositions(delaySeconds + start, sampleRate, maxDelay, static_cast<float>(length),
                             w, positions, i, count, shortest);
#endif
        for (; i < count; ++i)
            positions[i] = blockPosition(delaySeconds[start + i], sampleRate, maxDelay, w + i,
                                         length, shortest);
        vesperine::readCubicBlock(buffer, length, positions, out + start, count, form);
#if VESPERINE_SSE2()
        // The next chunk reads on from here: ask for it while this one is being used, since the
        // lines outgrow the caches and each chunk's samples were written up to a second ago.
        prefetchAhead(buffer, length, static_cast<int>(positions[count - 1]) + 1, count);
#endif
        // Brings w back below length before the next chunk, as the single wrap in the position
        // code requires.
        w += count;
        while (w >= length)
            w -= length;
    }
    return shortest;
}

// Handles at most eight lines and one chunk of samples, storing each line's shortest delay in
// shortest. Lines that agree in everything but their contents are read in one joint pass;
// otherwise each goes through readBlock.
void DelayLine::readBlocks(const DelayLine* lines, int count, const DelaySums& delays,
                           float* const* out, float* shortest, int n) noexcept
{
    constexpr int most = 8;
#if VESPERINE_AVX2()
    const DelayLine& first = lines[0];
    // The joint pass uses the first line's length, index, rate and limit for all of them, so a
    // single mismatch or a line without memory rules it out. The length must exceed a chunk for
    // the single wrap.
    bool together = count <= most && n > 0 && n <= vesperine::chunkLength &&
                    first.form == vesperine::simd::Form::avx2 &&
                    first.length > vesperine::chunkLength;
    for (int k = 0; k < count && together; ++k)
        together = lines[k].buffer != nullptr && lines[k].length == first.length &&
                   lines[k].writeIndex == first.writeIndex &&
                   lines[k].sampleRate == first.sampleRate &&
                   lines[k].maxDelaySamples == first.maxDelaySamples;
    if (together)
    {
        const int length = first.length, w = first.writeIndex;
        const float maxDelay = static_cast<float>(first.maxDelaySamples);
        const float* buffers[most];
        float last[most];
        for (int k = 0; k < count; ++k)
        {
            buffers[k] = lines[k].buffer;
            shortest[k] = maxDelay;
        }
        // Returns the number of steps finished for every line; the loop below completes the rest
        // and updates last, from which the prefetch starts.
        const int done = vesperine::avx2::readDelaySums(
            buffers, count, length, w, first.sampleRate, maxDelay, delays.base, delays.factors,
            delays.offsets, delays.modulations, out, n, shortest, last);
        for (int k = 0; k < count; ++k)
        {
            for (int i = done; i < n; ++i)
            {
                last[k] = blockPosition(delays.at(k, i), first.sampleRate, maxDelay, w + i, length,
                                        shortest[k]);
                out[k][i] = vesperine::readCubic(buffers[k], length, last[k]);
            }
            // As in readBlock: ask for the samples the next chunk reads.
            prefetchAhead(buffers[k], length, static_cast<int>(last[k]) + 1, n);
        }
        return;
    }
#endif
    // The delays are worked out into a local array first, because readBlock takes one plain delay
    // time per sample.
    for (int k = 0; k < count && k < most; ++k)
    {
        float delaySeconds[vesperine::chunkLength];
        const int m = std::min(n, vesperine::chunkLength);
        for (int i = 0; i < m; ++i)
            delaySeconds[i] = delays.at(k, i);
        shortest[k] = lines[k].readBlock(delaySeconds, out[k], m);
    }
}

void DelayLine::writeBlock(const float* in, int n) noexcept
{
    if (buffer == nullptr || n < 1)
        return;
    // The index skips ahead as if the dropped inputs had been written. With length 100, index 10
    // and n 250, 150 inputs are dropped and the index becomes 60, which is also where it ends
    // after the remaining 100.
    if (n > length)
    {
        // Only the last length inputs survive a block longer than the buffer.
        writeIndex = (writeIndex + (n - length) % length) % length;
        in += n - length;
        n = length;
    }
    // Splits the copy at the buffer's end: with length 100, index 90 and n 30, ten samples fill
    // slots 90 to 99 and twenty go to slots 0 to 19. Without a wrap the second copy is empty.
    const int first = std::min(n, length - writeIndex);
    std::copy(in, in + first, buffer + writeIndex);
    std::copy(in + first, in + n, buffer);
    skipWritten(n);
}

// Advances past n slots without touching their contents. n may be at most length, since the index
// is wrapped only once.
void DelayLine::skipWritten(int n) noexcept
{
    writeIndex += n;
    if (writeIndex >= length)
        writeIndex -= length;
#if VESPERINE_SSE2()
    // Requests the next n slots, which a following block of the same size would write.
    prefetchAhead(buffer, length, writeIndex, n);
#endif
}

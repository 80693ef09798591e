#include "engine/PitchShifter.h"

#include "engine/Avx2Kernels.h"
#include "engine/ChunkLength.h"
#include "engine/Interpolation.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
/** Fixed sizes of one shifter, in the float forms the heads use. */
struct Geometry
{
    float length;
    float fade;
    float fallStart;
    float inverseFade;
};

/** Where one head reads for the current write position: position r, window weight and
    distance d from the write head. */
struct HeadRead
{
    float r;
    float weight;
    float d;
};

/** One head's read for the current write position and its read position before the advance. */
inline HeadRead headWindow(const Geometry& g, float writePosition, float position,
                           float offset) noexcept
{
    float r = position + offset;
    if (r > g.length)
        r -= g.length;
    float d = writePosition - r;
    if (d < 0.0f)
        d += g.length;
    float weight = 1.0f;
    if (d < g.fade)
        weight = d * g.inverseFade;
    else if (d > g.fallStart)
        weight = (g.length - d) * g.inverseFade;
    return {r, weight, d};
}

/** A head's read position after one step at the given speed. */
inline float advanced(float position, float ratio, float wrap) noexcept
{
    float next = position + ratio;
    if (next >= wrap)
        next -= wrap;
    else if (next < 0.0f)
        next += wrap;
    // Only a speed of a whole buffer per sample or more gets here; such a head starts over.
    if (!(next < wrap))
        next = 0.0f;
    return next;
}

#if VESPERINE_SSE2()
/** headWindow on four lanes, in the same operations; also flags the lanes whose distance from
    the write head is outside [nearest, farthest]. */
inline void headWindow4(const Geometry& g, const float* writePositions, const float* positions,
                        float offset, float nearest, float farthest, float* r, float* weight,
                        bool* outside) noexcept
{
    const __m128 length = _mm_set1_ps(g.length);
    const __m128 zero = _mm_setzero_ps();
    __m128 rv = _mm_add_ps(_mm_loadu_ps(positions), _mm_set1_ps(offset));
    rv = _mm_sub_ps(rv, _mm_and_ps(_mm_cmpgt_ps(rv, length), length));
    __m128 d = _mm_sub_ps(_mm_loadu_ps(writePositions), rv);
    d = _mm_add_ps(d, _mm_and_ps(_mm_cmplt_ps(d, zero), length));
    const __m128 inverse = _mm_set1_ps(g.inverseFade);
    const __m128 rising = _mm_cmplt_ps(d, _mm_set1_ps(g.fade));
    const __m128 falling = _mm_andnot_ps(rising, _mm_cmpgt_ps(d, _mm_set1_ps(g.fallStart)));
    __m128 w = _mm_set1_ps(1.0f);
    w = _mm_or_ps(_mm_and_ps(rising, _mm_mul_ps(d, inverse)), _mm_andnot_ps(rising, w));
    w = _mm_or_ps(_mm_and_ps(falling, _mm_mul_ps(_mm_sub_ps(length, d), inverse)),
                  _mm_andnot_ps(falling, w));
    _mm_storeu_ps(r, rv);
    _mm_storeu_ps(weight, w);
    const __m128 inside =
        _mm_and_ps(_mm_cmpge_ps(d, _mm_set1_ps(nearest)), _mm_cmple_ps(d, _mm_set1_ps(farthest)));
    const int insideMask = _mm_movemask_ps(inside);
    for (int k = 0; k < 4; ++k)
        outside[k] = outside[k] || (insideMask & (1 << k)) == 0;
}
#endif

/** The two heads' reads weighted by their windows, summed from 0, times the gain. */
inline float weightedSum(float v0, float w0, float v1, float w1, float gain) noexcept
{
    float sum = 0.0f;
    sum = sum + v0 * w0;
    sum = sum + v1 * w1;
    return sum * gain;
}

/** The read speed for a shift in semitones (NaN counting as 0); the power is taken only when the
    shift differs from the last one seen, kept in lastSemitones with its speed in lastRatio. */
inline float readSpeed(float semitones, float& lastSemitones, float& lastRatio) noexcept
{
    if (!(semitones == semitones))
        semitones = 0.0f;
    if (!(semitones == lastSemitones))
    {
        lastSemitones = semitones;
        lastRatio = std::pow(2.0f, semitones / 12.0f);
    }
    return lastRatio;
}

/** The cubic read at r as the sample-by-sample order sees it at step i of a chunk whose count
    inputs are already written from slot first on: slots of later steps still hold their old
    samples, kept in old. */
inline float readBeforeLaterWrites(const float* buffer, int length, float r, int first, int i,
                                   int count, const float* old) noexcept
{
    const int j = static_cast<int>(r);
    const float f = r - static_cast<float>(j);
    int index[4] = {j - 1, j, j + 1, j + 2};
    if (index[0] < 0)
        index[0] += length;
    float x[4];
    for (int k = 0; k < 4; ++k)
    {
        if (k > 0 && index[k] >= length)
            index[k] -= length;
        int offset = index[k] - first;
        if (offset < 0)
            offset += length;
        x[k] = offset > i && offset < count ? old[offset] : buffer[index[k]];
    }
    return vesperine::catmullRom(x[0], x[1], x[2], x[3], f);
}
} // namespace

PitchShifter::~PitchShifter()
{
    delete[] buffer;
}

void PitchShifter::prepare(float sampleRate, vesperine::simd::Form newForm)
{
    form = newForm;
    delete[] buffer;
    buffer = nullptr;
    length = static_cast<int>(sampleRate * 0.397f);
    if (length > 0)
        buffer = new (std::nothrow) float[static_cast<size_t>(length)];
    fadeLength = static_cast<int>(static_cast<float>(length) * 0.5f);
    inverseFadeLength = 1.0f / static_cast<float>(fadeLength);
    reset();
}

void PitchShifter::reset() noexcept
{
    if (buffer != nullptr && length > 0)
        std::fill(buffer, buffer + length, 0.0f);
    writeIndex = 0;
    for (int i = 0; i < grainCount; ++i)
    {
        readPositions[i] = 0.0f;
        wrapLengths[i] = static_cast<float>(length);
        grainOffsets[i] = static_cast<float>(i * length) / static_cast<float>(grainCount);
    }
}

float PitchShifter::speedFor(float semitones) noexcept
{
    return readSpeed(semitones, lastSemitones, lastRatio);
}

float PitchShifter::step(float x, float ratio) noexcept
{
    buffer[writeIndex] = x;
    if (++writeIndex >= length)
        writeIndex -= length;
    if (grainCount < 1)
        return 0.0f;

    const Geometry g{static_cast<float>(length), static_cast<float>(fadeLength),
                     static_cast<float>(length - fadeLength), inverseFadeLength};
    const float writePosition = static_cast<float>(writeIndex);
    float sum = 0.0f;
    for (int i = 0; i < grainCount; ++i)
    {
        const auto head = headWindow(g, writePosition, readPositions[i], grainOffsets[i]);
        readPositions[i] = advanced(readPositions[i], ratio, wrapLengths[i]);
        sum = sum + vesperine::readCubic(buffer, length, head.r) * head.weight;
    }
    return sum * gain;
}

float PitchShifter::process(float x, float semitones) noexcept
{
    if (buffer == nullptr || length == 0)
        return 0.0f;
    return step(x, speedFor(semitones));
}

/** One chunk of the heads' reads, worked out from the heads' state alone, before any signal. */
struct PitchShifter::HeadChunk
{
    static constexpr int size = vesperine::chunkLength;
    float r0[size], r1[size], w0[size], w1[size];
    bool nearWriteHead[size];
    int first = 0;
    int next = 0;
    int count = 0;
};

bool PitchShifter::runsInChunks() const noexcept
{
    return buffer != nullptr && grainCount == 2 && length > 2 * vesperine::chunkLength;
}

bool PitchShifter::sharesHeadsWith(const PitchShifter& other) const noexcept
{
    const auto same = [](const float* x, const float* y, int n)
    { return std::memcmp(x, y, static_cast<size_t>(n) * sizeof(float)) == 0; };
    return other.buffer != nullptr && length == other.length && fadeLength == other.fadeLength &&
           grainCount == other.grainCount && writeIndex == other.writeIndex &&
           same(&gain, &other.gain, 1) && same(&inverseFadeLength, &other.inverseFadeLength, 1) &&
           same(&lastSemitones, &other.lastSemitones, 1) && same(&lastRatio, &other.lastRatio, 1) &&
           same(readPositions, other.readPositions, grainCount) &&
           same(wrapLengths, other.wrapLengths, grainCount) &&
           same(grainOffsets, other.grainOffsets, grainCount);
}

// The same arithmetic as step(), reordered per chunk: first every head position and weight (they
// do not depend on the signal), then all writes, then the reads eight or four at a time. A read
// near the write head could see a slot that the sample-by-sample order writes only later; those
// few reads take the old samples kept aside.
void PitchShifter::planHeads(const float* semitones, int count, HeadChunk& plan) noexcept
{
    constexpr int chunk = vesperine::chunkLength;
    const Geometry g{static_cast<float>(length), static_cast<float>(fadeLength),
                     static_cast<float>(length - fadeLength), inverseFadeLength};
    const float farthestSafe = static_cast<float>(length - chunk - 2);
    float p0[chunk], p1[chunk];
    // The positions form a running sum, one sample after another; the windows then follow from
    // them several samples at a time. The running state lives in locals here: as members it
    // would be stored and reloaded every sample, since the input arrays might alias it.
    float position0 = readPositions[0], position1 = readPositions[1];
    const float wrap0 = wrapLengths[0], wrap1 = wrapLengths[1];
    float shift = lastSemitones, ratio = lastRatio;
    const auto advanceHeads = [&](int i)
    {
        p0[i] = position0;
        p1[i] = position1;
        position0 = advanced(position0, ratio, wrap0);
        position1 = advanced(position1, ratio, wrap1);
    };
    // A shift that holds for the whole chunk keeps the speed, and then the loop needs no test.
    int moved = 0;
    for (int i = 0; i < count; ++i)
        moved |= semitones[i] == shift ? 0 : 1;
    if (moved == 0)
        for (int i = 0; i < count; ++i)
            advanceHeads(i);
    else
        for (int i = 0; i < count; ++i)
        {
            readSpeed(semitones[i], shift, ratio);
            advanceHeads(i);
        }
    readPositions[0] = position0;
    readPositions[1] = position1;
    lastSemitones = shift;
    lastRatio = ratio;
    plan.first = writeIndex;
    plan.next = writeIndex + count < length ? writeIndex + count : writeIndex + count - length;
    plan.count = count;

    int lane = 0;
#if VESPERINE_AVX2()
    if (form == vesperine::simd::Form::avx2)
    {
        const float geometry[] = {g.length, g.fade, g.fallStart, g.inverseFade};
        lane = vesperine::avx2::headWindowPair(
            geometry, writeIndex, p0, p1, grainOffsets[0], grainOffsets[1], 4.0f, farthestSafe,
            plan.r0, plan.w0, plan.r1, plan.w1, plan.nearWriteHead, count);
    }
#endif
    // Step i's write position: the write slot after its write.
    float writePositions[chunk];
    for (int i = lane; i < count; ++i)
    {
        const int slot = writeIndex + 1 + i;
        writePositions[i] = static_cast<float>(slot < length ? slot : slot - length);
    }
    std::fill(plan.nearWriteHead + lane, plan.nearWriteHead + count, false);
#if VESPERINE_SSE2()
    for (; form != vesperine::simd::Form::scalar && lane + 4 <= count; lane += 4)
    {
        headWindow4(g, writePositions + lane, p0 + lane, grainOffsets[0], 4.0f, farthestSafe,
                    plan.r0 + lane, plan.w0 + lane, plan.nearWriteHead + lane);
        headWindow4(g, writePositions + lane, p1 + lane, grainOffsets[1], 4.0f, farthestSafe,
                    plan.r1 + lane, plan.w1 + lane, plan.nearWriteHead + lane);
    }
#endif
    for (; lane < count; ++lane)
    {
        const auto a = headWindow(g, writePositions[lane], p0[lane], grainOffsets[0]);
        const auto b = headWindow(g, writePositions[lane], p1[lane], grainOffsets[1]);
        plan.r0[lane] = a.r;
        plan.w0[lane] = a.weight;
        plan.r1[lane] = b.r;
        plan.w1[lane] = b.weight;
        plan.nearWriteHead[lane] =
            !(a.d >= 4.0f && a.d <= farthestSafe && b.d >= 4.0f && b.d <= farthestSafe);
    }
}

void PitchShifter::applyHeads(const HeadChunk& plan, const float* in, float* out) noexcept
{
    constexpr int chunk = vesperine::chunkLength;
    float v0[chunk], v1[chunk], old[chunk];
    const int count = plan.count;
    // The chunk's slots run from first on, wrapping at most once (the buffer outlasts two
    // chunks); their old samples are kept before the inputs replace them.
    const int first = plan.first;
    const int beforeEnd = std::min(count, length - first);
    std::copy(buffer + first, buffer + first + beforeEnd, old);
    std::copy(buffer, buffer + (count - beforeEnd), old + beforeEnd);
    std::copy(in, in + beforeEnd, buffer + first);
    std::copy(in + beforeEnd, in + count, buffer);
    writeIndex = plan.next;

    int i = 0;
#if VESPERINE_AVX2()
    if (form == vesperine::simd::Form::avx2)
        i = vesperine::avx2::shiftedSum(buffer, length, plan.r0, plan.w0, plan.r1, plan.w1, gain,
                                        out, count);
#endif
    if (i < count)
    {
        vesperine::readCubicBlock(buffer, length, plan.r0 + i, v0 + i, count - i, form);
        vesperine::readCubicBlock(buffer, length, plan.r1 + i, v1 + i, count - i, form);
        for (; i < count; ++i)
            out[i] = weightedSum(v0[i], plan.w0[i], v1[i], plan.w1[i], gain);
    }
    // Few chunks have a read near the write head; those reads are done again as the
    // sample-by-sample order sees them.
    if (std::memchr(plan.nearWriteHead, 1, static_cast<size_t>(count)) == nullptr)
        return;
    for (int k = 0; k < count; ++k)
        if (plan.nearWriteHead[k])
            out[k] = weightedSum(
                readBeforeLaterWrites(buffer, length, plan.r0[k], first, k, count, old), plan.w0[k],
                readBeforeLaterWrites(buffer, length, plan.r1[k], first, k, count, old), plan.w1[k],
                gain);
}

void PitchShifter::processBlock(const float* in, const float* semitones, float* out, int n) noexcept
{
    if (buffer == nullptr || length == 0)
    {
        std::fill(out, out + std::max(n, 0), 0.0f);
        return;
    }
    if (!runsInChunks())
    {
        for (int i = 0; i < n; ++i)
            out[i] = step(in[i], speedFor(semitones[i]));
        return;
    }
    HeadChunk plan;
    for (int start = 0; start < n; start += vesperine::chunkLength)
    {
        planHeads(semitones + start, std::min(vesperine::chunkLength, n - start), plan);
        applyHeads(plan, in + start, out + start);
    }
}

void PitchShifter::processPair(PitchShifter& a, PitchShifter& b, const float* inA, const float* inB,
                               const float* semitones, float* outA, float* outB, int n) noexcept
{
    if (!a.runsInChunks() || !a.sharesHeadsWith(b))
    {
        a.processBlock(inA, semitones, outA, n);
        b.processBlock(inB, semitones, outB, n);
        return;
    }
    HeadChunk plan;
    for (int start = 0; start < n; start += vesperine::chunkLength)
    {
        a.planHeads(semitones + start, std::min(vesperine::chunkLength, n - start), plan);
        a.applyHeads(plan, inA + start, outA + start);
        b.applyHeads(plan, inB + start, outB + start);
    }
    // The heads moved once for both: b takes up where a's heads now stand.
    std::copy(a.readPositions, a.readPositions + maxGrains, b.readPositions);
    b.lastSemitones = a.lastSemitones;
    b.lastRatio = a.lastRatio;
}

#include "engine/PitchShifter.h"

#include "engine/Interpolation.h"

#include <algorithm>
#include <cmath>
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

/** One head's read for the current write position, then its advance by ratio. */
inline HeadRead headRead(const Geometry& g, float writePosition, float& position, float offset,
                         float wrap, float ratio) noexcept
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

    float next = position + ratio;
    if (next >= wrap)
        next -= wrap;
    else if (next < 0.0f)
        next += wrap;
    // Only a speed of a whole buffer per sample or more gets here; such a head starts over.
    if (!(next < wrap))
        next = 0.0f;
    position = next;
    return {r, weight, d};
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

void PitchShifter::prepare(float sampleRate)
{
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
    if (!(semitones == semitones))
        semitones = 0.0f;
    if (!(semitones == lastSemitones))
    {
        lastSemitones = semitones;
        lastRatio = std::pow(2.0f, semitones / 12.0f);
    }
    return lastRatio;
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
        const auto head =
            headRead(g, writePosition, readPositions[i], grainOffsets[i], wrapLengths[i], ratio);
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

void PitchShifter::processBlock(const float* in, const float* semitones, float* out, int n) noexcept
{
    if (buffer == nullptr || length == 0)
    {
        std::fill(out, out + std::max(n, 0), 0.0f);
        return;
    }
    if (grainCount != 2)
    {
        for (int i = 0; i < n; ++i)
            out[i] = step(in[i], speedFor(semitones[i]));
        return;
    }

    // The same arithmetic as step(), reordered per chunk: first every head position and weight
    // (they do not depend on the signal), then all writes, then the reads four at a time. A read
    // near the write head could see a slot that the sample-by-sample order writes only later;
    // those few reads take the old samples kept aside.
    constexpr int chunk = 64;
    const Geometry g{static_cast<float>(length), static_cast<float>(fadeLength),
                     static_cast<float>(length - fadeLength), inverseFadeLength};
    const float farthestSafe = static_cast<float>(length - chunk - 2);
    float r0[chunk], r1[chunk], w0[chunk], w1[chunk], v0[chunk], v1[chunk], old[chunk];
    bool nearWriteHead[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min(chunk, n - start);
        int w = writeIndex;
        for (int i = 0; i < count; ++i)
        {
            const float ratio = speedFor(semitones[start + i]);
            if (++w >= length)
                w -= length;
            const float writePosition = static_cast<float>(w);
            const auto a = headRead(g, writePosition, readPositions[0], grainOffsets[0],
                                    wrapLengths[0], ratio);
            const auto b = headRead(g, writePosition, readPositions[1], grainOffsets[1],
                                    wrapLengths[1], ratio);
            r0[i] = a.r;
            w0[i] = a.weight;
            r1[i] = b.r;
            w1[i] = b.weight;
            nearWriteHead[i] =
                !(a.d >= 4.0f && a.d <= farthestSafe && b.d >= 4.0f && b.d <= farthestSafe);
        }

        const int first = writeIndex;
        for (int m = 0, slot = first; m < count; ++m)
        {
            old[m] = buffer[slot];
            buffer[slot] = in[start + m];
            if (++slot >= length)
                slot -= length;
        }
        writeIndex = w;

        vesperine::readCubicBlock(buffer, length, r0, v0, count);
        vesperine::readCubicBlock(buffer, length, r1, v1, count);
        for (int i = 0; i < count; ++i)
        {
            if (nearWriteHead[i])
            {
                v0[i] = readBeforeLaterWrites(buffer, length, r0[i], first, i, count, old);
                v1[i] = readBeforeLaterWrites(buffer, length, r1[i], first, i, count, old);
            }
        }
        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            sum = sum + v0[i] * w0[i];
            sum = sum + v1[i] * w1[i];
            out[start + i] = sum * gain;
        }
    }
}

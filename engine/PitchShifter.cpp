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

/** One head's windowed cubic read for the current write position, then its advance by ratio. */
inline float headOutput(const float* buffer, int length, const Geometry& g, float writePosition,
                        float& position, float offset, float wrap, float ratio) noexcept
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
    const float value = vesperine::readCubic(buffer, length, r) * weight;

    float next = position + ratio;
    if (next >= wrap)
        next -= wrap;
    else if (next < 0.0f)
        next += wrap;
    // Only a speed of a whole buffer per sample or more gets here; such a head starts over.
    if (!(next < wrap))
        next = 0.0f;
    position = next;
    return value;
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
        sum = sum + headOutput(buffer, length, g, writePosition, readPositions[i], grainOffsets[i],
                               wrapLengths[i], ratio);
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

    // The same arithmetic as step(), with the state in locals so that the compiler keeps it in
    // registers across the block.
    const Geometry g{static_cast<float>(length), static_cast<float>(fadeLength),
                     static_cast<float>(length - fadeLength), inverseFadeLength};
    float position0 = readPositions[0], position1 = readPositions[1];
    int w = writeIndex;
    for (int i = 0; i < n; ++i)
    {
        const float ratio = speedFor(semitones[i]);
        buffer[w] = in[i];
        if (++w >= length)
            w -= length;
        const float writePosition = static_cast<float>(w);
        float sum = 0.0f;
        sum = sum + headOutput(buffer, length, g, writePosition, position0, grainOffsets[0],
                               wrapLengths[0], ratio);
        sum = sum + headOutput(buffer, length, g, writePosition, position1, grainOffsets[1],
                               wrapLengths[1], ratio);
        out[i] = sum * gain;
    }
    writeIndex = w;
    readPositions[0] = position0;
    readPositions[1] = position1;
}

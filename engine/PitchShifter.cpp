#include "engine/PitchShifter.h"

#include "engine/Interpolation.h"

#include <algorithm>
#include <cmath>
#include <new>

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

    const float lengthF = static_cast<float>(length);
    const float writePosition = static_cast<float>(writeIndex);
    const float fallStart = static_cast<float>(length - fadeLength);
    float sum = 0.0f;
    for (int i = 0; i < grainCount; ++i)
    {
        float r = readPositions[i] + grainOffsets[i];
        if (r > lengthF)
            r -= lengthF;

        float d = writePosition - r;
        if (d < 0.0f)
            d += lengthF;
        float w = 1.0f;
        if (d < static_cast<float>(fadeLength))
            w = d * inverseFadeLength;
        else if (d > fallStart)
            w = (lengthF - d) * inverseFadeLength;

        sum = sum + vesperine::readCubic(buffer, length, r) * w;

        float position = readPositions[i] + ratio;
        if (position >= wrapLengths[i])
            position -= wrapLengths[i];
        else if (position < 0.0f)
            position += wrapLengths[i];
        // Only a speed of a whole buffer per sample or more gets here; such a head starts over.
        if (!(position < wrapLengths[i]))
            position = 0.0f;
        readPositions[i] = position;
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
    for (int i = 0; i < n; ++i)
        out[i] = step(in[i], speedFor(semitones[i]));
}

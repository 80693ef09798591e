#include "engine/DelayLine.h"

#include "engine/Interpolation.h"

#include <algorithm>
#include <new>

namespace
{
/** Delay in samples, held within [0, maxDelaySamples]; NaN reads as 0. */
inline float delayInSamples(float delaySeconds, float sampleRate, float maxDelaySamples) noexcept
{
    const float d = delaySeconds * sampleRate;
    if (!(d > 0.0f))
        return 0.0f;
    return std::min(maxDelaySamples, d);
}

inline float readPosition(int writeIndex, float delaySamples, int length) noexcept
{
    float p = static_cast<float>(writeIndex) - delaySamples;
    if (p < 0.0f)
        p += static_cast<float>(length);
    return p;
}
} // namespace

DelayLine::~DelayLine()
{
    delete[] buffer;
    length = 0;
}

void DelayLine::prepare(float newSampleRate)
{
    delete[] buffer;
    buffer = nullptr;
    sampleRate = newSampleRate;
    maxDelaySamples = static_cast<int>(sampleRate * maxSeconds);
    length = maxDelaySamples + 2;
    buffer = new (std::nothrow) float[static_cast<size_t>(length)];
    writeIndex = 0;
    if (buffer != nullptr)
        std::fill(buffer, buffer + length, 0.0f);
}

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
    buffer[writeIndex] = x;
    const float d = delayInSamples(delaySeconds, sampleRate, static_cast<float>(maxDelaySamples));
    const float y = vesperine::readCubic(buffer, length, readPosition(writeIndex, d, length));
    if (++writeIndex >= length)
        writeIndex -= length;
    return y;
}

float DelayLine::readBlock(const float* delaySeconds, float* out, int n) const noexcept
{
    const float maxDelay = static_cast<float>(maxDelaySamples);
    if (buffer == nullptr)
    {
        std::fill(out, out + std::max(n, 0), 0.0f);
        return maxDelay + static_cast<float>(n) + 2.0f;
    }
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

void DelayLine::writeBlock(const float* in, int n) noexcept
{
    if (buffer == nullptr || n < 1)
        return;
    const int first = std::min(n, length - writeIndex);
    std::copy(in, in + first, buffer + writeIndex);
    std::copy(in + first, in + n, buffer);
    writeIndex += n;
    if (writeIndex >= length)
        writeIndex -= length;
}

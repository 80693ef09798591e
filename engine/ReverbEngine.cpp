/*
 * Turns the caller's per-sample parameters into what the tanks need and runs one or two tanks over
 * the block. Each pass of the loop in process fills feedbackGain and modulation for as many
 * samples as those buffers hold, runs the tanks on them, then checks the tanks' output. prepare
 * has to come first: until it has obtained both buffers, capacity stays 0 and process writes
 * silence.
 */
#include "engine/ReverbEngine.h"

#include "engine/FiniteSamples.h"

#include <algorithm>
#include <new>

ReverbEngine::~ReverbEngine()
{
    releaseBuffers();
}

void ReverbEngine::releaseBuffers() noexcept
{
    // Deleting a null pointer does nothing, so this also serves an engine that was never prepared
    // or got just one of its two buffers.
    delete[] feedbackGain;
    delete[] modulation;
    feedbackGain = nullptr;
    modulation = nullptr;
    capacity = 0;
}

void ReverbEngine::prepare(float sampleRate, int maxBlockSize, vesperine::simd::Form form)
{
    releaseBuffers();
    if (maxBlockSize > 0)
    {
        feedbackGain = new (std::nothrow) float[static_cast<size_t>(maxBlockSize)];
        modulation = new (std::nothrow) float[static_cast<size_t>(maxBlockSize)];
        // One buffer without the other leaves capacity at 0; the one obtained stays owned until
        // the next release.
        if (feedbackGain != nullptr && modulation != nullptr)
            capacity = maxBlockSize;
    }
    tankLeft.prepare(sampleRate, form);
    tankRight.prepare(sampleRate, form);
    lfo.phasePerHertz = 1.0f / sampleRate;
    lfo.form = form;
}

void ReverbEngine::reset() noexcept
{
    tankLeft.reset();
    tankRight.reset();
}

void ReverbEngine::process(const float* inputLeft, const float* inputRight, const float* size,
                           const float* decayRoot, const float* pitch, const float* frequency,
                           const float* depth, const float* brightness, float* outputLeft,
                           float* outputRight, int numSamples) noexcept
{
    const bool stereo = inputRight != nullptr && outputRight != nullptr;
    // This test also protects the loop below, whose step is capacity: a step of 0 would never end.
    if (capacity == 0)
    {
        // Without its work buffers the engine has nothing to run the tanks with.
        std::fill(outputLeft, outputLeft + std::max(numSamples, 0), 0.0f);
        if (stereo)
            std::fill(outputRight, outputRight + std::max(numSamples, 0), 0.0f);
        return;
    }

    // Every kernel carries its state from sample to sample, so a block longer than the work
    // buffers is the same as consecutive blocks that fit them.
    for (int start = 0; start < numSamples; start += capacity)
    {
        // With a capacity of 512, a block of 1200 samples runs as 512, 512 and 176.
        const int n = std::min(capacity, numSamples - start);
        // An 8 x 8 matrix of plus and minus ones with orthogonal rows lengthens a vector by
        // sqrt(8), about 2.828. Times 0.3535 that is just under 1, so even a decayRoot of 1 does
        // not make the feedback grow.
        for (int i = 0; i < n; ++i)
            feedbackGain[i] = decayRoot[start + i] * 0.3535f;
        lfo.process(frequency + start, modulation, n);
        // Scales the LFO's values in place into seconds of delay: a depth of 0.5 turns an LFO
        // value of 1 into 0.001 s.
        for (int i = 0; i < n; ++i)
            modulation[i] = depth[start + i] * 0.002f * modulation[i];

        // A tank that overflowed (finite input near the float limit can do that) is cleared.
        if (stereo)
        {
            ReverbTank::processPair(tankLeft, tankRight, inputLeft + start, inputRight + start,
                                    size + start, feedbackGain, pitch + start, modulation,
                                    brightness + start, -0.0001f, 0.0001f, outputLeft + start,
                                    outputRight + start, n);
            vesperine::resetIfNonFinite(tankLeft, outputLeft + start, n);
            vesperine::resetIfNonFinite(tankRight, outputRight + start, n);
        }
        else
        {
            tankLeft.process(inputLeft + start, size + start, feedbackGain, pitch + start,
                             modulation, brightness + start, -0.0001f, outputLeft + start, n);
            vesperine::resetIfNonFinite(tankLeft, outputLeft + start, n);
        }
    }
}

#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace testsupport
{
/** Drives a processor the way a host wrapper does: layout, preparation, parameters by plain value
    and blocks of audio. */
class ProcessorDriver
{
public:
    explicit ProcessorDriver(int numInputs = 2, int numOutputs = 2, double sampleRate = 48000.0,
                             int blockSize = 512);

    void setParameter(const juce::String& id, float plainValue);
    void prepare(double sampleRate, int blockSize);

    /** Processes the signal in blocks of the given sizes, used in turn; the output has
        numOutputs channels of the input's length. */
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input,
                                            const std::vector<int>& blockSizes);
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input)
    {
        return process(input, {blockSize});
    }

    QuillwaveTemplateAudioProcessor processor;
    int numInputs;
    int numOutputs;
    double sampleRate;
    int blockSize;
};

/** A signal of numChannels channels, silent but for an impulse of 1 at sample `at`. */
std::vector<std::vector<float>> impulse(int numChannels, int length, int at = 0);

/** Zero-mean white noise within ±amplitude, reproducible for a seed. */
std::vector<std::vector<float>> whiteNoise(int numChannels, int length, float amplitude, int seed);

/** Index of the first sample whose magnitude exceeds the threshold, or -1. */
int firstAbove(const std::vector<float>& signal, float threshold, int from = 0);

/** Largest magnitude over [from, to). */
float peak(const std::vector<float>& signal, int from = 0, int to = -1);

/** True when no sample of any channel is an infinity or a NaN. */
bool allFinite(const std::vector<std::vector<float>>& signal);
} // namespace testsupport

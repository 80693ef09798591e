/*
 * Feeds whole signals through the processor block by block and offers ready-made signals and
 * measurements for the tests. Construction sets the bus layout and prepares, so process can follow
 * at once; a later prepare changes rate and block size on the same processor instance. The free
 * functions hold no state: they build channel-by-sample vectors for process or reduce its output
 * to one result.
 */
#include "ProcessorDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace testsupport
{
// The layout comes before preparation so that prepareToPlay meets the final channel counts. A
// refused layout is a non-fatal EXPECT failure, since GoogleTest's ASSERT macros cannot be used in
// a constructor.
ProcessorDriver::ProcessorDriver(int inputs, int outputs, double rate, int block)
    : numInputs(inputs), numOutputs(outputs), sampleRate(rate), blockSize(block)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(numInputs));
    layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(numOutputs));
    EXPECT_TRUE(processor.setBusesLayout(layout));
    prepare(sampleRate, blockSize);
}

void ProcessorDriver::setParameter(const juce::String& id, float plainValue)
{
    // An unknown id fails the test but returns from this function only. The setter takes a value
    // from 0 to 1, so the plain value is first converted through the parameter's own range.
    auto* parameter = processor.getValueTreeState().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void ProcessorDriver::prepare(double rate, int block)
{
    // Kept so that the process overload without block sizes follows the latest preparation.
    sampleRate = rate;
    blockSize = block;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
}

std::vector<std::vector<float>>
ProcessorDriver::process(const std::vector<std::vector<float>>& input,
                         const std::vector<int>& blockSizes)
{
    // Needs at least one input channel and one block size, and positive sizes, or the loop would
    // not advance. Sizes {300, 500} over 1000 samples give blocks of 300, 500 and 200.
    const int length = static_cast<int>(input.front().size());
    const int channels = std::max(numInputs, numOutputs);
    std::vector<std::vector<float>> output(static_cast<size_t>(numOutputs),
                                           std::vector<float>(static_cast<size_t>(length)));
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;

    size_t next = 0;
    for (int start = 0; start < length;)
    {
        const int n = std::min(blockSizes[next++ % blockSizes.size()], length - start);
        buffer.setSize(channels, n, false, false, true);
        for (int channel = 0; channel < channels; ++channel)
        {
            if (channel < numInputs)
                buffer.copyFrom(channel, 0, input[static_cast<size_t>(channel)].data() + start, n);
            else
                // Whatever an output-only channel holds must be cleared by the processor.
                juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), std::nanf(""),
                                                  n);
        }
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < numOutputs; ++channel)
            std::copy(buffer.getReadPointer(channel), buffer.getReadPointer(channel) + n,
                      output[static_cast<size_t>(channel)].begin() + start);
        start += n;
    }
    return output;
}

std::vector<std::vector<float>> impulse(int numChannels, int length, int at)
{
    std::vector<std::vector<float>> signal(static_cast<size_t>(numChannels),
                                           std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : signal)
        channel[static_cast<size_t>(at)] = 1.0f;
    return signal;
}

std::vector<std::vector<float>> whiteNoise(int numChannels, int length, float amplitude, int seed)
{
    // One generator runs through the channels in turn, so they differ from each other.
    juce::Random random(seed);
    std::vector<std::vector<float>> signal(static_cast<size_t>(numChannels),
                                           std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return signal;
}

int firstAbove(const std::vector<float>& signal, float threshold, int from)
{
    for (size_t i = static_cast<size_t>(from); i < signal.size(); ++i)
        if (std::abs(signal[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

float peak(const std::vector<float>& signal, int from, int to)
{
    const auto end = to < 0 ? signal.size() : static_cast<size_t>(to);
    float largest = 0.0f;
    // std::max keeps its first argument when the second is NaN, so a NaN is passed over here;
    // allFinite is what finds it.
    for (size_t i = static_cast<size_t>(from); i < end; ++i)
        largest = std::max(largest, std::abs(signal[i]));
    return largest;
}

bool allFinite(const std::vector<std::vector<float>>& signal)
{
    for (const auto& channel : signal)
        for (const float sample : channel)
            if (!std::isfinite(sample))
                return false;
    return true;
}
} // namespace testsupport

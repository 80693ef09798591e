/*
 * Changes parameters while the plug-in processes noise: first on one thread, between short
 * sub-blocks, then from the message thread against an audio thread. SetUp supplies the prepared
 * instance and the parameters both tests use. In the second test the atomic burst counter holds
 * back the audio thread, and check is read only once that thread has finished.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using hosttest::EachFormat;

constexpr int blockSize = 512;

class Automation : public EachFormat
{
protected:
    void SetUp() override
    {
        instance = plugin.createPreparedInstance(48000.0, blockSize);
        ASSERT_NE(instance, nullptr);
        parameters = hosttest::getPluginParameters(*instance);
        ASSERT_EQ(parameters.size(), hosttest::numPluginParameters);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Owned by the instance, so usable only while it lives.
    std::vector<juce::AudioProcessorParameter*> parameters;
};

TEST_P(Automation, UpToTenParametersChangeBeforeEvery32SampleSubBlock)
{
    constexpr int subBlock = 32;
    juce::Random random{7};
    juce::AudioBuffer<float> buffer{2, blockSize};
    hosttest::SampleCheck check;
    for (int block = 0; block < 200; ++block)
    {
        hosttest::fillWithNoise(buffer, random);
        for (int start = 0; start < blockSize; start += subBlock)
        {
            hosttest::automateRandomParameters(parameters, random, 10);
            // A view into buffer and not a copy, so the 16 parts of 32 samples leave a full block
            // of output there for check.
            juce::AudioBuffer<float> part{buffer.getArrayOfWritePointers(), 2, start, subBlock};
            juce::MidiBuffer midi;
            instance->processBlock(part, midi);
        }
        check.add(buffer, blockSize);
    }
    check.expectHealthy();
}

TEST_P(Automation, MessageThreadChangesWhileTheAudioThreadProcesses500Blocks)
{
    constexpr int numBlocks = 500;
    // The audio thread never runs more than two blocks ahead of the host's bursts, so every
    // block meets changes in flight whatever the speed of either thread.
    std::atomic<int> bursts{0};
    hosttest::SampleCheck check;
    // Declared after bursts and check, which its function uses by reference, so it is destroyed
    // before them.
    hosttest::AudioThread audio{[&]
                                {
                                    juce::Random noise{11};
                                    juce::AudioBuffer<float> buffer{2, blockSize};
                                    for (int block = 0; block < numBlocks; ++block)
                                    {
                                        // Blocks 0 and 1 wait for nothing, 2 and 3 for one burst,
                                        // and block 499 for 249.
                                        while (bursts.load() < block / 2)
                                            std::this_thread::yield();
                                        hosttest::fillWithNoise(buffer, noise);
                                        hosttest::processPart(*instance, buffer, blockSize);
                                        check.add(buffer, blockSize);
                                    }
                                }};

    // The host's own controls: gestures and values for every parameter, as fast as it can.
    juce::Random random{13};
    std::vector<float> lastValues(parameters.size());
    while (!audio.isFinished())
    {
        for (size_t index = 0; index < parameters.size(); ++index)
        {
            auto& parameter = *parameters[index];
            lastValues[index] = hosttest::randomValueFor((int)index, random);
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost(lastValues[index]);
            parameter.endChangeGesture();
        }
        ++bursts;
        testloop::runFor(1);
    }
    // check is a plain object the audio thread writes, so it may be read only after this wait.
    audio.waitWhileRunningMessageLoop();
    testloop::runFor(50);

    // Block 499 could not start before burst (500 - 1) / 2 = 249, so a lower count means the
    // pacing failed.
    EXPECT_GE(bursts.load(), (numBlocks - 1) / 2);
    check.expectHealthy();
    for (size_t index = 0; index < parameters.size(); ++index)
        EXPECT_NEAR(parameters[index]->getValue(), lastValues[index], 1e-6f)
            << parameters[index]->getName(100);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Automation, hosttest::bothFormats(), hosttest::formatName);
} // namespace

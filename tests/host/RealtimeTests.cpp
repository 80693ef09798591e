#include "HostedPlugin.h"
#include "RealtimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
using hosttest::EachFormat;
using hosttest::RealtimeCounts;

constexpr int blockSize = 256;
constexpr int numBlocks = 300;

/** Runs numBlocks blocks of noise on a thread of its own, from the first block after preparing,
    with automation before every block, and returns what that thread asked of the heap and of
    mutexes. The buffers are made before the probe starts: only the host's and the plug-in's calls
    are counted. */
RealtimeCounts probeAudioThread(juce::AudioPluginInstance& instance, bool bypassed,
                                bool automate = true)
{
    const auto parameters = hosttest::getPluginParameters(instance);
    if (parameters.size() != hosttest::numPluginParameters)
        return {};
    if (auto* bypass = instance.getBypassParameter())
        bypass->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);

    RealtimeCounts counts;
    hosttest::AudioThread audio{[&]
                                {
                                    juce::Random random{5};
                                    juce::AudioBuffer<float> buffer{2, blockSize};
                                    juce::MidiBuffer midi;
                                    hosttest::RealtimeProbe probe;
                                    for (int block = 0; block < numBlocks; ++block)
                                    {
                                        if (automate)
                                            hosttest::automateRandomParameters(parameters, random,
                                                                               10);
                                        hosttest::fillWithNoise(buffer, random);
                                        instance.processBlock(buffer, midi);
                                    }
                                    counts = probe.getCounts();
                                }};
    audio.waitWhileRunningMessageLoop();
    return counts;
}

/** Heap calls per block that the framework's wrapper itself makes, whatever the plug-in does.
    JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping, which holds a std::vector,
    once per block (ClientBufferMapperData::setUpInputChannels in juce_VST3Common.h): one
    allocation and one free per block with our one input bus. The LV2 wrapper makes none. */
int wrapperHeapCallsPerBlock(hosttest::Format format)
{
    return format == hosttest::Format::vst3 ? 1 : 0;
}

TEST(RealtimeProbe, SeesTheCallsOfThisThreadOnlyAndIsSeenByPlugins)
{
    ASSERT_TRUE(hosttest::replacementsAreVisibleToPlugins());

    // Library code allocates on behalf of its callers: a stream's buffer, a copied string.
    const auto allocateInLibraries = []
    {
        std::fclose(std::fopen("/dev/null", "r"));
        std::free(strdup("allocated by the C library"));
    };

    RealtimeCounts own;
    RealtimeCounts fromElsewhere;
    std::atomic<int> stage{0};
    std::thread other{[&stage, &allocateInLibraries]
                      {
                          while (stage.load() != 1)
                              std::this_thread::yield();
                          allocateInLibraries();
                          stage = 2;
                      }};
    {
        hosttest::RealtimeProbe probe;
        allocateInLibraries();
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        own = probe.getCounts();

        probe.reset();
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        fromElsewhere = probe.getCounts();
    }
    other.join();
    EXPECT_GE(own.allocations, 2);
    EXPECT_GE(own.deallocations, 1);
    EXPECT_EQ(own.mutexLocks, 1);
    EXPECT_EQ(fromElsewhere.allocations, 0);
    EXPECT_EQ(fromElsewhere.deallocations, 0);
}

class Realtime : public EachFormat
{
};

TEST_P(Realtime, NoHeapCallOnTheAudioThreadOncePrepared)
{
    auto instance = plugin.createPreparedInstance(48000.0, blockSize);
    ASSERT_NE(instance, nullptr);

    const auto counts = probeAudioThread(*instance, false);
    const auto wrappers = numBlocks * wrapperHeapCallsPerBlock(GetParam());
    EXPECT_EQ(counts.allocations, wrappers) << "over " << numBlocks << " blocks";
    EXPECT_EQ(counts.deallocations, wrappers) << "over " << numBlocks << " blocks";
}

TEST_P(Realtime, ProcessBlockTakesNoLockBeyondTheWrappers)
{
    // The wrappers hold the callback lock around every block, whether the plug-in processes it
    // or the framework's bypass does. Bypassed, the same blocks take the wrapper's locks only;
    // processed, they must take no more. Automation stays out of this count: the wrappers post
    // parameter changes to the message thread under the message queue's lock whenever the last
    // post has been delivered, which depends on timing.
    auto instance = plugin.createPreparedInstance(48000.0, blockSize);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getBypassParameter(), nullptr);

    const auto bypassed = probeAudioThread(*instance, true, false);
    const auto processed = probeAudioThread(*instance, false, false);
    EXPECT_GE(bypassed.mutexLocks, numBlocks) << "the probe does not see the wrapper's lock";
    EXPECT_EQ(processed.mutexLocks, bypassed.mutexLocks)
        << "over " << numBlocks << " blocks; bypassed, the wrapper took " << bypassed.mutexLocks;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Realtime, hosttest::bothFormats(), hosttest::formatName);
} // namespace

/*
 * Checks that instances of each bundle can be created, run, and destroyed repeatedly and next to
 * each other. Both tests push noise through runSomeAudio, which prepares the instance, checks the
 * output samples and releases it again, so an instance can be passed to it repeatedly. The second
 * test also gives each instance its own Decay value and then deletes the instances in several
 * orders while the rest keep processing.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using hosttest::EachFormat;

/** Prepares the instance and runs a few blocks of noise through it. */
void runSomeAudio(juce::AudioPluginInstance& instance, double sampleRate)
{
    ASSERT_TRUE(hosttest::prepare(instance, hosttest::stereoToStereo, sampleRate, 256));
    // The fixed seed gives every call the same noise, while one generator across the loop makes
    // the eight blocks differ from each other.
    juce::Random random{42};
    juce::AudioBuffer<float> buffer{2, 256};
    hosttest::SampleCheck check;
    for (int block = 0; block < 8; ++block)
    {
        hosttest::fillWithNoise(buffer, random);
        hosttest::processPart(instance, buffer, 256);
        check.add(buffer, 256);
    }
    check.expectHealthy();
    instance.releaseResources();
}

class Lifecycle : public EachFormat
{
};

TEST_P(Lifecycle, OpensColdThenWarmAgainAndAgain)
{
    // The first instance of the process loads the module cold; the next ones find it loaded,
    // also through a second format manager, as a host scanning and then opening a session does.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        auto instance = plugin.createInstance();
        ASSERT_NE(instance, nullptr);
        runSomeAudio(*instance, 48000.0);
    }
    // The fixture's own host is still alive here, so two format managers exist in the process at
    // once.
    hosttest::HostedPlugin secondHost{GetParam()};
    auto instance = secondHost.createInstance(44100.0, 256);
    ASSERT_NE(instance, nullptr);
    runSomeAudio(*instance, 44100.0);
    EXPECT_EQ(hosttest::getPluginParameters(*instance).size(), hosttest::numPluginParameters);
}

TEST_P(Lifecycle, SeveralInstancesLiveSideBySideAndDieInAnyOrder)
{
    constexpr int count = 4;
    const std::array<std::array<int, count>, 4> deletionOrders{
        {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}}};
    const double rates[count] = {44100.0, 48000.0, 96000.0, 48000.0};

    for (const auto& order : deletionOrders)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back(plugin.createInstance(rates[i], 256));
            ASSERT_NE(instances.back(), nullptr);
        }
        for (int i = 0; i < count; ++i)
            runSomeAudio(*instances[(size_t)i], rates[i]);

        // Each instance keeps its own values.
        for (int i = 0; i < count; ++i)
        {
            const auto parameters = hosttest::getPluginParameters(*instances[(size_t)i]);
            ASSERT_EQ(parameters.size(), hosttest::numPluginParameters);
            // The four instances get 0.1, 0.3, 0.5 and 0.7. Distinct values reveal state shared
            // between instances, since one write would then overwrite another.
            parameters[hosttest::decayIndex]->setValueNotifyingHost(0.1f + 0.2f * (float)i);
        }
        // Gives the message loop time to deliver parameter changes that are reported
        // asynchronously, before the values are read back.
        testloop::runFor(50);
        for (int i = 0; i < count; ++i)
        {
            const auto parameters = hosttest::getPluginParameters(*instances[(size_t)i]);
            EXPECT_NEAR(parameters[hosttest::decayIndex]->getValue(), 0.1f + 0.2f * (float)i,
                        1e-5f);
        }

        for (const int index : order)
        {
            // reset() leaves a null in the slot instead of erasing it, so the indices in order
            // stay valid. With {1, 3, 0, 2}, instances 0, 2 and 3 process after the first
            // deletion, then 0 and 2, then 2 alone.
            instances[(size_t)index].reset();
            testloop::runFor(10);
            // The survivors still process.
            for (auto& survivor : instances)
                if (survivor != nullptr)
                    runSomeAudio(*survivor, 48000.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Lifecycle, hosttest::bothFormats(), hosttest::formatName);
} // namespace

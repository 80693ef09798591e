/*
 * Plays noise, a single impulse and non-finite samples through the hosted plug-in and judges what
 * comes back. Each test prepares an instance, fills a buffer, has processPart replace its contents
 * with the output, and hands the same buffer to a SampleCheck, which gathers its findings over
 * many blocks. The buffer therefore has to be refilled or cleared before every block, or the last
 * output would become the next input.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace
{
using hosttest::Format;
using hosttest::Layout;

using NoiseCase = std::tuple<Format, int, Layout>;

class WhiteNoise : public testing::TestWithParam<NoiseCase>
{
};

TEST_P(WhiteNoise, StaysFiniteNormalAndBoundedAtEveryRate)
{
    const auto [format, blockSize, layout] = GetParam();
    hosttest::HostedPlugin plugin{format};
    auto instance = plugin.createInstance(44100.0, blockSize);
    ASSERT_NE(instance, nullptr);
    const auto parameters = hosttest::getPluginParameters(*instance);
    ASSERT_EQ(parameters.size(), hosttest::numPluginParameters);

    // Seeded with the block size, so a failing case meets the same noise when run again.
    juce::Random random{blockSize};
    // Input and output share the buffer, so it takes the larger channel count: mono to stereo
    // needs 2 channels.
    juce::AudioBuffer<float> buffer{std::max(layout.inputs, layout.outputs), blockSize};

    // Hosts deactivate (VST3) or re-create (LV2) the instance when the rate changes.
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        if (!hosttest::prepare(*instance, layout, sampleRate, blockSize))
            GTEST_SKIP() << "the " << format << " host offers no " << layout << " layout";

        for (const float decayPercent : {0.0f, 80.0f, 95.0f})
        {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, Decay " << decayPercent);
            parameters[hosttest::decayIndex]->setValueNotifyingHost(decayPercent / 100.0f);

            // A new check for each Decay, though the instance is not prepared again: the tail of
            // one setting runs on into the next.
            hosttest::SampleCheck check;
            // Just over half a second, whatever the division drops: 44100 Hz with 512 samples
            // gives 22050 / 512 = 43, plus 1, so 44 blocks.
            const auto numBlocks = (int)(sampleRate * 0.5) / blockSize + 1;
            for (int block = 0; block < numBlocks; ++block)
            {
                hosttest::fillWithNoise(buffer, random);
                hosttest::processPart(*instance, buffer, blockSize);
                check.add(buffer, blockSize);
            }
            check.expectHealthy();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndBlocks, WhiteNoise,
    testing::Combine(hosttest::bothFormats(), testing::Values(1, 64, 250, 512, 1024),
                     testing::Values(hosttest::monoToMono, hosttest::monoToStereo,
                                     hosttest::stereoToStereo)),
    [](const testing::TestParamInfo<NoiseCase>& test)
    {
        return testing::PrintToString(std::get<0>(test.param)) + "_Block" +
               std::to_string(std::get<1>(test.param)) + "_" + std::get<2>(test.param).name;
    });

class ImpulseTail : public hosttest::EachFormat
{
};

TEST_P(ImpulseTail, DecaysAndStaysFiniteOverFiveMinutesOfSilence)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 4096;
    constexpr int blocksPerWindow = 117; // about ten seconds
    // 31 windows of 117 * 4096 = 479232 samples, 9.98 s each, come to 309.5 s.
    constexpr int numWindows = 31;       // a little over 300 s

    auto instance = plugin.createPreparedInstance(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    const auto parameters = hosttest::getPluginParameters(*instance);
    ASSERT_EQ(parameters.size(), hosttest::numPluginParameters);
    parameters[hosttest::decayIndex]->setValueNotifyingHost(0.9f);

    // A second of silence lets the new Decay reach the plug-in and its smoothing settle.
    juce::AudioBuffer<float> buffer{2, blockSize};
    for (int block = 0; block < 12; ++block)
    {
        buffer.clear();
        hosttest::processPart(*instance, buffer, blockSize);
    }

    std::vector<hosttest::SampleCheck> windows((size_t)numWindows);
    for (int window = 0; window < numWindows; ++window)
    {
        for (int block = 0; block < blocksPerWindow; ++block)
        {
            buffer.clear();
            // The whole input is one full-scale sample per channel, at the very start of the first
            // window.
            if (window == 0 && block == 0)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample(channel, 0, 1.0f);
            hosttest::processPart(*instance, buffer, blockSize);
            windows[(size_t)window].add(buffer, blockSize);
        }
    }

    const float firstPeak = windows.front().peak;
    // Without this a silent plug-in would pass, as every later comparison would be 0 against 0.
    EXPECT_GT(firstPeak, 0.0f) << "the impulse left no trace in the output";
    EXPECT_LE(firstPeak, hosttest::loudestOutput);
    for (int window = 0; window < numWindows; ++window)
    {
        SCOPED_TRACE(testing::Message() << "from " << window * 10 << " s");
        const auto& check = windows[(size_t)window];
        EXPECT_EQ(check.nonFinite, 0);
        EXPECT_EQ(check.subnormal, 0);
        // Measured against the first window and not the one before, so small rises between later
        // windows are allowed.
        EXPECT_LE(check.peak, firstPeak);
    }
    // At Decay 90 % the network's loop gain is below 0.97: five minutes are far more than
    // enough for the tail to fall by 60 dB.
    EXPECT_LE(windows.back().peak, 1e-3f * firstPeak);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ImpulseTail, hosttest::bothFormats(), hosttest::formatName);

class HostileAudio : public hosttest::EachFormat
{
protected:
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        instance = plugin.createPreparedInstance(48000.0, blockSize);
        ASSERT_NE(instance, nullptr);
    }

    /** Plays blocks of noise, each handed to alter before the plug-in processes it, and checks
        what comes out. */
    hosttest::SampleCheck
    play(int numBlocks, const std::function<void(int, juce::AudioBuffer<float>&)>& alter = {})
    {
        hosttest::SampleCheck check;
        for (int block = 0; block < numBlocks; ++block)
        {
            // random is a member and is not reseeded, so a second call in the same test goes on
            // with new noise.
            hosttest::fillWithNoise(buffer, random);
            // alter comes after the fill so that its samples overwrite the noise; the default
            // empty function is skipped, as calling it would throw.
            if (alter)
                alter(block, buffer);
            hosttest::processPart(*instance, buffer, blockSize);
            check.add(buffer, blockSize);
        }
        return check;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::Random random{41};
    juce::AudioBuffer<float> buffer{2, blockSize};
};

// A host that hands the plug-in infinities and NaNs (a broken plug-in ahead of it, a corrupted
// file) gets finite output back, every block after as well.
TEST_P(HostileAudio, NonFiniteInputSamplesLeaveTheOutputHealthy)
{
    const auto check =
        play(100,
             [](int block, juce::AudioBuffer<float>& audio)
             {
                 if (block == 3)
                     audio.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
                 // Sample 511 of the second channel, the last of its block; the negative infinity
                 // two blocks on hits the first sample of a block.
                 if (block == 7)
                     audio.setSample(1, blockSize - 1, std::numeric_limits<float>::infinity());
                 if (block == 9)
                     audio.setSample(0, 0, -std::numeric_limits<float>::infinity());
             });
    check.expectHealthy();
    // Finite output alone would also be met by silence, so the peak over the 100 blocks must show
    // sound.
    EXPECT_GT(check.peak, 0.1f);
}

// Prepared at a rate outside 8 kHz to 768 kHz the plug-in plays silence, and at a supported rate
// again it plays as before.
TEST_P(HostileAudio, AnUnsupportedSampleRateGivesSilence)
{
    // The supported rate comes last, so the same instance has to recover from both unsupported
    // ones.
    for (const double sampleRate : {4000.0, 1536000.0, 48000.0})
    {
        SCOPED_TRACE(testing::Message() << sampleRate << " Hz");
        // Preparing has to succeed even at the rates that give silence.
        ASSERT_TRUE(hosttest::prepare(*instance, hosttest::stereoToStereo, sampleRate, blockSize));
        const auto check = play(20);
        check.expectHealthy();
        if (sampleRate == 48000.0)
            EXPECT_GT(check.peak, 0.1f);
        else
            EXPECT_EQ(check.peak, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, HostileAudio, hosttest::bothFormats(), hosttest::formatName);
} // namespace

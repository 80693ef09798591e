/*
 * Renders impulses, noise and constant signals through the processor and checks timing, gain,
 * channel routing and repeatability. Most tests set parameters on a ProcessorDriver, call reset()
 * so that smoothing starts at the targets, and compare the rendered channels. "Input" at zero
 * leaves the wet signal alone and "Return" at zero the dry one, which is how the two paths are
 * told apart. The tests for allocations and for automation from another thread call processBlock
 * directly.
 */
#include "ProcessorDriver.h"
#include "RealtimeGuard.h"
#include "engine/SimdVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
using testsupport::firstAbove;
using testsupport::peak;
using testsupport::ProcessorDriver;

constexpr double rate = 48000.0;
// Equals -80 dB against a full-scale impulse: low enough to catch a quiet first reflection, but
// above numerical residue.
constexpr float onsetThreshold = 1.0e-4f;

// Holds the setting and the delay expected on each path, at 48 samples per millisecond: 250 ms
// gives 12000 samples. The sign picks the path, so at least one of the two delays is 0.
struct PreDelayCase
{
    float milliseconds;
    int wetDelaySamples;
    int dryDelaySamples;
};

std::ostream& operator<<(std::ostream& out, const PreDelayCase& c)
{
    return out << "PreDelay " << c.milliseconds << " ms";
}

class PreDelay : public testing::TestWithParam<PreDelayCase>
{
protected:
    /** Onsets of the dry-only and the wet-only response to an impulse, after a reset. */
    static std::pair<int, int> onsets(float milliseconds)
    {
        // Half a second of signal leaves 12000 samples after the longest pre-delay for the wet
        // onset to appear.
        const auto impulse = testsupport::impulse(2, 24000);
        ProcessorDriver dryOnly;
        dryOnly.setParameter("PreDelay", milliseconds);
        dryOnly.setParameter("Return", 0.0f);
        // The reset must follow the parameter changes. Otherwise gains and delay would still be
        // gliding when the impulse arrives, and the onset would move.
        dryOnly.processor.reset();
        ProcessorDriver wetOnly;
        wetOnly.setParameter("PreDelay", milliseconds);
        wetOnly.setParameter("Input", 0.0f);
        wetOnly.processor.reset();
        return {firstAbove(dryOnly.process(impulse)[0], onsetThreshold),
                firstAbove(wetOnly.process(impulse)[0], onsetThreshold)};
    }
};

TEST_P(PreDelay, DelaysTheWetSignalWhenPositiveAndTheDryWhenNegative)
{
    const auto& c = GetParam();
    // The wet path has a latency of its own even without pre-delay. Measuring it first lets the
    // test check only what the setting adds, without a fixed number for the reverb.
    const int undelayedWetOnset = onsets(0.0f).second;
    ASSERT_GT(undelayedWetOnset, 0);

    const auto [dryOnset, wetOnset] = onsets(c.milliseconds);
    EXPECT_NEAR(dryOnset, c.dryDelaySamples, 1);
    EXPECT_NEAR(wetOnset, undelayedWetOnset + c.wetDelaySamples, 1);
}

INSTANTIATE_TEST_SUITE_P(Times, PreDelay,
                         testing::Values(PreDelayCase{0.0f, 0, 0}, PreDelayCase{250.0f, 12000, 0},
                                         PreDelayCase{-250.0f, 0, 12000},
                                         // Below a millisecond the pre-delay becomes one.
                                         PreDelayCase{0.4f, 48, 0}, PreDelayCase{-0.4f, 0, 48}));

TEST(AudioPath, SendZeroKeepsTheDryPathAndLetsTheTailDecay)
{
    const auto noise = testsupport::whiteNoise(2, 24000, 0.5f, 1);

    ProcessorDriver noSend;
    noSend.setParameter("Send", 0.0f);
    noSend.processor.reset();
    ProcessorDriver dryOnly;
    dryOnly.setParameter("Return", 0.0f);
    dryOnly.processor.reset();
    // Exact equality: with the send closed the wet path must add nothing at all, not merely
    // something quiet.
    EXPECT_EQ(noSend.process(noise), dryOnly.process(noise));

    // A running tail keeps sounding after the send closes, and dies away.
    ProcessorDriver wet;
    wet.setParameter("Input", 0.0f);
    wet.setParameter("Decay", 50.0f);
    wet.processor.reset();
    wet.process(noise);
    // No reset here, as it would discard the tail that the test wants to hear. The new noise
    // cannot reach the output, since both "Input" and "Send" are heading for zero.
    wet.setParameter("Send", 0.0f);
    const auto tail = wet.process(testsupport::whiteNoise(2, 96000, 0.5f, 2))[0];
    // Compares the first 0.1 s with the last 0.1 s of a two-second render; the peak must fall to
    // under a quarter, about 12 dB.
    const float early = peak(tail, 0, 4800);
    EXPECT_GT(early, 1.0e-2f);
    EXPECT_LT(peak(tail, 91200), early * 0.25f);
}

TEST(AudioPath, InputAndReturnAtZeroFadeOutAtTheSmoothersRate)
{
    const std::vector<std::vector<float>> dc(2, std::vector<float>(48000, 1.0f));
    ProcessorDriver driver;
    driver.setParameter("Return", 0.0f);
    driver.processor.reset();
    // This second of constant signal lets the gain and the all-pass settle at 1, so the fade
    // measured next starts from a known level.
    driver.process(dc);

    driver.setParameter("Input", 0.0f);
    const auto fading = driver.process(dc)[0];
    // The all-pass pre-delay passes DC unchanged, so the dry path shows the gain itself.
    const double coefficient = 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 4.0 / rate);
    // The smoother steps before its gain is applied, hence k + 1: sample 0 is already at 0.9995.
    // By sample 1920 the gain is about 0.366, and by sample 9600 about 0.0066.
    for (const int k : {0, 100, 1920, 9600})
        EXPECT_NEAR(fading[static_cast<size_t>(k)], std::pow(1.0 - coefficient, k + 1), 1.0e-3)
            << "sample " << k;

    ProcessorDriver both;
    both.processor.reset();
    const auto noise = testsupport::whiteNoise(2, 48000, 0.5f, 3);
    both.process(noise);
    both.setParameter("Input", 0.0f);
    both.setParameter("Return", 0.0f);
    const auto out = both.process(noise)[0];
    // Right after the change the signal must still be there, which excludes an abrupt mute. After
    // 40000 samples a gain falling at the rate above is below 1e-9, so what remains must be
    // practically silent.
    EXPECT_GT(peak(out, 0, 480), 0.2f);
    EXPECT_LT(peak(out, 40000), 1.0e-4f);
}

TEST(AudioPath, MonoToMonoIsTheLeftSideOfMonoToStereo)
{
    const auto noise = testsupport::whiteNoise(1, 24000, 0.5f, 4);
    ProcessorDriver monoOut(1, 1);
    ProcessorDriver stereoOut(1, 2);
    const auto mono = monoOut.process(noise);
    const auto stereo = stereoOut.process(noise);
    ASSERT_EQ(mono.size(), 1u);
    // Neither driver is reset, so both fade in from the same fresh state and the samples can be
    // compared exactly.
    EXPECT_EQ(mono[0], stereo[0]);
}

TEST(AudioPath, MonoInStereoOutGivesTwoDifferentWetChannels)
{
    ProcessorDriver driver(1, 2);
    driver.setParameter("Input", 0.0f);
    driver.processor.reset();
    const auto out = driver.process(testsupport::impulse(1, 48000));
    EXPECT_GT(peak(out[0]), 1.0e-3f);
    EXPECT_GT(peak(out[1]), 1.0e-3f);
    // Sums the absolute differences, so that deviations of opposite sign cannot cancel out.
    double difference = 0.0;
    for (size_t i = 0; i < out[0].size(); ++i)
        difference += std::abs(out[0][i] - out[1][i]);
    EXPECT_GT(difference, 1.0e-2);
}

TEST(AudioPath, StereoSidesProcessTheirOwnInput)
{
    auto input = testsupport::impulse(2, 24000);
    std::fill(input[1].begin(), input[1].end(), 0.0f);
    ProcessorDriver driver;
    driver.processor.reset();
    const auto out = driver.process(input);
    EXPECT_GT(peak(out[0]), 0.5f);
    // Exact silence on the right shows that nothing from the left side leaks across.
    EXPECT_EQ(peak(out[1]), 0.0f);
}

TEST(AudioPath, FirstBlockFadesInFromZeroAndFirstAfterResetStartsAtTheTargets)
{
    const std::vector<std::vector<float>> dc(2, std::vector<float>(4800, 1.0f));

    ProcessorDriver fresh;
    fresh.setParameter("Return", 0.0f);
    const auto fadeIn = fresh.process(dc)[0];
    EXPECT_LT(std::abs(fadeIn[0]), 1.0e-3f);
    // With a 4 Hz one-pole smoother, 1920 samples are about one time constant, so the gain has
    // reached some 63 % of its target.
    EXPECT_NEAR(fadeIn[1919], 1.0 - std::exp(-1.0), 0.05);

    ProcessorDriver afterReset;
    afterReset.processor.reset();
    const auto atTarget = afterReset.process(dc)[0];
    // The dry path's all-pass gives 0.9 / 1.1 on the first sample and settles on DC.
    EXPECT_NEAR(atTarget[0], 0.9f / 1.1f, 1.0e-3f);
    EXPECT_NEAR(atTarget[100], 1.0f, 1.0e-2f);
}

TEST(AudioPath, ALongerBlockWorksAfterPreparingAgain)
{
    ProcessorDriver driver(2, 2, rate, 256);
    driver.process(testsupport::whiteNoise(2, 4096, 0.5f, 5));
    // Preparing again must resize for blocks of 2048 where 256 were announced before. The checks
    // then ask for finite, audible output and not for particular samples.
    driver.prepare(rate, 2048);
    driver.prepare(rate, 2048); // twice without release, as some hosts do
    const auto out = driver.process(testsupport::whiteNoise(2, 8192, 0.5f, 6), {2048});
    for (const auto& channel : out)
        for (const float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    EXPECT_GT(peak(out[0]), 1.0e-2f);
}

TEST(AudioPath, ABlockLongerThanPreparedIsProcessedInSections)
{
    const auto noise = testsupport::whiteNoise(2, 4096, 0.5f, 7);
    ProcessorDriver small(2, 2, rate, 256);
    small.processor.reset();
    ProcessorDriver large(2, 2, rate, 4096);
    large.processor.reset();
    const auto expected = large.process(noise, {256});
    const auto actual = small.process(noise, {4096});
    // The oversized block has to be split into 16 sections of 256, the same boundaries the other
    // driver is given. That is why the match can be exact here, while differing block sizes are
    // allowed 1e-6.
    EXPECT_EQ(actual, expected);
}

TEST(AudioPath, BlockSizesDoNotChangeTheOutput)
{
    const auto noise = testsupport::whiteNoise(2, 96000, 0.5f, 8);
    const auto render = [&](const std::vector<int>& blocks)
    {
        ProcessorDriver driver(2, 2, rate, 4096);
        driver.setParameter("Decay", 90.0f);
        // At 1440 samples the delay is longer than the small blocks and shorter than the reference
        // block, so it is read both across and within block boundaries.
        driver.setParameter("PreDelay", 30.0f);
        driver.processor.reset();
        return driver.process(noise, blocks);
    };
    const auto reference = render({4096});
    // Sizes such as 7, 13 and 511 leave a remainder after vectors of four or eight samples, and a
    // block of one sample holds no full vector.
    for (const auto& blocks : std::vector<std::vector<int>>{{1}, {7, 13, 129, 1}, {511}, {64}})
    {
        const auto out = render(blocks);
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < reference[channel].size(); ++i)
                ASSERT_NEAR(out[channel][i], reference[channel][i], 1.0e-6f)
                    << "block pattern starting " << blocks.front() << ", sample " << i;
    }
}

TEST(AudioPath, EverySimdFormGivesTheSameOutputToTheBit)
{
    // Mono in stereo out and stereo, with the pre-delay and the size moving between blocks.
    const auto noise = testsupport::whiteNoise(2, 72000, 0.5f, 10);
    for (const int numInputs : {1, 2})
    {
        const auto render = [&](const char* form)
        {
            // Declared before the driver, so the form is selected when the driver is built and
            // stays selected until the driver has been destroyed.
            const testsupport::SimdVariable variable(form);
            ProcessorDriver driver(numInputs, 2, rate, 512);
            driver.setParameter("Decay", 95.0f);
            driver.processor.reset();
            std::vector<std::vector<float>> out(2);
            // The six parts of 12000 samples cover the whole noise. Alternating by two and by
            // three visits each pairing of the two pre-delays with the two sizes, and the driver
            // keeps its state from part to part.
            for (int part = 0; part < 6; ++part)
            {
                driver.setParameter("PreDelay", part % 2 == 0 ? 40.0f : -250.0f);
                driver.setParameter("Size", part % 3 == 0 ? 80.0f : 10.0f);
                const std::vector<std::vector<float>> section{
                    {noise[0].begin() + part * 12000, noise[0].begin() + (part + 1) * 12000},
                    {noise[1].begin() + part * 12000, noise[1].begin() + (part + 1) * 12000}};
                const auto result = driver.process(
                    numInputs == 1 ? std::vector<std::vector<float>>{section[0]} : section,
                    {512, 100, 7});
                for (size_t channel = 0; channel < 2; ++channel)
                    out[channel].insert(out[channel].end(), result[channel].begin(),
                                        result[channel].end());
            }
            return out;
        };
        const auto reference = render("scalar");
        // Guards against a hollow pass in which silence is compared with silence.
        EXPECT_GT(peak(reference[1]), 0.05f);
        for (const char* form : {"sse2", "avx2"})
        {
            const auto out = render(form);
            // memcmp compares bit patterns, so it tells -0 from +0, which == treats as equal.
            for (size_t channel = 0; channel < 2; ++channel)
                EXPECT_EQ(0, std::memcmp(out[channel].data(), reference[channel].data(),
                                         reference[channel].size() * sizeof(float)))
                    << form << ", " << numInputs << " inputs, channel " << channel;
        }
    }
}

class NonFiniteParameter : public testing::TestWithParam<const char*>
{
};

TEST_P(NonFiniteParameter, KeepsThePreviousTarget)
{
    const juce::String id = GetParam();
    const auto noise = testsupport::whiteNoise(2, 9600, 0.5f, 9);
    const auto render = [&](bool poison)
    {
        ProcessorDriver driver;
        driver.processor.reset();
        // The first stretch establishes the valid target that must survive the bad value written
        // after it.
        auto out = driver.process(noise);
        // The framework passes a host's NaN on to the value the audio path reads (and asserts
        // about it in debug builds on the way), so the test puts it there directly.
        if (poison)
            driver.processor.getValueTreeState().getRawParameterValue(id)->store(
                std::numeric_limits<float>::quiet_NaN());
        const auto after = driver.process(noise);
        out[0].insert(out[0].end(), after[0].begin(), after[0].end());
        return out[0];
    };
    const auto poisoned = render(true);
    // Checked ahead of the comparison because NaN is unequal even to itself, and this loop names
    // the real cause of such a failure.
    for (const float sample : poisoned)
        ASSERT_TRUE(std::isfinite(sample));
    EXPECT_EQ(poisoned, render(false));
}

INSTANTIATE_TEST_SUITE_P(FloatParameters, NonFiniteParameter,
                         testing::Values("PreDelay", "Size", "Decay", "Brightness", "Frequency",
                                         "Depth", "Input", "Send", "Return"));

TEST(AudioPath, ProcessBlockNeitherAllocatesNorLocks)
{
    ProcessorDriver driver;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(10);
    long allocations = 0;
    long locks = 0;
    for (int block = 0; block < 400; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(channel, i, random.nextFloat() - 0.5f);
        // Moves the ten parameters in turn, 40 times each over the 400 blocks, so their updates
        // fall within the guarded call. setValue takes the normalised range 0 to 1.
        driver.processor.getParameters()[block % 10]->setValue(random.nextFloat());
        // Created after the buffer is filled and the parameter is set, so that their work is not
        // counted. The counts are read while the guard still exists and are asserted after the
        // loop, outside any guard.
        const testsupport::RealtimeGuard guard;
        driver.processor.processBlock(buffer, midi);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

TEST(AudioPath, RandomAutomationFromAnotherThreadStaysFiniteAndBounded)
{
    ProcessorDriver driver(2, 2, rate, 256);
    std::atomic<bool> running{true};
    std::thread automation(
        [&]
        {
            juce::Random random(11);
            auto& parameters = driver.processor.getParameters();
            while (running.load())
            {
                auto* parameter = parameters[random.nextInt(10)];
                // Decay stays at or below 95 %, where the tail is guaranteed to decay.
                const float value =
                    parameter == parameters[3] ? 0.95f * random.nextFloat() : random.nextFloat();
                parameter->setValueNotifyingHost(value);
                std::this_thread::yield();
            }
        });

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    juce::Random random(12);
    float largest = 0.0f;
    long subnormals = 0;
    bool finite = true;
    // Results are collected in flags and not asserted here: an early return would destroy the
    // automation thread while it is still joinable, which ends the program.
    for (int block = 0; block < 4000 && finite; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(channel, i, 2.0f * random.nextFloat() - 1.0f);
        driver.processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
            {
                const float sample = buffer.getSample(channel, i);
                finite = finite && std::isfinite(sample);
                // Counts values other than zero below the smallest normal float, which can slow
                // arithmetic considerably on many processors.
                subnormals += (sample != 0.0f && std::abs(sample) < FLT_MIN) ? 1 : 0;
                // std::max keeps the old value when the sample is NaN, so the peak alone would not
                // reveal one; the finite flag does.
                largest = std::max(largest, std::abs(sample));
            }
    }
    // The flag must be cleared before the join, or the automation loop would never end. Joining
    // also precedes the checks, so the thread is gone before the driver is destroyed.
    running = false;
    automation.join();

    EXPECT_TRUE(finite);
    EXPECT_EQ(subnormals, 0);
    // 24 dB is a factor of about 15.8 over input that stays within -1 to 1.
    EXPECT_LT(largest, juce::Decibels::decibelsToGain(24.0f));
}
} // namespace

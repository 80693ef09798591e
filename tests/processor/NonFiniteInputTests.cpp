#include "ProcessorDriver.h"
#include "engine/CrossfadeDelay.h"
#include "engine/Lfo.h"
#include "engine/ParameterSmoother.h"
#include "engine/ReverbTank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace
{
using testsupport::allFinite;
using testsupport::peak;
using testsupport::ProcessorDriver;
using Signal = std::vector<std::vector<float>>;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Inputs: "Stereo" feeds the hit into one side of a stereo input, "Mono" into a mono input that
// both sides of a stereo output take up.
struct Where
{
    const char* name;
    int numInputs;
    size_t channel;
};

using NonFiniteCase = std::tuple<std::pair<const char*, float>, int, Where>;

class OneNonFiniteSample : public testing::TestWithParam<NonFiniteCase>
{
};

// The instance hears an infinity or a NaN as silence, wherever it falls in a block: the output
// is exactly that of the same input with a 0 in its place.
TEST_P(OneNonFiniteSample, CountsAsSilence)
{
    const auto [value, position, where] = GetParam();
    auto silenced = testsupport::whiteNoise(where.numInputs, 24000, 0.5f, 31);
    silenced[where.channel][static_cast<size_t>(position)] = 0.0f;
    auto hit = silenced;
    hit[where.channel][static_cast<size_t>(position)] = value.second;

    ProcessorDriver reference(where.numInputs, 2, rate, blockSize);
    ProcessorDriver driver(where.numInputs, 2, rate, blockSize);
    const auto expected = reference.process(silenced);
    ASSERT_TRUE(allFinite(expected));
    EXPECT_EQ(driver.process(hit), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ValuesPositionsAndChannels, OneNonFiniteSample,
    testing::Combine(
        testing::Values(std::pair{"PlusInfinity", std::numeric_limits<float>::infinity()},
                        std::pair{"MinusInfinity", -std::numeric_limits<float>::infinity()},
                        std::pair{"NaN", std::numeric_limits<float>::quiet_NaN()},
                        std::pair{"NegativeNaN", -std::numeric_limits<float>::quiet_NaN()}),
        // A block's first, middle and last sample, and one well into the run.
        testing::Values(0, 255, blockSize - 1, 9000),
        testing::Values(Where{"StereoLeft", 2, 0}, Where{"StereoRight", 2, 1},
                        Where{"Mono", 1, 0})),
    [](const auto& testCase)
    {
        const auto& c = testCase.param;
        return std::string(std::get<0>(c).first) + "_At" + std::to_string(std::get<1>(c)) + "_" +
               std::get<2>(c).name;
    });

/** A stretch of finite samples near the float limit, as a corrupted file or a broken plug-in
    ahead in the chain may deliver. */
struct HugeCase
{
    const char* name;
    int length;
    float (*sample)(int index, juce::Random& random);
    bool overflows; // whether the network's sums overflow, so that it must start over
};

std::ostream& operator<<(std::ostream& out, const HugeCase& c)
{
    return out << c.name;
}

class HugeFiniteInput : public testing::TestWithParam<HugeCase>
{
};

constexpr int hugeStart = 2 * blockSize + 76;

Signal withHugeStretch(const HugeCase& c, int numChannels, size_t onlyChannel = SIZE_MAX)
{
    auto signal = testsupport::whiteNoise(numChannels, 48000, 0.5f, 32);
    juce::Random random(33);
    for (size_t channel = 0; channel < signal.size(); ++channel)
        if (onlyChannel == SIZE_MAX || channel == onlyChannel)
            for (int i = 0; i < c.length; ++i)
                signal[channel][static_cast<size_t>(hugeStart + i)] = c.sample(i, random);
    return signal;
}

// The output stays finite throughout, and where the network overflowed the instance is back to
// sane levels, and still reverberating, from the block after the stretch on.
TEST_P(HugeFiniteInput, KeepsTheOutputFiniteAndRecoversWithinABlock)
{
    const auto& c = GetParam();
    ProcessorDriver driver(2, 2, rate, blockSize);
    const auto output = driver.process(withHugeStretch(c, 2));

    ASSERT_TRUE(allFinite(output));
    if (!c.overflows)
        return;
    const int nextBlock = (hugeStart + c.length + blockSize - 1) / blockSize * blockSize;
    for (const auto& channel : output)
    {
        EXPECT_LT(peak(channel, nextBlock), juce::Decibels::decibelsToGain(12.0f));
        EXPECT_GT(peak(channel, 24000), 0.1f);
    }
}

// A stretch in one channel leaves the other exactly as it would have been.
TEST_P(HugeFiniteInput, LeavesTheOtherChannelUntouched)
{
    const auto& c = GetParam();
    ProcessorDriver driver(2, 2, rate, blockSize);
    ProcessorDriver reference(2, 2, rate, blockSize);
    const auto output = driver.process(withHugeStretch(c, 2, 0));
    const auto expected = reference.process(testsupport::whiteNoise(2, 48000, 0.5f, 32));
    EXPECT_EQ(output[1], expected[1]);
}

float largestFloat(int, juce::Random&)
{
    return FLT_MAX;
}
float alternating(int index, juce::Random&)
{
    return index % 2 == 0 ? 3.0e38f : -3.0e38f;
}
float randomHuge(int, juce::Random& random)
{
    return (2.0f * random.nextFloat() - 1.0f) * 3.0e38f;
}
float negativeHuge(int, juce::Random&)
{
    return -3.0e38f;
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, HugeFiniteInput,
    testing::Values(HugeCase{"OneSample", 1, negativeHuge, false},
                    HugeCase{"AlternatingForEightSamples", 8, alternating, true},
                    HugeCase{"AlternatingForABlock", blockSize, alternating, true},
                    HugeCase{"LargestFloatForABlock", blockSize, largestFloat, true},
                    HugeCase{"RandomForThreeBlocks", 3 * blockSize, randomHuge, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Wet and dry may each stay finite and still sum past the float limit: a loud impulse rings in
// the tank, and a dry sample near the limit arrives at the loudest moment of its tail. The host
// gets silence for that sample rather than an infinity.
TEST(HugeFiniteMix, GivesTheHostSilenceRatherThanInfinity)
{
    auto input = testsupport::impulse(2, 24000, 1100);
    for (auto& channel : input)
        channel[1100] = 1.0e38f;
    const auto loudestWet = [&input]
    {
        ProcessorDriver wetOnly(2, 2, rate, blockSize);
        wetOnly.setParameter("Input", 0.0f);
        wetOnly.setParameter("Return", 100.0f);
        wetOnly.processor.reset();
        const auto wet = wetOnly.process(input)[0];
        return static_cast<size_t>(std::max_element(wet.begin(), wet.end()) - wet.begin());
    }();
    ASSERT_GT(loudestWet, 1100u);
    for (auto& channel : input)
    {
        channel[loudestWet - 1] = FLT_MAX / 2.0f;
        channel[loudestWet] = FLT_MAX;
    }

    ProcessorDriver driver(2, 2, rate, blockSize);
    driver.setParameter("Return", 100.0f);
    driver.processor.reset();
    const auto output = driver.process(input);

    EXPECT_TRUE(allFinite(output));
    EXPECT_EQ(output[0][loudestWet], 0.0f);
    EXPECT_GT(output[0][loudestWet - 1], 1.0e38f);
}

/** The block processing of a stereo instance written out from its kernels, without any check for
    infinities or NaNs: how the processor sounded before it had them. Starts, as after a reset,
    at the parameters' targets. */
class UncheckedAudioPath
{
public:
    /** Plain values in host order: PreDelay, Size, Pitch, Decay, Brightness, Frequency, Depth,
        Input, Send, Return. */
    explicit UncheckedAudioPath(const std::array<float, 10>& values)
    {
        const auto sr = static_cast<float>(rate);
        for (size_t slot = 0; slot < smoothers.size(); ++slot)
        {
            smoothers[slot].prepare(sr, slot == 1 ? 0.4f : 4.0f);
            smoothers[slot].reset();
        }
        for (auto* delay : {&dryDelayL, &dryDelayR, &wetDelayL, &wetDelayR})
            delay->prepare(sr);
        tankL.prepare(sr);
        tankR.prepare(sr);
        lfo.phasePerHertz = 1.0f / sr;

        float preDelay = values[0];
        if (preDelay > 0.0f)
            preDelay = std::max(preDelay, 1.0f);
        if (preDelay < 0.0f)
            preDelay = std::min(preDelay, -1.0f);
        targets = {preDelay * 0.001f, values[1] * 0.01f,
                   values[2],         std::pow(values[3] * 0.01f, 0.33333334f),
                   values[4] * 0.01f, values[5],
                   values[6] * 0.01f, values[7] * 0.01f,
                   values[8] * 0.01f, values[9] * 0.01f};
    }

    Signal process(const Signal& input)
    {
        const juce::ScopedNoDenormals noDenormals;
        Signal output(2, std::vector<float>(input[0].size()));
        for (size_t start = 0; start < input[0].size(); start += blockSize)
        {
            const auto n = std::min<size_t>(blockSize, input[0].size() - start);
            for (size_t slot = 0; slot < smoothers.size(); ++slot)
                smoothers[slot].fill(targets[slot], buffers[slot].data(), static_cast<int>(n));
            const auto& [preDelay, size, pitch, decayRoot, brightness, frequency, depth, inputGain,
                         sendGain, returnGain] = buffers;
            Block dry[2], send[2], wet[2];
            Block gain, modulation;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < n; ++i)
                {
                    dry[c][i] = input[c][start + i];
                    send[c][i] = dry[c][i] * sendGain[i];
                }
            for (size_t i = 0; i < n; ++i)
                gain[i] = decayRoot[i] * 0.3535f;
            lfo.process(frequency.data(), modulation.data(), static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                modulation[i] = depth[i] * 0.002f * modulation[i];
            tankL.process(send[0].data(), size.data(), gain.data(), pitch.data(), modulation.data(),
                          brightness.data(), -0.0001f, wet[0].data(), static_cast<int>(n));
            tankR.process(send[1].data(), size.data(), gain.data(), pitch.data(), modulation.data(),
                          brightness.data(), 0.0001f, wet[1].data(), static_cast<int>(n));

            Block negated;
            for (size_t i = 0; i < n; ++i)
                negated[i] = -preDelay[i];
            wetDelayL.process(wet[0].data(), preDelay.data(), wet[0].data(), static_cast<int>(n));
            wetDelayR.process(wet[1].data(), preDelay.data(), wet[1].data(), static_cast<int>(n));
            dryDelayL.process(dry[0].data(), negated.data(), dry[0].data(), static_cast<int>(n));
            dryDelayR.process(dry[1].data(), negated.data(), dry[1].data(), static_cast<int>(n));
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < n; ++i)
                    output[c][start + i] = returnGain[i] * wet[c][i] + inputGain[i] * dry[c][i];
        }
        return output;
    }

private:
    using Block = std::array<float, blockSize>;

    std::array<ParameterSmoother, 10> smoothers;
    std::array<float, 10> targets{};
    std::array<Block, 10> buffers{};
    CrossfadeDelay dryDelayL, dryDelayR, wetDelayL, wetDelayR;
    ReverbTank tankL, tankR;
    Lfo lfo;
};

const char* const parameterIds[] = {"PreDelay",  "Size",  "Pitch", "Decay", "Brightness",
                                    "Frequency", "Depth", "Input", "Send",  "Return"};

class SaneInput : public testing::TestWithParam<std::array<float, 10>>
{
};

// Loud but finite audio, with subnormals, signed zeros and the float limit's neighbourhood kept
// well away, passes every check untouched: the output is bit for bit the unchecked path's.
TEST_P(SaneInput, SoundsBitForBitAsWithoutTheChecks)
{
    const auto& values = GetParam();
    auto input = testsupport::whiteNoise(2, 48000, 8.0f, 34);
    for (size_t i = 0; i < input[0].size(); i += 97)
    {
        input[0][i] = i % 2 == 0 ? FLT_MIN / 4.0f : -0.0f;
        input[1][i] = i % 2 == 0 ? -FLT_TRUE_MIN : 1.0e6f;
    }

    ProcessorDriver driver(2, 2, rate, blockSize);
    std::array<float, 10> stored{};
    for (size_t k = 0; k < values.size(); ++k)
    {
        driver.setParameter(parameterIds[k], values[k]);
        // The value as the parameter holds it, after its round trip through the 0..1 range.
        stored[k] =
            driver.processor.getValueTreeState().getRawParameterValue(parameterIds[k])->load();
    }
    driver.processor.reset();
    UncheckedAudioPath unchecked(stored);

    EXPECT_EQ(driver.process(input), unchecked.process(input));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SaneInput,
    testing::Values(std::array<float, 10>{100, 30, 12, 80, 100, 0.5f, 25, 100, 100, 50},
                    std::array<float, 10>{250, 100, -12, 100, 0, 5, 100, 100, 100, 100},
                    std::array<float, 10>{-1000, 0, 7, 100, 50, 0.05f, 100, 40, 100, 100}));
} // namespace

#include "ProcessorDriver.h"
#include "RealtimeGuard.h"
#include "processor/SampleRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using testsupport::allFinite;
using testsupport::peak;
using testsupport::ProcessorDriver;

constexpr int blockSize = 512;

float largest(const std::vector<std::vector<float>>& signal, int from = 0, int to = -1)
{
    float result = 0.0f;
    for (const auto& channel : signal)
        result = std::max(result, peak(channel, from, to));
    return result;
}

struct RateCase
{
    const char* name;
    double rate;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c)
{
    return out << c.name << " (" << c.rate << " Hz)";
}

class UnsupportedSampleRate : public testing::TestWithParam<RateCase>
{
};

// A host that was playing and then prepares at a rate outside the range gets silence, and the
// preparation itself allocates nothing, however large the rate.
TEST_P(UnsupportedSampleRate, LeavesTheProcessorUnpreparedAndSilent)
{
    const auto noise = testsupport::whiteNoise(2, 4 * blockSize, 0.5f, 21);
    ProcessorDriver driver(2, 2, 48000.0, blockSize);
    ASSERT_GT(largest(driver.process(noise)), 0.1f);

    long allocations = 0;
    {
        const testsupport::RealtimeGuard guard;
        driver.prepare(GetParam().rate, blockSize);
        allocations = guard.allocations();
    }
    EXPECT_EQ(allocations, 0);

    const auto output = driver.process(noise);
    for (const auto& channel : output)
        for (const float sample : channel)
            ASSERT_EQ(sample, 0.0f);
}

// Nothing of the refused preparation lingers: prepared again at a supported rate, the instance
// sounds exactly like one that never saw the refused rate.
TEST_P(UnsupportedSampleRate, APreparationAtASupportedRateAfterwardsPlaysAsIfFresh)
{
    const auto noise = testsupport::whiteNoise(2, 8 * blockSize, 0.5f, 22);
    ProcessorDriver refused(2, 2, GetParam().rate, blockSize);
    refused.process(noise);
    refused.prepare(44100.0, blockSize);
    ProcessorDriver fresh(2, 2, 44100.0, blockSize);

    EXPECT_EQ(refused.process(noise), fresh.process(noise));
}

INSTANTIATE_TEST_SUITE_P(
    EdgesAndBeyond, UnsupportedSampleRate,
    testing::Values(RateCase{"Zero", 0.0}, RateCase{"Negative", -48000.0},
                    RateCase{"NotANumber", std::numeric_limits<double>::quiet_NaN()},
                    RateCase{"PlusInfinity", std::numeric_limits<double>::infinity()},
                    RateCase{"MinusInfinity", -std::numeric_limits<double>::infinity()},
                    RateCase{"Subnormal", std::numeric_limits<double>::denorm_min()},
                    RateCase{"OneHertz", 1.0}, RateCase{"EightHertz", 8.0},
                    RateCase{"TenHertz", 10.0}, RateCase{"JustBelowTheRange", 7999.99},
                    RateCase{"JustAboveTheRange", 768000.01},
                    RateCase{"TwiceTheHighest", 1536000.0},
                    RateCase{"ThirtyThreePointSixMegahertz", 33.6e6},
                    RateCase{"LargestInt", 2147483647.0}, RateCase{"BeyondFloat", 1.0e300}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SupportedSampleRates, AreEightKilohertzToSevenHundredSixtyEightKilohertz)
{
    using quillwave::supportedSampleRates;
    EXPECT_TRUE(supportedSampleRates.contains(8000.0));
    EXPECT_TRUE(supportedSampleRates.contains(768000.0));
    EXPECT_FALSE(supportedSampleRates.contains(std::nextafter(8000.0, 0.0)));
    EXPECT_FALSE(supportedSampleRates.contains(std::nextafter(768000.0, 1.0e9)));
}

/** Every parameter at its most demanding end: Decay, Depth and Frequency at their top, Size and
    Pitch at either end, and the pre-delay at its longest either way. */
struct Extremes
{
    const char* name;
    float size;
    float pitch;
    float preDelay;
};

using RateAndExtremes = std::tuple<double, Extremes>;

class SupportedSampleRate : public testing::TestWithParam<RateAndExtremes>
{
};

// A quarter second of noise, then the tail: the output stays finite, never rises far above the
// input, and the tail dies away rather than grows.
TEST_P(SupportedSampleRate, StaysFiniteAndBoundedAtParameterExtremes)
{
    const auto [rate, extremes] = GetParam();
    const int length = static_cast<int>(2.0 * rate);
    auto signal = testsupport::whiteNoise(2, length, 0.5f, 23);
    for (auto& channel : signal)
        std::fill(channel.begin() + length / 8, channel.end(), 0.0f);

    ProcessorDriver driver(2, 2, rate, blockSize);
    driver.setParameter("Decay", 100.0f);
    driver.setParameter("Depth", 100.0f);
    driver.setParameter("Frequency", 5.0f);
    driver.setParameter("Size", extremes.size);
    driver.setParameter("Pitch", extremes.pitch);
    driver.setParameter("PreDelay", extremes.preDelay);
    driver.processor.reset();
    const auto output = driver.process(signal);

    ASSERT_TRUE(allFinite(output));
    const int lastQuarter = length - length / 4;
    EXPECT_GT(largest(output), 0.1f);
    EXPECT_LT(largest(output), juce::Decibels::decibelsToGain(12.0f));
    EXPECT_LT(largest(output, lastQuarter), largest(output, 0, lastQuarter));
}

INSTANTIATE_TEST_SUITE_P(
    EveryRate, SupportedSampleRate,
    testing::Combine(testing::Values(8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0,
                                     176400.0, 192000.0, 384000.0, 768000.0),
                     testing::Values(Extremes{"SmallestRisingWetLate", 0.0f, 12.0f, 1000.0f},
                                     Extremes{"SmallestFalling", 0.0f, -12.0f, 0.0f},
                                     Extremes{"LargestRising", 100.0f, 12.0f, 0.0f},
                                     Extremes{"LargestFallingDryLate", 100.0f, -12.0f, -1000.0f})),
    [](const auto& testCase)
    {
        return std::to_string(static_cast<int>(std::get<0>(testCase.param))) + "Hz_" +
               std::get<1>(testCase.param).name;
    });
} // namespace

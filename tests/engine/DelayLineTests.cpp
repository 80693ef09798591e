/*
 * Checks a circular delay line that holds one second of sound and reads between samples with a
 * cubic through four neighbours. Most tests push one sample and read one per step through process,
 * and predict the output from the step number. The block tests split this into readBlock and
 * writeBlock and use a second line, stepped sample by sample, as the reference. History and write
 * position persist between calls, so many runs last longer than the buffer to take the write
 * position past its end.
 */
#include "TestSignals.h"
#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A power-of-two rate makes n / rate seconds exactly n samples.
constexpr float exactRate = 32768.0f;

// Dividing by a power of two loses nothing, so the line gets back exactly this many samples,
// fractions included.
float secondsFor(float samples)
{
    return samples / exactRate;
}

class DelayLineAtExactRate : public testing::Test
{
protected:
    void SetUp() override { line.prepare(exactRate); }
    DelayLine line;
};

// The current input has to be stored before the read for this to hold. Inputs start at 1, so
// silence cannot pass for a correct answer.
TEST_F(DelayLineAtExactRate, DelayZeroReturnsTheInputOfTheSameStep)
{
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(line.process(static_cast<float>(n + 1), 0.0f), static_cast<float>(n + 1));
}

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class WholeSampleDelay : public DelayLineAtExactRate, public testing::WithParamInterface<int>
{
};

TEST_P(WholeSampleDelay, ReturnsTheInputOfThatManyStepsEarlier)
{
    const int delay = GetParam();
    // After the delay has filled, the run still covers three rounds of the 32770-slot buffer, so
    // each slot is written and read across the wrap.
    const int steps = delay + 3 * 32770;
    for (int n = 0; n < steps; ++n)
    {
        const float y = line.process(static_cast<float>(n % 1000 + 1), secondsFor(delay));
        // The inputs run from 1 to 1000 and are never 0, which tells them apart from the silence
        // due before the first one arrives.
        const float expected = n >= delay ? static_cast<float>((n - delay) % 1000 + 1) : 0.0f;
        ASSERT_EQ(y, expected) << "step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, WholeSampleDelay, testing::Values(1, 2, 7, 1000, 32767, 32768));

TEST_F(DelayLineAtExactRate, FractionalDelayReproducesARampAcrossTheBufferEnd)
{
    // The cubic reproduces straight lines, so a ramp comes out exactly delay samples lower,
    // also while the four neighbours straddle the end of the circular buffer.
    const float delay = 100.25f;
    for (int n = 0; n < 3 * 32770; ++n)
    {
        const float x = static_cast<float>(n % 4096) * 0.25f;
        const float y = line.process(x, secondsFor(delay));
        const int m = n % 4096;
        // The ramp falls back to 0 every 4096 steps. A read 100.25 samples back uses neighbours up
        // to 102 back, so the check waits until they all lie on the current ramp. The expected
        // drop is 100.25 * 0.25 = 25.0625.
        if (n > 200 && m > 110)
        {
            ASSERT_NEAR(y, x - delay * 0.25f, 1e-3f) << "step " << n;
        }
    }
}

TEST_F(DelayLineAtExactRate, FractionalDelayOfASineMatchesTheDelayedSine)
{
    const double w = 2.0 * engine_test::pi * 200.0 / exactRate;
    const float delay = 12345.6f;
    for (int n = 0; n < 2 * 32770 + 500; ++n)
    {
        const float y = line.process(static_cast<float>(std::sin(w * n)), secondsFor(delay));
        // Until about step 12347 the read still touches the silence before the sine began.
        if (n > 13000)
        {
            ASSERT_NEAR(y, std::sin(w * (n - static_cast<double>(delay))), 1e-4) << n;
        }
    }
}

// A requested delay and the step at which an impulse sent at step 0 must come out.
struct ClampCase
{
    const char* name;
    float delaySeconds;
    int echoAt;
};

std::ostream& operator<<(std::ostream& out, const ClampCase& c)
{
    return out << c.name;
}

class DelayClamp : public testing::TestWithParam<ClampCase>
{
};

TEST_P(DelayClamp, ReadsTheImpulseBackAtTheClampedDelay)
{
    DelayLine line;
    line.prepare(48000.0f);
    const auto& c = GetParam();
    // Running a few steps past the longest delay, 48000, also shows that the impulse appears once
    // and nowhere else.
    for (int n = 0; n < 48010; ++n)
    {
        const float y = line.process(n == 0 ? 1.0f : 0.0f, c.delaySeconds);
        ASSERT_EQ(y, n == c.echoAt ? 1.0f : 0.0f) << "step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Delays, DelayClamp,
    testing::Values(ClampCase{"Negative", -0.5f, 0},
                    ClampCase{"TwoSecondsOnAOneSecondLine", 2.0f, 48000},
                    ClampCase{"Infinite", std::numeric_limits<float>::infinity(), 48000},
                    ClampCase{"MinusInfinite", -std::numeric_limits<float>::infinity(), 0},
                    ClampCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DelayLine, ReadPositionJustBelowZeroWrapsToTheFirstSlot)
{
    // Write index 0 and a delay of a tiny fraction of a sample: the read position -4.8e-5 plus
    // the length rounds to the length itself, which is slot 0, the sample just written.
    DelayLine line;
    line.prepare(48000.0f);
    EXPECT_EQ(line.process(0.75f, 1.0e-9f), 0.75f);
    // Together with the first call this makes 48002 writes, one full round, so the next call
    // writes slot 0 again. The slot before it now holds 0, so a read that failed to wrap correctly
    // would not return -0.5.
    for (int n = 1; n < 48002; ++n)
        line.process(0.0f, 0.0f);
    EXPECT_EQ(line.process(-0.5f, 1.0e-9f), -0.5f);
}

TEST(DelayLine, UnpreparedOutputsSilence)
{
    DelayLine line;
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(line.process(1.0f, 0.0f), 0.0f);
}

TEST(DelayLine, UnpreparedBlockReadIsSilenceAndSaysThereIsNoMemory)
{
    DelayLine line;
    const std::vector<float> delays(70, 0.01f);
    std::vector<float> out(70, 5.0f);
    EXPECT_FALSE(line.hasBuffer());
    // The return value is the shortest delay of the block in samples; without memory it is 0, and
    // the output is overwritten with silence, not left at 5.
    EXPECT_EQ(line.readBlock(delays.data(), out.data(), 70), 0.0f);
    for (const float v : out)
        EXPECT_EQ(v, 0.0f);
    line.prepare(48000.0f);
    EXPECT_TRUE(line.hasBuffer());
}

TEST(DelayLine, PreparingAgainResizesAndClears)
{
    DelayLine line;
    line.prepare(48000.0f);
    for (int n = 0; n < 1000; ++n)
        line.process(1.0f, 0.0f);

    line.prepare(96000.0f);
    for (int n = 0; n < 96010; ++n)
    {
        // Two seconds are clamped to one second at the new rate, 96000 samples. A 1.0 surviving
        // from the first rate would show up among the expected zeros.
        const float y = line.process(n == 0 ? 1.0f : 0.0f, 2.0f);
        ASSERT_EQ(y, n == 96000 ? 1.0f : 0.0f) << "step " << n;
    }
}

TEST(DelayLine, ClearSilencesTheHistory)
{
    DelayLine line;
    line.prepare(48000.0f);
    for (int n = 0; n < 100; ++n)
        line.process(1.0f, 0.0f);
    line.clear();
    // Without the clear, the ones written last would come out for about the first 50 steps.
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(line.process(0.0f, 50.0f / 48000.0f), 0.0f);
}

TEST(DelayLine, BlockReadsAheadOfWritesMatchStepByStep)
{
    DelayLine stepped;
    DelayLine blocked;
    stepped.prepare(44100.0f);
    blocked.prepare(44100.0f);
    constexpr int chunk = 64;
    std::vector<float> in(chunk), delays(chunk), out(chunk);
    engine_test::Noise source(1);
    for (int block = 0; block < 3000; ++block)
    {
        for (size_t i = 0; i < chunk; ++i)
        {
            in[i] = source.next();
            // The delay swings between 0.002 and 0.003 s, about 88 to 132 samples, and changes at
            // every sample.
            delays[i] = 0.0025f + 0.0005f * std::sin(0.001f * static_cast<float>(block * chunk) +
                                                     static_cast<float>(i));
        }
        const float shortest = blocked.readBlock(delays.data(), out.data(), chunk);
        // Reading before writing is valid only under this condition. At a delay of 65.5 the last
        // of the 64 reads needs samples 67 to 64 steps back, and the one 64 back is the newest
        // written before the block.
        ASSERT_GT(shortest, chunk + 1.0f);
        blocked.writeBlock(in.data(), chunk);
        for (size_t i = 0; i < chunk; ++i)
            ASSERT_EQ(out[i], stepped.process(in[i], delays[i])) << block << " " << i;
    }
}
TEST(DelayLine, BlockWriteLongerThanTheBufferKeepsTheLastSamples)
{
    DelayLine stepped, blocked;
    stepped.prepare(100.0f); // 102 slots
    blocked.prepare(100.0f);
    const auto in = engine_test::noise(250, 3);
    // With 102 slots, only the last 102 of the 250 samples can remain; the first 148 are
    // overwritten.
    blocked.writeBlock(in.data(), 250);
    for (const float x : in)
        stepped.process(x, 0.0f);
    for (int n = 0; n < 120; ++n)
    {
        const float delay = static_cast<float>(n % 101) / 100.0f;
        ASSERT_EQ(blocked.process(0.0f, delay), stepped.process(0.0f, delay)) << n;
    }
}
} // namespace

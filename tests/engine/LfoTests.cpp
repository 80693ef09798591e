/*
 * Checks a sine oscillator that reads a table of 2048 entries by linear interpolation. Its phase
 * is a fraction of a cycle kept between calls: process outputs the value at the current phase,
 * then advances it by frequency times phasePerHertz. The tests therefore set or save the phase
 * before a call and compare the output with that earlier value. Phase limits matter most, since a
 * phase of 1 or more would read past the table.
 */
#include "TestSignals.h"
#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using engine_test::pi;

class LfoAt48k : public testing::Test
{
protected:
    void SetUp() override { lfo.phasePerHertz = 1.0f / 48000.0f; }

    // Runs one block at a constant frequency. The phase stays in the oscillator, so consecutive
    // calls within a test continue the same wave.
    std::vector<float> run(float frequency, int n)
    {
        std::vector<float> f(static_cast<size_t>(n), frequency), out(static_cast<size_t>(n));
        lfo.process(f.data(), out.data(), n);
        return out;
    }

    Lfo lfo;
};

TEST(SineTable, HoldsOnePeriodOfTheSine)
{
    const SineTable table;
    for (int i = 0; i < SineTable::size; ++i)
        ASSERT_NEAR(table.sine[i], std::sin(2.0 * pi * i / 2048.0), 1e-6) << i;
}

TEST_F(LfoAt48k, FirstValueAfterConstructionIsZero)
{
    // The value is read before the phase advances, so the first output belongs to phase 0 although
    // the frequency is not zero.
    EXPECT_EQ(run(1.0f, 1)[0], 0.0f);
}

TEST_F(LfoAt48k, FrequencyZeroHoldsTheCurrentValue)
{
    // 1234 samples at 3 Hz move the phase to about 0.077 of a cycle, where the sine is near 0.47.
    // The last check relies on this: a held value of 0 could also come from a phase that was
    // reset.
    run(3.0f, 1234);
    const auto out = run(0.0f, 512);
    for (const float v : out)
        EXPECT_EQ(v, out[0]);
    EXPECT_NE(out[0], 0.0f);
}

TEST_F(LfoAt48k, OneHertzSweepsAlmostAFullSinePeriodPerSecond)
{
    // The position runs over 2047 of the 2048 entries per cycle, and a second brings the phase
    // back to its start.
    std::vector<float> f(1, 1.0f), out(1);
    for (int n = 0; n < 48000; ++n)
    {
        // Saved before the call because the call moves the phase on after reading it.
        const double phase = lfo.phase;
        lfo.process(f.data(), out.data(), 1);
        ASSERT_NEAR(out[0], std::sin(2.0 * pi * (2047.0 / 2048.0) * phase), 2e-6) << n;
    }
    EXPECT_NEAR(lfo.phase, 0.0f, 1e-3f);
}

TEST_F(LfoAt48k, FiveHertzWrapsFiveTimesASecondAndCarriesTheOvershoot)
{
    int wraps = 0;
    float previous = lfo.phase;
    std::vector<float> f(1, 5.0f), out(1);
    for (int n = 0; n < 48000; ++n)
    {
        lfo.process(f.data(), out.data(), 1);
        // A falling phase marks a wrap. One step is about 0.000104, so a phase of 0.99995 becomes
        // 1.000054 and wraps to 0.000054; dropping that remainder would make the oscillator
        // slightly slow.
        if (lfo.phase < previous)
        {
            ++wraps;
            EXPECT_GT(lfo.phase, 0.0f); // wrapped by subtracting one, not reset to 0
            EXPECT_NEAR(lfo.phase, previous + 5.0f / 48000.0f - 1.0f, 1e-6f);
        }
        previous = lfo.phase;
    }
    EXPECT_EQ(wraps, 5);
}

TEST_F(LfoAt48k, LargestPhaseReadsTheLastTwoEntries)
{
    // The largest float below 1, times 2047, gives about 2046.9999: index 2046 with a fraction
    // near 0.9999, the last pair that lies inside the table.
    lfo.phase = std::nextafter(1.0f, 0.0f);
    const float v = run(0.0f, 1)[0];
    const float* s = lfo.table.sine;
    EXPECT_NEAR(v, s[2046] + (s[2047] - s[2046]) * 0.9999f, 1e-6f);
}

TEST_F(LfoAt48k, PhaseAQuarterInReadsNearTheTablePeak)
{
    // 0.25 times 2047 is 511.75, three quarters of the way from entry 511 to the peak at entry
    // 512, so the result stays just below 1.
    lfo.phase = 0.25f;
    const float v = run(0.0f, 1)[0];
    const float* s = lfo.table.sine;
    EXPECT_NEAR(v, s[511] + (s[512] - s[511]) * 0.75f, 1e-6f);
    EXPECT_LT(v, 1.0f);
}

// Frequencies that are not finite or whose step reaches a whole cycle per sample. 48000 Hz sits
// right at that limit.
class LfoBadFrequency : public LfoAt48k, public testing::WithParamInterface<float>
{
};

TEST_P(LfoBadFrequency, HoldsThePhase)
{
    run(2.0f, 777);
    const float before = lfo.phase;
    const auto out = run(GetParam(), 64);
    EXPECT_EQ(lfo.phase, before);
    // Comparisons with NaN are false, so this range check rejects NaN as well.
    for (const float v : out)
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, LfoBadFrequency,
                         testing::Values(std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), 48000.0f,
                                         -1.0e9f));

TEST_F(LfoAt48k, NegativeStepFromZeroStaysInsideTheTable)
{
    // 0 minus a tiny step plus one rounds to exactly one: that is the start of the next cycle.
    const auto out = run(-1.0e-5f, 3);
    EXPECT_GE(lfo.phase, 0.0f);
    EXPECT_LT(lfo.phase, 1.0f);
    // The last table entry is about -0.003, so a phase left at the end of the cycle instead of its
    // start would fail this tolerance.
    for (const float v : out)
        EXPECT_NEAR(v, 0.0f, 1e-6f);
}
} // namespace

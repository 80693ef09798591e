#include "engine/ParameterSmoother.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using engine_test::pi;

// The third value is the first output of a ramp from 0 to 1, which equals the smoothing
// coefficient 1 - exp(-2 pi cutoff / rate). For 4 Hz at 48000 Hz that is 5.2346e-4.
struct CoefficientCase
{
    float rate;
    float cutoff;
    float first;
};

std::ostream& operator<<(std::ostream& out, const CoefficientCase& c)
{
    return out << c.rate << " Hz, " << c.cutoff << " Hz";
}

class SmootherFirstStep : public testing::TestWithParam<CoefficientCase>
{
};

TEST_P(SmootherFirstStep, RampsFromZeroAlongTheOnePoleCurve)
{
    const auto c = GetParam();
    ParameterSmoother smoother;
    smoother.prepare(c.rate, c.cutoff);
    std::vector<float> out(4096);
    smoother.fill(1.0f, out.data(), 4096);
    // The tolerance is relative because the coefficients differ by a factor of ten between the
    // cases.
    EXPECT_NEAR(out[0], c.first, c.first * 1e-4f);
    const double pole = std::exp(-2.0 * pi * c.cutoff / c.rate);
    // Output i has already taken i + 1 steps towards the target, hence the exponent.
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(out[i], 1.0 - std::pow(pole, i + 1), 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, SmootherFirstStep,
                         testing::Values(CoefficientCase{48000.0f, 4.0f, 5.2346e-4f},
                                         CoefficientCase{48000.0f, 0.4f, 5.2359e-5f},
                                         CoefficientCase{44100.0f, 4.0f, 5.6974e-4f},
                                         CoefficientCase{44100.0f, 0.4f, 5.6989e-5f}));

TEST(ParameterSmoother, ConsecutiveBlocksContinueTheRamp)
{
    ParameterSmoother split, whole;
    split.prepare(48000.0f, 4.0f);
    whole.prepare(48000.0f, 4.0f);
    std::vector<float> a(512), b(512);
    split.fill(1.0f, a.data(), 256);
    split.fill(1.0f, a.data() + 256, 256);
    whole.fill(1.0f, b.data(), 512);
    EXPECT_EQ(a, b);
}

TEST(ParameterSmoother, ResetJumpsToTheNextTarget)
{
    ParameterSmoother smoother;
    smoother.prepare(48000.0f, 4.0f);
    std::vector<float> out(64);
    // These 64 samples leave the value near 0.026, far from both targets, so a ramp instead of a
    // jump would show at once in the next block.
    smoother.fill(0.8f, out.data(), 64);
    smoother.reset();
    smoother.fill(0.3f, out.data(), 64);
    for (const float v : out)
        EXPECT_EQ(v, 0.3f);
}

TEST(ParameterSmoother, EmptyFillAfterResetStillConsumesTheJump)
{
    ParameterSmoother smoother;
    smoother.prepare(48000.0f, 4.0f);
    smoother.reset();
    float untouched = 9.0f;
    // A count of 0 writes nothing, yet the target is taken over as the current value.
    smoother.fill(0.6f, &untouched, 0);
    EXPECT_EQ(untouched, 9.0f);
    EXPECT_EQ(smoother.getCurrentValue(), 0.6f);
    std::vector<float> out(16);
    smoother.fill(0.2f, out.data(), 16);
    // One step from 0.6 towards 0.2 covers 0.4 times 5.23e-4 and gives about 0.5998. If the jump
    // were still pending, the first output would be 0.2.
    EXPECT_LT(out[0], 0.6f);
    EXPECT_GT(out[0], 0.59f);
}

TEST(ParameterSmoother, LongRampMatchesThePlainRecursionAfterComingToRest)
{
    // Values come to rest a rounding step short of the target; the output must still be the
    // per-sample recursion to the bit.
    ParameterSmoother smoother;
    smoother.prepare(48000.0f, 4.0f);
    const float coefficient = static_cast<float>(1.0 - std::exp(-2.0 * pi / 12000.0));
    std::vector<float> out(512);
    float current = 0.0f;
    for (int block = 0; block < 500; ++block)
    {
        const float target = block < 250 ? 0.7f : 0.1f;
        smoother.fill(target, out.data(), 512);
        for (size_t i = 0; i < 512; ++i)
        {
            current = (target - current) * coefficient + current;
            ASSERT_EQ(out[i], current) << block << " " << i;
        }
    }
}
TEST(ParameterSmoother, SaysItIsAtRestExactlyWhenAFillWouldWriteOneValueAndChangeNothing)
{
    // Through a reset, a long ramp that comes to rest short of its target, a jump, and targets
    // of both zero signs: whenever the smoother says it is at rest, the next fill writes that
    // value throughout, and the fill after it does the same; whenever it says it is not, the
    // fill moves.
    ParameterSmoother smoother;
    smoother.prepare(48000.0f, 4.0f);
    smoother.reset();
    const float targets[] = {0.5f, 0.5f, 0.25f, 0.25f, 0.0f, -0.0f, -0.0f, 0.0f};
    std::vector<float> out(4096);
    int rests = 0;
    for (int block = 0; block < 400; ++block)
    {
        const float target = targets[(block / 50) % 8];
        float resting = 0.0f;
        const bool atRest = smoother.isAtRest(target, resting);
        smoother.fill(target, out.data(), 4096);
        bool oneValue = true;
        for (const float v : out)
            oneValue = oneValue && std::signbit(v) == std::signbit(resting) && v == resting;
        if (atRest)
        {
            ++rests;
            ASSERT_TRUE(oneValue) << "block " << block;
            float again = 0.0f;
            ASSERT_TRUE(smoother.isAtRest(target, again)) << "block " << block;
            ASSERT_EQ(std::signbit(again), std::signbit(resting));
            ASSERT_EQ(again, resting);
        }
        else if (block > 0)
        {
            // The first fill after the reset jumps to its target, which is a change of its own.
            ASSERT_FALSE(oneValue) << "block " << block;
        }
    }
    EXPECT_GT(rests, 100);
}
} // namespace

/*
 * Drives the crossfading delay with noise and tones and compares it with three kinds of reference:
 * an all-pass model computed here in double precision, delays held at one fixed time, and the same
 * delays run separately instead of together. A delay takes one time in seconds per input sample
 * and keeps its memory between calls, so several tests feed one long signal in consecutive blocks
 * of 500 and expect the block edges to leave no trace. It needs its sample rate through prepare
 * before it produces output. Comparisons between ways of running the same delays allow no
 * tolerance, so even a different rounding fails them.
 */
#include "TestSignals.h"
#include "engine/CrossfadeDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using engine_test::pi;

// Being a power of two, this rate turns the times of the cases into whole samples without
// rounding: 0.25 s is exactly 8192 samples.
constexpr float exactRate = 32768.0f;

std::vector<float> noise(size_t n)
{
    return engine_test::noise(n, 4242);
}

/** The first-order all-pass with D = 0.1 on a whole-sample delay: y = (x[n-k] - y) eta +
    x[n-k-1]. */
std::vector<float> allpassDelayed(const std::vector<float>& x, size_t k)
{
    // This is (1 - D) / (1 + D), about 0.818. At low frequencies the all-pass then delays by (1 -
    // eta) / (1 + eta) = 0.1 sample on top of the k whole ones.
    const double eta = 0.9 / 1.1;
    std::vector<float> y(x.size());
    double state = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        // Input before the first sample counts as silence. The comparison must guard the index
        // because n - k is unsigned and would wrap for n below k.
        const double now = n >= k ? x[n - k] : 0.0;
        const double before = n >= k + 1 ? x[n - k - 1] : 0.0;
        // On the right, state still holds the previous output, which closes the recursion. It
        // stays in double and is rounded to float only when stored.
        state = (now - state) * eta + before;
        y[n] = static_cast<float>(state);
    }
    return y;
}

// A constant delay time and the whole-sample delay it must act as; negative and NaN times must act
// as zero.
struct ConstantCase
{
    const char* name;
    float seconds;
    size_t samples;
};

std::ostream& operator<<(std::ostream& out, const ConstantCase& c)
{
    return out << c.name;
}

class CrossfadeDelayConstant : public testing::TestWithParam<ConstantCase>
{
};

TEST_P(CrossfadeDelayConstant, IsTheAllPassInterpolatedDelayThroughEveryCrossfade)
{
    const auto c = GetParam();
    CrossfadeDelay delay;
    delay.prepare(exactRate);
    // Three seconds of input leave two seconds of delayed noise to compare even at the longest
    // delay, one second.
    const auto in = noise(3 * 32768);
    const auto expected = allpassDelayed(in, c.samples);
    // Input and output share this buffer, so a block must survive being overwritten while it is
    // read. The reference comes from the untouched copy.
    auto buffer = in;
    const std::vector<float> times(buffer.size(), c.seconds);
    for (size_t start = 0; start < buffer.size(); start += 500)
    {
        // The last block is shorter: 98304 samples make 196 blocks of 500 and one of 304.
        const int n = static_cast<int>(std::min<size_t>(500, buffer.size() - start));
        delay.process(buffer.data() + start, times.data() + start, buffer.data() + start, n);
    }
    // Checking from sample 0 also demands silence until the delay has passed, with no fade-in from
    // another delay time.
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_NEAR(buffer[i], expected[i], 2e-6f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Times, CrossfadeDelayConstant,
    testing::Values(ConstantCase{"Zero", 0.0f, 0}, ConstantCase{"Negative", -0.3f, 0},
                    ConstantCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
                    ConstantCase{"OneSample", 1.0f / exactRate, 1},
                    ConstantCase{"QuarterSecond", 0.25f, 8192},
                    ConstantCase{"OneSecond", 1.0f, 32768}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CrossfadeDelay, StepFromZeroToAQuarterSecondCrossfadesWithoutAPitchGlide)
{
    constexpr float rate = 48000.0f;
    // A quarter second is 12000 samples here, so at the step the new tap already finds the tone,
    // at sample 8000, and not the silence before the start.
    constexpr size_t stepAt = 20000;
    constexpr size_t n = 48000;
    std::vector<float> in(n), times(n);
    for (size_t i = 0; i < n; ++i)
    {
        // 0.25 s holds 250.25 periods of 1001 Hz, so the old and the new tap are a quarter period
        // apart. Two such tones cannot cancel in a mix, and the zero crossings stay well defined
        // throughout the fade.
        in[i] = static_cast<float>(std::sin(2.0 * pi * 1001.0 * i / rate));
        times[i] = i < stepAt ? 0.0f : 0.25f;
    }
    CrossfadeDelay stepped, undelayed, delayed;
    for (auto* d : {&stepped, &undelayed, &delayed})
        d->prepare(rate);
    std::vector<float> out(n), before(n), after(n);
    const std::vector<float> zeros(n, 0.0f), quarter(n, 0.25f);
    stepped.process(in.data(), times.data(), out.data(), n);
    undelayed.process(in.data(), zeros.data(), before.data(), n);
    delayed.process(in.data(), quarter.data(), after.data(), n);

    for (size_t i = 0; i < stepAt; ++i)
        ASSERT_EQ(out[i], before[i]) << i;
    // The fade must be over 9600 samples, or 0.2 s, after the step. From there a small tolerance
    // replaces the exact comparison used before the step.
    for (size_t i = stepAt + 9600; i < n; ++i)
        ASSERT_NEAR(out[i], after[i], 1e-5f) << i;

    // Through the crossfade every half period of the 1001 Hz tone stays 23.98 samples long.
    double lastCrossing = -1.0;
    for (size_t i = stepAt; i < stepAt + 9600; ++i)
    {
        if ((out[i - 1] < 0.0f) != (out[i] < 0.0f))
        {
            // Places the crossing between the two samples on a straight line: 0.3 followed by -0.1
            // gives 0.75 past i - 1. The divisor cannot be zero because just one of the two values
            // is negative.
            const double crossing = static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]);
            if (lastCrossing >= 0.0)
            {
                // A gliding read position would have to fall back 12000 samples within these 9600
                // and would stretch or reverse the tone; a crossfade shifts it by only a quarter
                // period, about 12 samples, spread over some 400 crossings.
                ASSERT_NEAR(crossing - lastCrossing, rate / 2002.0, 0.5) << i;
            }
            lastCrossing = crossing;
        }
    }
}

TEST(CrossfadeDelay, UnpreparedLeavesTheOutputUntouched)
{
    CrossfadeDelay delay;
    // The 7.0 differs from both silence and the input, so writing either would be noticed.
    std::vector<float> in(64, 1.0f), times(64, 0.0f), out(64, 7.0f);
    delay.process(in.data(), times.data(), out.data(), 64);
    for (const float v : out)
        EXPECT_EQ(v, 7.0f);
}

TEST(CrossfadeDelay, ResetSilencesTheMemory)
{
    CrossfadeDelay delay;
    delay.prepare(exactRate);
    auto in = noise(20000);
    const std::vector<float> times(in.size(), 0.1f);
    delay.process(in.data(), times.data(), in.data(), static_cast<int>(in.size()));
    delay.reset();
    // The delay is about 3277 samples, so without the reset all 3000 outputs would still come from
    // the stored noise.
    std::vector<float> zeros(3000, 0.0f);
    delay.process(zeros.data(), times.data(), zeros.data(), 3000);
    for (const float v : zeros)
        ASSERT_EQ(v, 0.0f);
}
// A pair run on shared delay times must give exactly what two separate delays give, also while the
// times move and the taps cross their wrap points, and after the two have drifted apart.
TEST(CrossfadeDelay, PairGivesExactlyWhatTwoSeparateDelaysGive)
{
    constexpr int length = 48000;
    const auto left = engine_test::noise(length, 1);
    const auto right = engine_test::noise(length, 2);
    std::vector<float> times(length);
    // The delay grows steadily from 2400 towards 12000 samples, so the taps keep having to move.
    for (int i = 0; i < length; ++i)
        times[static_cast<size_t>(i)] = 0.05f + 0.2f * static_cast<float>(i) / length;

    CrossfadeDelay separateLeft, separateRight, pairLeft, pairRight;
    for (auto* delay : {&separateLeft, &separateRight, &pairLeft, &pairRight})
        delay->prepare(48000.0f);

    // The right pair member misses one block, so the pair must notice and fall back.
    const int skipped = 20000;
    std::vector<float> expectedLeft(length), expectedRight(length), pairedLeft(length),
        pairedRight(length);
    for (int start = 0; start < length; start += 500)
    {
        const int n = std::min(500, length - start);
        const auto offset = static_cast<size_t>(start);
        separateLeft.process(left.data() + offset, times.data() + offset,
                             expectedLeft.data() + offset, n);
        // The separate right delay skips the same block, which keeps it a valid reference; both
        // right outputs stay zero there. The skipped start has to be a multiple of 500 for this
        // branch to be reached.
        if (start != skipped)
            separateRight.process(right.data() + offset, times.data() + offset,
                                  expectedRight.data() + offset, n);
        if (start == skipped)
            pairLeft.process(left.data() + offset, times.data() + offset,
                             pairedLeft.data() + offset, n);
        else
            CrossfadeDelay::processPair(pairLeft, pairRight, left.data() + offset,
                                        right.data() + offset, times.data() + offset,
                                        pairedLeft.data() + offset, pairedRight.data() + offset, n);
    }
    EXPECT_EQ(pairedLeft, expectedLeft);
    EXPECT_EQ(pairedRight, expectedRight);
}
} // namespace

// Two pairs run as the plug-in's pre-delays run (one on the times, one on their negation) must
// give exactly what each pair gives on its own, also after one pair has restarted alone (out of
// step, so the call must notice and fall back) and after both restart together.
TEST(CrossfadeDelay, PairsOnNegatedTimesGiveExactlyWhatEachPairGivesOnItsOwn)
{
    constexpr int length = 60000;
    std::vector<std::vector<float>> inputs;
    for (unsigned channel = 0; channel < 4; ++channel)
        inputs.push_back(engine_test::noise(length, 10 + channel));
    std::vector<float> times(length), negated(length);
    for (size_t i = 0; i < times.size(); ++i)
    {
        // The sine changes sign about every 10472 samples. Negative times act as zero delay, so
        // one pair is delayed while the other is not, and the roles swap several times.
        times[i] = 0.3f * static_cast<float>(std::sin(0.0003 * static_cast<double>(i)));
        negated[i] = -times[i];
    }

    CrossfadeDelay alone[4], together[4];
    for (auto* group : {alone, together})
        for (int d = 0; d < 4; ++d)
            group[d].prepare(48000.0f);
    std::vector<std::vector<float>> expected(4, std::vector<float>(length)),
        actual(4, std::vector<float>(length));
    // Both positions are multiples of the block length, since the resets happen only at a block
    // start.
    constexpr int aloneRestart = 20000, allRestart = 41000;
    for (int start = 0; start < length; start += 500)
    {
        const int n = std::min(500, length - start);
        const auto offset = static_cast<size_t>(start);
        // Both groups get identical resets, so any difference in the outputs comes from how the
        // pairs are run.
        for (auto* group : {alone, together})
        {
            if (start == aloneRestart)
                for (int d = 2; d < 4; ++d)
                    group[d].reset();
            if (start == allRestart)
                for (int d = 0; d < 4; ++d)
                    group[d].reset();
        }
        const auto in = [&](size_t channel) { return inputs[channel].data() + offset; };
        const auto out = [&](std::vector<std::vector<float>>& signals, size_t channel)
        { return signals[channel].data() + offset; };
        CrossfadeDelay::processPair(alone[0], alone[1], in(0), in(1), times.data() + offset,
                                    out(expected, 0), out(expected, 1), n);
        CrossfadeDelay::processPair(alone[2], alone[3], in(2), in(3), negated.data() + offset,
                                    out(expected, 2), out(expected, 3), n);
        // Only the times are passed; the second pair has to derive their negation itself, while
        // the reference above gets it ready-made.
        CrossfadeDelay::processPairs(
            {together[0], together[1], in(0), in(1), out(actual, 0), out(actual, 1)},
            {together[2], together[3], in(2), in(3), out(actual, 2), out(actual, 3)},
            times.data() + offset, n);
    }
    for (size_t channel = 0; channel < 4; ++channel)
        EXPECT_EQ(actual[channel], expected[channel]) << "channel " << channel;
}

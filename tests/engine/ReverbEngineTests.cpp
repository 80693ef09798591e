#include "TestSignals.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
/** Parameter buffers at the plug-in's defaults, with a noise send on both channels. */
struct EngineBlock
{
    explicit EngineBlock(size_t n, unsigned seed = 7)
        : left(n), right(n), size(n, 0.3f), decayRoot(n, 0.928f), pitch(n, 12.0f),
          frequency(n, 0.5f), depth(n, 0.25f), brightness(n, 1.0f), outLeft(n), outRight(n)
    {
        engine_test::Noise source(seed);
        for (size_t i = 0; i < n; ++i)
        {
            left[i] = source.next();
            right[i] = source.next();
        }
    }

    void run(ReverbEngine& engine, bool stereo)
    {
        engine.process(left.data(), stereo ? right.data() : nullptr, size.data(), decayRoot.data(),
                       pitch.data(), frequency.data(), depth.data(), brightness.data(),
                       outLeft.data(), stereo ? outRight.data() : nullptr,
                       static_cast<int>(left.size()));
    }

    std::vector<float> left, right, size, decayRoot, pitch, frequency, depth, brightness, outLeft,
        outRight;
};

class EngineAt48k : public testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* e : {&a, &b, &c})
            e->prepare(48000.0f, 4096);
    }

    ReverbEngine a, b, c;
};

TEST_F(EngineAt48k, MonoRunsTheLeftTankAloneWhileTheLfoAdvances)
{
    // a: a mono block, then a stereo one; b: both stereo. The left channels agree throughout.
    EngineBlock first(4096, 1), second(4096, 2);
    first.run(a, false);
    const auto monoLeft = first.outLeft;
    first.run(b, true);
    EXPECT_EQ(monoLeft, first.outLeft);
    second.run(a, true);
    const auto rightAfterMono = second.outRight;

    // The right channel of the second block is a tank that never ran, driven by an LFO that ran
    // on through the mono block.
    Lfo lfo;
    lfo.phasePerHertz = 1.0f / 48000.0f;
    std::vector<float> modulation(4096), gain(4096);
    lfo.process(first.frequency.data(), modulation.data(), 4096);
    lfo.process(second.frequency.data(), modulation.data(), 4096);
    for (size_t i = 0; i < 4096; ++i)
    {
        modulation[i] *= second.depth[i] * 0.002f;
        gain[i] = second.decayRoot[i] * 0.3535f;
    }
    ReverbTank idle;
    idle.prepare(48000.0f);
    std::vector<float> expected(4096);
    idle.process(second.right.data(), second.size.data(), gain.data(), second.pitch.data(),
                 modulation.data(), second.brightness.data(), 0.0001f, expected.data(), 4096);
    EXPECT_EQ(rightAfterMono, expected);
}

TEST_F(EngineAt48k, LfoPhaseCarriesAcrossReset)
{
    EngineBlock block(4096, 3);
    EngineBlock silence(4096, 4);
    silence.left.assign(4096, 0.0f);
    silence.right.assign(4096, 0.0f);

    block.run(a, true);
    a.reset();
    silence.run(b, true);
    b.reset();

    EngineBlock second(4096, 5);
    second.run(a, true);
    const auto afterReset = second.outLeft;
    second.run(b, true);
    EXPECT_EQ(afterReset, second.outLeft); // same LFO phase, tanks cleared in both

    second.run(c, true); // LFO still at its start: the modulation differs
    EXPECT_NE(afterReset, second.outLeft);
}

TEST_F(EngineAt48k, TheSameSendGivesTwoDifferentWetSignals)
{
    EngineBlock block(4096, 6);
    block.right = block.left;
    block.run(a, true);
    double difference = 0.0;
    for (size_t i = 0; i < 4096; ++i)
        difference += std::abs(block.outLeft[i] - block.outRight[i]);
    EXPECT_GT(difference, 0.1);
}

TEST_F(EngineAt48k, BlockLongerThanPreparedEqualsConsecutiveBlocks)
{
    ReverbEngine small;
    small.prepare(48000.0f, 100);
    EngineBlock block(4096, 8);
    block.run(small, true);
    const auto left = block.outLeft, right = block.outRight;
    block.run(a, true);
    EXPECT_EQ(left, block.outLeft);
    EXPECT_EQ(right, block.outRight);
}

TEST(ReverbEngine, UnpreparedOutputsSilence)
{
    ReverbEngine engine;
    EngineBlock block(512);
    block.outLeft.assign(512, 3.0f);
    block.outRight.assign(512, 3.0f);
    block.run(engine, true);
    for (size_t i = 0; i < 512; ++i)
    {
        ASSERT_EQ(block.outLeft[i], 0.0f);
        ASSERT_EQ(block.outRight[i], 0.0f);
    }
}

TEST_F(EngineAt48k, DecayZeroStopsAfterTheLongestEcho)
{
    // No feedback: after the send stops, nothing is left once the longest path (line 7 at
    // Size 0.3 plus the depth, or line 0 plus the shifter's buffer) has passed.
    EngineBlock block(4096, 9);
    block.decayRoot.assign(4096, 0.0f);
    block.pitch.assign(4096, 0.0f);
    block.run(a, true);
    EngineBlock quiet(4096);
    quiet.decayRoot.assign(4096, 0.0f);
    quiet.pitch.assign(4096, 0.0f);
    quiet.left.assign(4096, 0.0f);
    quiet.right.assign(4096, 0.0f);
    for (int blockIndex = 0; blockIndex < 7; ++blockIndex)
        quiet.run(a, true);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(quiet.outLeft[i], 0.0f, 1e-7f);
}

struct PoisonCase
{
    const char* name;
    float value;
    bool left;
};

std::ostream& operator<<(std::ostream& out, const PoisonCase& c)
{
    return out << c.name;
}

class PoisonedTank : public testing::TestWithParam<PoisonCase>
{
};

// A tank whose state turns non-finite (here through what its send carries; the processor silences
// such samples before they get here) is cleared at the end of that block: the block's output is
// silence and the next block sounds exactly as after a reset. The other tank runs on untouched.
TEST_P(PoisonedTank, IsClearedWithinTheBlockWhileTheOtherRunsOn)
{
    const auto& c = GetParam();
    ReverbEngine poisoned, cleared, clean;
    for (auto* engine : {&poisoned, &cleared, &clean})
        engine->prepare(48000.0f, 4096);

    EngineBlock before(4096, 11), spoiled(4096, 12), after(4096, 13);
    for (auto* engine : {&poisoned, &cleared, &clean})
        before.run(*engine, true);

    spoiled.run(clean, true);
    const auto cleanSpoiled = spoiled;
    auto& hit = c.left ? spoiled.left : spoiled.right;
    const auto original = hit;
    hit.assign(4096, 0.0f);
    spoiled.run(cleared, true); // the same block with the hit channel silent, then a reset
    cleared.reset();
    hit = original;
    hit[1000] = c.value;
    spoiled.run(poisoned, true);

    const auto& hitOutput = c.left ? spoiled.outLeft : spoiled.outRight;
    const auto& otherOutput = c.left ? spoiled.outRight : spoiled.outLeft;
    EXPECT_EQ(hitOutput, std::vector<float>(4096, 0.0f));
    EXPECT_EQ(otherOutput, c.left ? cleanSpoiled.outRight : cleanSpoiled.outLeft);

    after.run(poisoned, true);
    const auto recovered = after;
    after.run(cleared, true);
    EXPECT_EQ(c.left ? recovered.outLeft : recovered.outRight,
              c.left ? after.outLeft : after.outRight);
    after.run(clean, true);
    EXPECT_EQ(c.left ? recovered.outRight : recovered.outLeft,
              c.left ? after.outRight : after.outLeft);
}

INSTANTIATE_TEST_SUITE_P(
    NonFiniteSends, PoisonedTank,
    testing::Values(PoisonCase{"NaNLeft", std::numeric_limits<float>::quiet_NaN(), true},
                    PoisonCase{"InfinityLeft", std::numeric_limits<float>::infinity(), true},
                    PoisonCase{"MinusInfinityRight", -std::numeric_limits<float>::infinity(),
                               false},
                    PoisonCase{"NaNRight", std::numeric_limits<float>::quiet_NaN(), false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

/*
 * Compares the engine's tank with the literal network of ReferenceTank and with echoes calculated
 * by hand. TankInputs holds one value per sample for each parameter and feeds the same arrays to
 * either implementation, in blocks or one step at a time. A tank keeps its delay lines, shifter
 * and filters between calls, so block boundaries must not be audible and reset or prepare must
 * remove what earlier runs left. Other tests cover silence before preparation, empty blocks and
 * the effect of the offset.
 */
#include "ReferenceTank.h"
#include "TestSignals.h"
#include "engine/ReverbTank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using engine_test::pi;

/** Per-sample parameter buffers for one tank run. */
struct TankInputs
{
    // The defaults isolate the delay lines: no feedback, no shift, no modulation and the
    // low-passes fully open. The tests then fill in what they need.
    explicit TankInputs(size_t n)
        : input(n, 0.0f), size(n, 0.3f), gain(n, 0.0f), pitch(n, 0.0f), modulation(n, 0.0f),
          brightness(n, 1.0f), output(n, 0.0f)
    {
    }

    void run(ReverbTank& tank, float offset, int start, int n)
    {
        tank.process(input.data() + start, size.data() + start, gain.data() + start,
                     pitch.data() + start, modulation.data() + start, brightness.data() + start,
                     offset, output.data() + start, n);
    }

    // The last block is shortened to what remains. 60000 samples in blocks of 512 end with a block
    // of 96.
    void runAll(ReverbTank& tank, float offset, int blockSize)
    {
        const int total = static_cast<int>(input.size());
        for (int start = 0; start < total; start += blockSize)
            run(tank, offset, start, std::min(blockSize, total - start));
    }

    // Leaves the output buffer alone, so the expected signal can be computed before the tank under
    // test runs on the same inputs.
    std::vector<float> reference(testing_reference::ReferenceTank& tank, float offset) const
    {
        std::vector<float> out(input.size());
        for (size_t i = 0; i < input.size(); ++i)
            out[i] = tank.step(input[i], size[i], gain[i], pitch[i], modulation[i], brightness[i],
                               offset);
        return out;
    }

    std::vector<float> input, size, gain, pitch, modulation, brightness, output;
};

/** Every parameter moving: a gliding size and brightness, stepping and gliding pitch, the LFO
    modulation at full depth and a decay near its top. */
TankInputs movingInputs(size_t n, float rate, float decayRoot)
{
    TankInputs in(n);
    engine_test::Noise source(99);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        // Noise in the first half and silence in the second, so the decaying tail is compared too,
        // where the feedback alone produces the sound.
        in.input[i] = i < n / 2 ? source.next() : 0.0f;
        in.size[i] = static_cast<float>(0.5 + 0.5 * std::sin(2.0 * pi * 0.3 * t));
        // 0.3535 is about 1 / sqrt(8), which cancels the gain of the mixing matrix. A decay root
        // of 1 then loses very little per pass.
        in.gain[i] = decayRoot * 0.3535f;
        // Stretches of 20000 samples: one without shift, then two that follow a sine. The pitch
        // jumps at the borders between them.
        in.pitch[i] = (i / 20000) % 3 == 0 ? 0.0f : static_cast<float>(12.0 * std::sin(t));
        in.modulation[i] = static_cast<float>(0.002 * std::sin(2.0 * pi * 4.7 * t));
        // Brightness stands still for 30000 samples and glides for the next 30000, so both a
        // constant damping coefficient and one that changes from sample to sample are exercised.
        in.brightness[i] =
            (i / 30000) % 2 == 0 ? 0.7f : static_cast<float>(0.5 + 0.5 * std::cos(t));
    }
    return in;
}

struct ReferenceCase
{
    float rate;
    float decayRoot;
    int blockSize;
    float offset;
};

std::ostream& operator<<(std::ostream& out, const ReferenceCase& c)
{
    return out << c.rate << " Hz, decay root " << c.decayRoot << ", blocks of " << c.blockSize;
}

class TankAgainstLiteralReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(TankAgainstLiteralReference, LongRunMatchesWithinFloatRounding)
{
    const auto c = GetParam();
    const auto n = static_cast<size_t>(c.rate) * 6;
    auto in = movingInputs(n, c.rate, c.decayRoot);

    testing_reference::ReferenceTank reference;
    reference.prepare(c.rate);
    const auto expected = in.reference(reference, c.offset);

    // Run once before preparation and once at another rate first: neither may leave a damping
    // coefficient behind.
    ReverbTank tank;
    TankInputs early(256);
    early.runAll(tank, c.offset, 256);
    // Picks a rate that differs from the tested one, so a coefficient kept from this run would be
    // wrong afterwards.
    tank.prepare(c.rate == 96000.0f ? 44100.0f : 96000.0f);
    // Sound at the other rate also fills the delay lines and filters, which the final prepare has
    // to clear for the comparison to hold.
    early.input.assign(256, 0.5f);
    early.runAll(tank, c.offset, 256);
    tank.prepare(c.rate);
    in.runAll(tank, c.offset, c.blockSize);

    double peak = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        peak = std::max(peak, static_cast<double>(std::abs(expected[i])));
        // The fixed part covers samples near 0 and the relative part grows with the signal: an
        // expected 0.5 allows 6e-6. Exact equality is not asked for, since the two may round their
        // sums in a different order.
        ASSERT_NEAR(in.output[i], expected[i], 1e-6f + 1e-5f * std::abs(expected[i]))
            << "sample " << i;
    }
    // Two silent outputs would match as well, so the signal has to reach an audible level.
    EXPECT_GT(peak, 0.05);
}

// Block lengths of 37 and 100 do not divide the run evenly, and the decay root of 1 keeps rounding
// differences circulating the longest. At 16000 Hz the highest cutoff exceeds half the sample
// rate.
INSTANTIATE_TEST_SUITE_P(Runs, TankAgainstLiteralReference,
                         testing::Values(ReferenceCase{48000.0f, 0.928f, 512, -0.0001f},
                                         ReferenceCase{48000.0f, 1.0f, 100, 0.0001f},
                                         ReferenceCase{44100.0f, 0.5f, 37, -0.0001f},
                                         ReferenceCase{96000.0f, 0.8f, 1024, 0.0001f},
                                         ReferenceCase{16000.0f, 0.9f, 512, -0.0001f}));

struct EchoCase
{
    float size;
    float offset;
};

std::ostream& operator<<(std::ostream& out, const EchoCase& c)
{
    return out << "size " << c.size << ", offset " << c.offset;
}

class TankDecayZero : public testing::TestWithParam<EchoCase>
{
};

TEST_P(TankDecayZero, EachLineGivesOneEchoAtItsDelay)
{
    // Without feedback an impulse leaves each line once. The cubic's weights sum to 1 and
    // reproduce straight lines, so each echo's area is its line's share and its centre of mass
    // is the line's delay in samples.
    const auto c = GetParam();
    constexpr float rate = 48000.0f;
    const double factors[8] = {0.019, 0.061, 0.107, 0.163, 0.223, 0.271, 0.337, 0.397};
    // Leaves room after the longest echo, which the line limits to 48000 samples.
    const size_t n = 60000;
    TankInputs in(n);
    in.size.assign(n, c.size);
    in.input[0] = 1.0f;
    ReverbTank tank;
    tank.prepare(rate);
    in.runAll(tank, c.offset, 512);

    std::vector<bool> claimed(n, false);
    // Sums area and moment in a window around the expected place and marks the window as used. The
    // centre must be larger than before, because the subtraction is unsigned; the earliest echo
    // lies near sample 178.
    auto echo = [&](double centre, double share, size_t before, size_t after, double delayOffset)
    {
        double area = 0.0, moment = 0.0;
        const auto first = static_cast<size_t>(centre) - before;
        for (size_t i = first; i <= static_cast<size_t>(centre) + after; ++i)
        {
            area += in.output[i];
            moment += in.output[i] * static_cast<double>(i);
            claimed[i] = true;
        }
        // The read position is rounded to single precision near the buffer length (steps of
        // 1/256 sample at 48 kHz), which moves the sampled kernel a little from sample to sample.
        EXPECT_NEAR(area, share, 3e-3 * share) << "echo near " << centre;
        EXPECT_NEAR(moment / area, centre + delayOffset, 0.01) << "echo near " << centre;
    };

    const double base = 2.6667 * c.size + 0.2;
    for (int k = 1; k < 8; ++k)
    {
        const double seconds = factors[k] * base + (k % 2 == 0 ? c.offset : -c.offset);
        echo(std::min(seconds * rate, 48000.0), 0.25, 3, 3, 0.0);
    }

    // Line 0: a 0.15 direct share plus head 0's 1 / 9528 of the shifted share right away, and
    // the other head's (9527 / 9528) of 0.85 half a shifter buffer later, both through the two
    // one-pole low-passes (each of which delays by (1 - a) / a samples and passes DC unchanged).
    const double a = 1.0 - std::exp(-2.0 * pi * 25000.0 / rate);
    const double lag = 2.0 * (1.0 - a) / a;
    const double line0 = (factors[0] * base + c.offset) * rate;
    echo(line0, 0.25 * (0.15 + 0.85 / 9528.0), 3, 40, lag);
    echo(line0 + 9528.0, 0.25 * 0.85 * 9527.0 / 9528.0, 3, 40, lag);

    // Outside the marked windows the output must be silent, which excludes feedback and stray
    // echoes.
    for (size_t i = 0; i < n; ++i)
    {
        if (!claimed[i])
        {
            ASSERT_NEAR(in.output[i], 0.0f, 1e-7f) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TankDecayZero,
                         testing::Values(EchoCase{0.0f, -0.0001f}, EchoCase{0.0f, 0.0001f},
                                         EchoCase{0.3f, -0.0001f}, EchoCase{1.0f, 0.0001f}));

TEST(ReverbTank, UnpreparedOutputsSilence)
{
    ReverbTank tank;
    TankInputs in(300);
    in.input.assign(300, 1.0f);
    // Prefilled with 5 so that zeros can come from the tank alone: it must write silence, not just
    // leave the buffer as it was.
    in.output.assign(300, 5.0f);
    in.runAll(tank, 0.0001f, 300);
    for (const float v : in.output)
        EXPECT_EQ(v, 0.0f);
}

TEST(ReverbTank, NoSamplesTouchesNothing)
{
    ReverbTank tank;
    tank.prepare(48000.0f);
    TankInputs in(4);
    in.output.assign(4, 5.0f);
    in.run(tank, 0.0f, 0, 0);
    // A negative count is treated like an empty block.
    in.run(tank, 0.0f, 0, -3);
    for (const float v : in.output)
        EXPECT_EQ(v, 5.0f);
}

TEST(ReverbTank, ResetSilencesAtOnce)
{
    // A decay root of 1 leaves plenty of sound in the tank, and the gliding pitch moves the
    // shifter's heads.
    auto loud = movingInputs(48000, 48000.0f, 1.0f);
    ReverbTank tank, fresh;
    tank.prepare(48000.0f);
    fresh.prepare(48000.0f);
    loud.runAll(tank, -0.0001f, 512);
    tank.reset();

    TankInputs a(20000), b(20000);
    a.input[10] = b.input[10] = 1.0f;
    // With feedback on, any remainder in the lines would keep circulating and show up against the
    // fresh tank during the 20000 samples.
    a.gain.assign(20000, 0.3f);
    b.gain.assign(20000, 0.3f);
    a.runAll(tank, -0.0001f, 512);
    b.runAll(fresh, -0.0001f, 512);
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(a.output[i], b.output[i]) << i;
}

TEST(ReverbTank, OppositeOffsetsDecorrelateTheChannels)
{
    auto in = movingInputs(24000, 48000.0f, 0.9f);
    ReverbTank left, right;
    left.prepare(48000.0f);
    right.prepare(48000.0f);
    in.runAll(left, -0.0001f, 512);
    // Copied because the second run writes into the same output buffer.
    const auto leftOut = in.output;
    // Inputs and parameters are the same and just the sign of the offset changes. That moves each
    // line by 0.0002 s between the channels, about 9.6 samples at 48000 Hz.
    in.runAll(right, 0.0001f, 512);
    double difference = 0.0;
    for (size_t i = 0; i < 24000; ++i)
        difference += std::abs(leftOut[i] - in.output[i]);
    EXPECT_GT(difference, 1.0);
}
} // namespace

/*
 * Tests a pitch shifter that reads a circular buffer with two crossfaded heads half a buffer
 * apart. prepare sizes the buffer from the sample rate, process takes one sample and a shift in
 * semitones, and processBlock must give the same bits as repeated process calls. At zero semitones
 * the heads stand still relative to the writing, so the output can be predicted sample by sample.
 * For other shifts the tests measure the frequency, check that values stay finite, or compare two
 * instances.
 */
#include "TestSignals.h"
#include "engine/PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using engine_test::pi;

std::vector<float> noise(size_t n)
{
    return engine_test::noise(n, 12345);
}

/** Frequency estimated from the rate of sign changes. */
double zeroCrossingFrequency(const std::vector<float>& x, double rate)
{
    // A sine changes sign twice per cycle, hence the factor 2. Three seconds of 440 Hz at 48000 Hz
    // hold about 2640 changes in 144000 samples, which gives 440. The signal must not be empty,
    // since its size is the divisor.
    int crossings = 0;
    for (size_t n = 1; n < x.size(); ++n)
        if ((x[n - 1] < 0.0f) != (x[n] < 0.0f))
            ++crossings;
    return crossings * rate / (2.0 * static_cast<double>(x.size()));
}

// A sample rate with the buffer length expected for it, in samples.
struct RateCase
{
    float rate;
    size_t length;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c)
{
    return out << c.rate;
}

class PitchShifterAtZeroSemitones : public testing::TestWithParam<RateCase>
{
};

TEST_P(PitchShifterAtZeroSemitones, DelaysByHalfItsBufferOverManyWraps)
{
    // Even lengths: head 1 reads exactly length / 2 back with weight (fade - 1) / fade and head 0
    // the current input with weight 1 / fade. Several buffer lengths pass, so head 1's read
    // position also lands exactly on the buffer end now and then.
    const auto c = GetParam();
    PitchShifter shifter;
    shifter.prepare(96000.0f); // a different size first: preparing again must resize
    shifter.prepare(c.rate);
    // At 48000 Hz this is 9528, so head 1 carries 9527 / 9528 of the output. Until 9528 samples
    // have been written, it reads silence and just the small share of head 0 is heard.
    const size_t half = c.length / 2;
    const float fade = static_cast<float>(half);
    const auto in = noise(4 * c.length);
    for (size_t n = 0; n < in.size(); ++n)
    {
        const float delayed = n >= half ? in[n - half] : 0.0f;
        const float expected = delayed * ((fade - 1.0f) / fade) + in[n] / fade;
        ASSERT_NEAR(shifter.process(in[n], 0.0f), expected, 1e-6f) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchShifterAtZeroSemitones,
                         testing::Values(RateCase{48000.0f, 19056}, RateCase{96000.0f, 38112},
                                         RateCase{32000.0f, 12704}));

TEST(PitchShifter, OddLengthAt44k1DelaysByHalfASampleMoreThanHalfTheBufferRoundedDown)
{
    // 17507 samples: head 1 sits 8753.5 samples back, so an impulse comes out around there.
    PitchShifter shifter;
    shifter.prepare(44100.0f);
    double sum = 0.0, moment = 0.0;
    for (int n = 0; n < 17507; ++n)
    {
        const float y = shifter.process(n == 0 ? 1.0f : 0.0f, 0.0f);
        // Head 0 passes a small share of the impulse at step 0. Starting past 8000 keeps that
        // share out of the sum, whose tolerance is about as small.
        if (n > 8000)
        {
            sum += y;
            moment += y * n;
        }
    }
    EXPECT_NEAR(sum, 8752.5 / 8753.0, 1e-4);
    // The centre of mass reveals a delay that falls between two samples: equal parts at 8753 and
    // 8754 average to 8753.5.
    EXPECT_NEAR(moment / sum, 8753.5, 1e-3);
}

// The expected frequency is 440 times 2 to the power of semitones / 12, so 12 doubles it and -12
// halves it.
struct ShiftCase
{
    float semitones;
    double outHz;
};

std::ostream& operator<<(std::ostream& out, const ShiftCase& c)
{
    return out << c.semitones;
}

class PitchShifterSine : public testing::TestWithParam<ShiftCase>
{
};

TEST_P(PitchShifterSine, ComesOutAtTheShiftedFrequency)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    PitchShifter shifter;
    shifter.prepare(static_cast<float>(rate));
    std::vector<float> out;
    for (int n = 0; n < 4 * 48000; ++n)
    {
        const float y =
            shifter.process(static_cast<float>(std::sin(2.0 * pi * 440.0 * n / rate)), c.semitones);
        // The first second is dropped because the buffer of 19056 samples starts out silent. The
        // remaining three seconds include crossfades, which disturb some sign changes; the
        // tolerance of one percent leaves room for them.
        if (n >= 48000)
            out.push_back(y);
    }
    EXPECT_NEAR(zeroCrossingFrequency(out, rate), c.outHz, 0.01 * c.outHz);
}

INSTANTIATE_TEST_SUITE_P(Shifts, PitchShifterSine,
                         testing::Values(ShiftCase{0.0f, 440.0}, ShiftCase{12.0f, 880.0},
                                         ShiftCase{-12.0f, 220.0}));

TEST(PitchShifter, NaNShiftActsAsZeroSemitones)
{
    PitchShifter a, b;
    a.prepare(48000.0f);
    b.prepare(48000.0f);
    // Longer than the 19056 slot buffer, so the comparison includes a wrap.
    const auto in = noise(30000);
    for (const float x : in)
        ASSERT_EQ(a.process(x, std::numeric_limits<float>::quiet_NaN()), b.process(x, 0.0f));
}

class PitchShifterExtremeShift : public testing::TestWithParam<float>
{
};

TEST_P(PitchShifterExtremeShift, StaysInsideItsBuffer)
{
    PitchShifter shifter;
    shifter.prepare(48000.0f);
    const auto in = noise(40000);
    // Every third sample asks for the extreme shift and the others for 7 semitones, so ordinary
    // reads follow from wherever the extreme step left the heads.
    for (size_t n = 0; n < in.size(); ++n)
        ASSERT_TRUE(std::isfinite(shifter.process(in[n], n % 3 == 0 ? GetParam() : 7.0f)));
}

// 171.5 semitones mean a speed ratio of about 20055, more than the 19056 slots of the buffer, so
// one step can exceed a whole round. 1000 semitones go far beyond that, and -1000 bring the ratio
// close to 0.
INSTANTIATE_TEST_SUITE_P(Shifts, PitchShifterExtremeShift,
                         testing::Values(std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), 1000.0f, -1000.0f,
                                         171.5f));

TEST(PitchShifter, ResetSilencesAndRestartsTheHeads)
{
    PitchShifter shifter;
    shifter.prepare(48000.0f);
    // Fills the buffer with noise and moves the heads away from their starting places, so both
    // kinds of state have to be undone by the reset.
    for (const float x : noise(25000))
        shifter.process(x, 5.0f);
    shifter.reset();
    // Only head 0's 1 / fade share of the current input passes during the first half buffer.
    for (int n = 0; n < 9528; ++n)
        ASSERT_NEAR(shifter.process(1.0f, 0.0f), 1.0f / 9528.0f, 1e-7f) << n;
}

// The shift runs linearly from the first value towards the second over the whole signal; equal
// values keep it constant.
struct GlideCase
{
    const char* name;
    float from;
    float to;
};

std::ostream& operator<<(std::ostream& out, const GlideCase& c)
{
    return out << c.name;
}

class PitchShifterBlocks : public testing::TestWithParam<GlideCase>
{
};

TEST_P(PitchShifterBlocks, MatchStepByStepWhileTheHeadsPassTheWriteHead)
{
    // Long enough for several crossfades, so that each head passes the write head repeatedly.
    const auto c = GetParam();
    PitchShifter a, b;
    a.prepare(44100.0f);
    b.prepare(44100.0f);
    const auto in = noise(120000);
    std::vector<float> semitones(in.size()), out(in.size());
    for (size_t n = 0; n < in.size(); ++n)
        semitones[n] =
            c.from + (c.to - c.from) * static_cast<float>(n) / static_cast<float>(in.size());
    // 120000 is a multiple of 1000, so the last block ends exactly at the end of the buffers.
    for (size_t start = 0; start < in.size(); start += 1000)
        a.processBlock(in.data() + start, semitones.data() + start, out.data() + start, 1000);
    // The second shifter gets the same input and shifts one sample at a time. At an octave up a
    // head gains one sample per step on the writing, so it goes round the 17507 slots more than
    // six times in this run.
    for (size_t n = 0; n < in.size(); ++n)
        ASSERT_EQ(out[n], b.process(in[n], semitones[n])) << n;
}

// The nearly still case drifts very slowly and changes direction halfway, which keeps the heads
// close to where they started.
INSTANTIATE_TEST_SUITE_P(Shifts, PitchShifterBlocks,
                         testing::Values(GlideCase{"Zero", 0.0f, 0.0f},
                                         GlideCase{"OctaveUp", 12.0f, 12.0f},
                                         GlideCase{"OctaveDown", -12.0f, -12.0f},
                                         GlideCase{"Glide", -12.0f, 12.0f},
                                         GlideCase{"NearlyStill", 0.01f, -0.01f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PitchShifter, UnpreparedOutputsSilence)
{
    PitchShifter shifter;
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(shifter.process(1.0f, 0.0f), 0.0f);
}
} // namespace

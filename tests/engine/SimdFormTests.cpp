// The scalar, SSE2 and AVX2 forms of the kernels must give the same output to the bit. Each test
// runs the same input through every form this build and this processor offer and compares the
// bit patterns against the scalar form's.
#include "SimdVariable.h"
#include "TestSignals.h"
#include "engine/CrossfadeDelay.h"
#include "engine/DelayLine.h"
#include "engine/Lfo.h"
#include "engine/PitchShifter.h"
#include "engine/ReverbEngine.h"
#include "engine/ReverbTank.h"
#include "engine/SimdForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using vesperine::simd::Form;

/** Every form from the scalar one up to the best this machine runs. */
std::vector<Form> formsToCompare()
{
    std::vector<Form> forms{Form::scalar};
    for (const Form form : {Form::sse2, Form::avx2})
        if (form <= vesperine::simd::bestForm())
            forms.push_back(form);
    return forms;
}

std::vector<std::uint32_t> bits(const std::vector<float>& v)
{
    std::vector<std::uint32_t> out(v.size());
    std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
    return out;
}

/** Index of the first sample whose bits differ, or -1. */
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto x = bits(a), y = bits(b);
    if (x.size() != y.size())
        return 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i])
            return static_cast<long>(i);
    return -1;
}

/** Runs render once per form and requires every form's output to be the scalar form's. */
template <typename Render>
void expectSameInEveryForm(Render render)
{
    const auto forms = formsToCompare();
    const auto reference = render(Form::scalar);
    for (const Form form : forms)
    {
        const auto out = render(form);
        ASSERT_EQ(out.size(), reference.size());
        for (size_t channel = 0; channel < out.size(); ++channel)
            EXPECT_EQ(firstDifference(out[channel], reference[channel]), -1)
                << vesperine::simd::formName(form) << ", channel " << channel;
    }
}

struct EngineCase
{
    float rate;
    int blockSize;
};

std::ostream& operator<<(std::ostream& out, const EngineCase& c)
{
    return out << c.rate << " Hz in blocks of " << c.blockSize;
}

class EngineInEveryForm : public testing::TestWithParam<EngineCase>
{
};

/** Every parameter moving, with jumps of Size and Pitch that move the delay taps by many samples
    at once, and a send that stops half way so the tail rings out. */
TEST_P(EngineInEveryForm, GivesTheScalarOutputToTheBit)
{
    const auto c = GetParam();
    const auto n = static_cast<size_t>(c.rate * 2.5f);
    const auto left = engine_test::noise(n, 3), right = engine_test::noise(n, 4);
    std::vector<float> size(n), decayRoot(n), pitch(n), frequency(n), depth(n), brightness(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / static_cast<double>(c.rate);
        size[i] = (i / 7000) % 2 == 0 ? 0.3f : static_cast<float>(0.6 + 0.4 * std::sin(3.0 * t));
        decayRoot[i] = (i / 11000) % 3 == 0 ? 1.0f : 0.93f;
        pitch[i] = (i / 5000) % 4 == 0 ? 12.0f : static_cast<float>(-12.0 * std::sin(t));
        frequency[i] = static_cast<float>(0.5 + 4.5 * std::abs(std::sin(0.7 * t)));
        depth[i] = 1.0f;
        brightness[i] = static_cast<float>(0.5 + 0.5 * std::cos(2.0 * t));
    }
    std::vector<float> sendLeft(left), sendRight(right);
    std::fill(sendLeft.begin() + static_cast<long>(n / 2), sendLeft.end(), 0.0f);
    std::fill(sendRight.begin() + static_cast<long>(n / 2), sendRight.end(), 0.0f);

    expectSameInEveryForm(
        [&](Form form)
        {
            ReverbEngine engine;
            engine.prepare(c.rate, c.blockSize, form);
            std::vector<std::vector<float>> out(2, std::vector<float>(n));
            for (size_t start = 0; start < n; start += static_cast<size_t>(c.blockSize))
            {
                const int count =
                    static_cast<int>(std::min(static_cast<size_t>(c.blockSize), n - start));
                engine.process(sendLeft.data() + start, sendRight.data() + start,
                               size.data() + start, decayRoot.data() + start, pitch.data() + start,
                               frequency.data() + start, depth.data() + start,
                               brightness.data() + start, out[0].data() + start,
                               out[1].data() + start, count);
            }
            return out;
        });
}

INSTANTIATE_TEST_SUITE_P(Blocks, EngineInEveryForm,
                         testing::Values(EngineCase{48000.0f, 512}, EngineCase{48000.0f, 1},
                                         EngineCase{48000.0f, 37}, EngineCase{44100.0f, 64},
                                         EngineCase{96000.0f, 2048}, EngineCase{16000.0f, 100}));

/** Delays that jump anywhere each sample, across the buffer's end, below zero, beyond the
    capacity and NaN: the reads leave the consecutive fast path and wrap. */
TEST(DelayLineInEveryForm, ScatteredDelaysGiveTheScalarReadsToTheBit)
{
    constexpr float rate = 48000.0f;
    constexpr int n = 4096;
    const auto input = engine_test::noise(n, 5);
    auto delays = engine_test::noise(n, 6);
    for (size_t i = 0; i < delays.size(); ++i)
    {
        delays[i] = 0.01f + 1.1f * (delays[i] + 0.5f);
        if (i % 97 == 0)
            delays[i] = -0.01f;
        if (i % 89 == 0)
            delays[i] = std::numeric_limits<float>::quiet_NaN();
    }
    expectSameInEveryForm(
        [&](Form form)
        {
            DelayLine line;
            line.prepare(rate, form);
            std::vector<std::vector<float>> out(2, std::vector<float>(n));
            // A second of history first, so the reads that wrap find real samples.
            for (int block = 0; block < 12; ++block)
                line.writeBlock(engine_test::noise(n, static_cast<unsigned>(block)).data(), n);
            constexpr int chunk = 48;
            for (int start = 0; start < n; start += chunk)
            {
                const int count = std::min(chunk, n - start);
                out[1][static_cast<size_t>(start)] =
                    line.readBlock(delays.data() + start, out[0].data() + start, count);
                line.writeBlock(input.data() + start, count);
            }
            return out;
        });
}

/** Eight lines read together over chunks of every length up to one, several below 8. First
    they glide slowly, each line's reads passing the end of its buffer at another alignment to
    the groups of eight; then they jump anywhere, below zero, beyond the capacity and to NaN.
    Each line must read what it reads alone in the scalar form. */
TEST(DelayLineInEveryForm, LinesReadTogetherGiveEachLineItsScalarReads)
{
    constexpr float rate = 48000.0f;
    constexpr int lineCount = 8, n = 6000;
    std::vector<float> base(n);
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = 0.5f + 0.3f * std::sin(static_cast<float>(i) / 300000.0f);
    std::vector<std::vector<float>> modulation(lineCount), input(lineCount);
    for (int k = 0; k < lineCount; ++k)
    {
        auto& m = modulation[static_cast<size_t>(k)];
        m = engine_test::noise(n, 40 + static_cast<unsigned>(k));
        input[static_cast<size_t>(k)] = engine_test::noise(n, 50 + static_cast<unsigned>(k));
        for (size_t i = 0; i < m.size(); ++i)
        {
            if (i < 4000)
                m[i] = 1.0e-7f * static_cast<float>(i % 700);
            else if (i % 11 == static_cast<size_t>(k))
                m[i] = std::numeric_limits<float>::quiet_NaN();
            else if (i % 13 == static_cast<size_t>(k))
                m[i] = -2.0f;
            else if (i % 17 == static_cast<size_t>(k))
                m[i] = 2.0f;
        }
    }
    // The history below leaves the write slot at 5246; near step 2400 each line's delay is its
    // slot, three samples apart from line to line, so its reads pass the end of the buffer.
    const float factors[lineCount] = {0.019f, 0.061f, 0.107f, 0.163f, 0.223f, 0.271f, 0.337f, 0.6f};
    float offsets[lineCount];
    for (int k = 0; k < lineCount; ++k)
        offsets[k] = static_cast<float>(7646 + 3 * k) / rate - factors[k] * base[2400];
    expectSameInEveryForm(
        [&](Form form)
        {
            DelayLine lines[lineCount];
            std::vector<std::vector<float>> out(2 * lineCount, std::vector<float>(n));
            for (int k = 0; k < lineCount; ++k)
            {
                lines[k].prepare(rate, form);
                // Over a second of history first, so that reads and writes wrap.
                for (int block = 0; block < 13; ++block)
                    lines[k].writeBlock(
                        engine_test::noise(4096, static_cast<unsigned>(block + k)).data(), 4096);
            }
            const float* modulations[lineCount];
            for (int k = 0; k < lineCount; ++k)
                modulations[k] = modulation[static_cast<size_t>(k)].data();
            for (int start = 0, length = 1; start < n; start += length, length = length % 64 + 1)
            {
                const int count = std::min(length, n - start);
                const float* chunkModulations[lineCount];
                float* reads[lineCount];
                float shortest[lineCount];
                for (int k = 0; k < lineCount; ++k)
                {
                    chunkModulations[k] = modulations[k] + start;
                    reads[k] = out[static_cast<size_t>(k)].data() + start;
                }
                DelayLine::readBlocks(lines, lineCount,
                                      {base.data() + start, factors, offsets, chunkModulations},
                                      reads, shortest, count);
                for (int k = 0; k < lineCount; ++k)
                {
                    out[static_cast<size_t>(lineCount + k)][static_cast<size_t>(start)] =
                        shortest[k];
                    lines[k].writeBlock(input[static_cast<size_t>(k)].data() + start, count);
                }
            }
            return out;
        });
}

/** Frequencies that move every sample, run backwards, stop, and turn NaN, infinite or a whole
    cycle per sample and more (which hold the phase), in blocks of every length up to 100: the
    values and the phase must be the scalar form's. */
TEST(LfoInEveryForm, GivesTheScalarValuesToTheBit)
{
    constexpr int n = 20000;
    auto frequency = engine_test::noise(n, 60);
    for (size_t i = 0; i < frequency.size(); ++i)
    {
        frequency[i] *= 40000.0f;
        if (i % 31 == 0)
            frequency[i] = std::numeric_limits<float>::quiet_NaN();
        if (i % 37 == 0)
            frequency[i] = -std::numeric_limits<float>::infinity();
        if (i % 41 == 0)
            frequency[i] = 48000.0f;
        if (i % 43 == 0)
            frequency[i] = 0.0f;
    }
    expectSameInEveryForm(
        [&](Form form)
        {
            Lfo lfo;
            lfo.phasePerHertz = 1.0f / 48000.0f;
            lfo.form = form;
            std::vector<std::vector<float>> out(2, std::vector<float>(n));
            for (int start = 0, length = 1; start < n; start += length, length = length % 100 + 1)
            {
                const int count = std::min(length, n - start);
                lfo.process(frequency.data() + start, out[0].data() + start, count);
                out[1][static_cast<size_t>(start)] = lfo.phase;
            }
            return out;
        });
}

struct ShiftCase
{
    float semitones;
    int blockSize;
};

std::ostream& operator<<(std::ostream& out, const ShiftCase& c)
{
    return out << c.semitones << " semitones in blocks of " << c.blockSize;
}

class PitchShifterInEveryForm : public testing::TestWithParam<ShiftCase>
{
};

TEST_P(PitchShifterInEveryForm, GivesTheScalarOutputToTheBit)
{
    const auto c = GetParam();
    constexpr int n = 60000;
    const auto input = engine_test::noise(n, 7);
    const std::vector<float> shift(n, c.semitones);
    expectSameInEveryForm(
        [&](Form form)
        {
            PitchShifter shifter;
            shifter.prepare(44100.0f, form);
            std::vector<std::vector<float>> out(1, std::vector<float>(n));
            for (int start = 0; start < n; start += c.blockSize)
                shifter.processBlock(input.data() + start, shift.data() + start,
                                     out[0].data() + start, std::min(c.blockSize, n - start));
            return out;
        });
}

INSTANTIATE_TEST_SUITE_P(Shifts, PitchShifterInEveryForm,
                         testing::Values(ShiftCase{12.0f, 512}, ShiftCase{-12.0f, 64},
                                         ShiftCase{0.0f, 37}, ShiftCase{7.0f, 100},
                                         ShiftCase{-5.5f, 1}));

/** How a pair is driven: the block lengths, whether the pitch jumps every sample, and a block
    after which only the first of the pair is reset (the pair then stops standing together until
    both are reset at the block after it). */
struct PairCase
{
    const char* name;
    int blockSize;
    bool pitchEverySample;
    int resetOneAfterBlock;
};

std::ostream& operator<<(std::ostream& out, const PairCase& c)
{
    return out << c.name;
}

std::vector<float> pairPitch(size_t n, bool everySample)
{
    std::vector<float> pitch(n);
    engine_test::Noise source(21);
    for (size_t i = 0; i < n; ++i)
        pitch[i] = everySample ? 24.0f * source.next() : ((i / 3000) % 2 == 0 ? 12.0f : -7.0f);
    return pitch;
}

/** run(form, paired) drives two kernels together (paired) or one after the other; in every form
    the pair must give each kernel's own output in the scalar form, to the bit. */
template <typename Run>
void expectPairGivesWhatEachGivesAlone(Run run)
{
    const auto alone = run(Form::scalar, false);
    expectSameInEveryForm(
        [&](Form form)
        {
            const auto paired = run(form, true);
            for (size_t channel = 0; channel < 2; ++channel)
                EXPECT_EQ(firstDifference(paired[channel], alone[channel]), -1)
                    << vesperine::simd::formName(form) << ", kernel " << channel;
            return paired;
        });
}

class PitchShifterPairInEveryForm : public testing::TestWithParam<PairCase>
{
};

// The pair works the heads out once while they stand together; each output must be that of the
// shifter run alone in the scalar form.
TEST_P(PitchShifterPairInEveryForm, GivesEachShifterItsOwnScalarOutput)
{
    const auto c = GetParam();
    constexpr int n = 40000;
    const auto inA = engine_test::noise(n, 22), inB = engine_test::noise(n, 23);
    const auto pitch = pairPitch(n, c.pitchEverySample);
    const auto run = [&](Form form, bool paired)
    {
        PitchShifter a, b;
        a.prepare(44100.0f, form);
        b.prepare(44100.0f, form);
        std::vector<std::vector<float>> out(2, std::vector<float>(n));
        for (int start = 0, block = 0; start < n; start += c.blockSize, ++block)
        {
            const int count = std::min(c.blockSize, n - start);
            if (paired)
                PitchShifter::processPair(a, b, inA.data() + start, inB.data() + start,
                                          pitch.data() + start, out[0].data() + start,
                                          out[1].data() + start, count);
            else
            {
                a.processBlock(inA.data() + start, pitch.data() + start, out[0].data() + start,
                               count);
                b.processBlock(inB.data() + start, pitch.data() + start, out[1].data() + start,
                               count);
            }
            if (block == c.resetOneAfterBlock)
                a.reset();
            if (block == c.resetOneAfterBlock + 1)
            {
                a.reset();
                b.reset();
            }
        }
        return out;
    };
    expectPairGivesWhatEachGivesAlone(run);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PitchShifterPairInEveryForm,
                         testing::Values(PairCase{"Blocks512", 512, false, -10},
                                         PairCase{"Blocks37", 37, false, 300},
                                         PairCase{"Blocks5PitchEverySample", 5, true, 2000},
                                         PairCase{"Blocks64PitchEverySample", 64, true, 200},
                                         PairCase{"Blocks1", 1, false, 9000}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class ReverbTankPairInEveryForm : public testing::TestWithParam<PairCase>
{
};

// The pair runs both tanks chunk by chunk in step and shares what they compute alike. Offsets far
// apart put the left tank's shortest line under a chunk while the size is 0 (that tank then runs
// sample by sample, the right one in blocks); each output must be that of the tank run alone in
// the scalar form.
TEST_P(ReverbTankPairInEveryForm, GivesEachTankItsOwnScalarOutput)
{
    const auto c = GetParam();
    constexpr float rate = 48000.0f;
    constexpr int n = 60000;
    constexpr float offsetLeft = -0.0025f, offsetRight = 0.0025f;
    const auto inLeft = engine_test::noise(n, 24), inRight = engine_test::noise(n, 25);
    const auto pitch = pairPitch(n, c.pitchEverySample);
    std::vector<float> size(n), gain(n), modulation(n), brightness(n);
    for (size_t i = 0; i < size.size(); ++i)
    {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        size[i] = (i / 4000) % 3 == 0 ? 0.0f : static_cast<float>(0.5 + 0.5 * std::sin(t));
        gain[i] = 0.93f * 0.3535f;
        modulation[i] = static_cast<float>(0.001 * std::sin(2.0 * engine_test::pi * 3.0 * t));
        brightness[i] = (i / 5000) % 2 == 0 ? 0.6f : static_cast<float>(0.5 + 0.5 * std::cos(t));
    }
    const auto run = [&](Form form, bool paired)
    {
        ReverbTank left, right;
        left.prepare(rate, form);
        right.prepare(rate, form);
        std::vector<std::vector<float>> out(2, std::vector<float>(n));
        for (int start = 0, block = 0; start < n; start += c.blockSize, ++block)
        {
            const int count = std::min(c.blockSize, n - start);
            if (paired)
                ReverbTank::processPair(left, right, inLeft.data() + start, inRight.data() + start,
                                        size.data() + start, gain.data() + start,
                                        pitch.data() + start, modulation.data() + start,
                                        brightness.data() + start, offsetLeft, offsetRight,
                                        out[0].data() + start, out[1].data() + start, count);
            else
            {
                left.process(inLeft.data() + start, size.data() + start, gain.data() + start,
                             pitch.data() + start, modulation.data() + start,
                             brightness.data() + start, offsetLeft, out[0].data() + start, count);
                right.process(inRight.data() + start, size.data() + start, gain.data() + start,
                              pitch.data() + start, modulation.data() + start,
                              brightness.data() + start, offsetRight, out[1].data() + start, count);
            }
            if (block == c.resetOneAfterBlock)
                left.reset();
            if (block == c.resetOneAfterBlock + 1)
            {
                left.reset();
                right.reset();
            }
        }
        return out;
    };
    expectPairGivesWhatEachGivesAlone(run);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ReverbTankPairInEveryForm,
                         testing::Values(PairCase{"Blocks512", 512, false, 40},
                                         PairCase{"Blocks37", 37, false, 700},
                                         PairCase{"Blocks5PitchEverySample", 5, true, 5000},
                                         PairCase{"Blocks64PitchEverySample", 64, true, -10},
                                         PairCase{"Blocks100", 100, false, 300}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CrossfadeDelayInEveryForm, PairWithMovingTimesGivesTheScalarOutputToTheBit)
{
    constexpr int n = 50000;
    const auto left = engine_test::noise(n, 8), right = engine_test::noise(n, 9);
    std::vector<float> times(n);
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = (i / 9000) % 2 == 0 ? 0.03f : 0.3f * static_cast<float>(i % 1000) / 1000.0f;
    expectSameInEveryForm(
        [&](Form form)
        {
            CrossfadeDelay delayLeft, delayRight;
            delayLeft.prepare(48000.0f, form);
            delayRight.prepare(48000.0f, form);
            std::vector<std::vector<float>> out(2, std::vector<float>(n));
            for (int start = 0; start < n; start += 300)
            {
                const int count = std::min(300, n - start);
                CrossfadeDelay::processPair(delayLeft, delayRight, left.data() + start,
                                            right.data() + start, times.data() + start,
                                            out[0].data() + start, out[1].data() + start, count);
            }
            return out;
        });
}

/** How the pre-delay tests move their delay times, in seconds at sample i. */
enum class TimeCourse
{
    held,
    everySample,
    nanAndNegative,
    nearCapacity
};

struct PreDelayCase
{
    const char* name;
    float rate;
    TimeCourse course;
    std::vector<int> blocks; // block lengths, taken in turn
    float inputLevel;
};

std::ostream& operator<<(std::ostream& out, const PreDelayCase& c)
{
    return out << c.name;
}

float delayTime(TimeCourse course, size_t i, float rate)
{
    const float capacity = 2.0f; // seconds, as CrossfadeDelay holds
    switch (course)
    {
    case TimeCourse::held:
        return 0.05f;
    case TimeCourse::everySample:
        // Through zero both ways, so each pair spends stretches clamped at 0.
        return 0.25f * static_cast<float>(std::sin(0.0007 * static_cast<double>(i))) + 0.05f;
    case TimeCourse::nanAndNegative:
        if (i % 7 == 3)
            return std::numeric_limits<float>::quiet_NaN();
        if (i % 5 == 1)
            return -0.02f - 0.001f * static_cast<float>(i % 13);
        return 0.001f * static_cast<float>(i % 400);
    case TimeCourse::nearCapacity:
    {
        // Within a chunk of the capacity (whole and fractional samples), at it and beyond it:
        // the reads that reach the slots the next samples write.
        const float offsets[] = {0.0f, 1.0f,  3.5f,  4.0f,  4.5f,  5.0f,  7.0f,   8.0f,  8.5f,
                                 9.0f, 15.5f, 16.0f, 16.5f, 17.0f, 33.0f, 12.25f, -40.0f};
        const float offset = offsets[(i / 500) % std::size(offsets)];
        const float seconds = capacity - offset / rate;
        return (i / 500) % 2 == 0 ? seconds : -seconds;
    }
    }
    return 0.0f;
}

class PreDelaysInEveryForm : public testing::TestWithParam<PreDelayCase>
{
};

/** Two pairs on the same times, one negated (as the plug-in runs its pre-delays), a pair of its
    own and a lone delay, over several passes through the memory. The delays that run together
    share their cycle, fall out of step when some of them restart alone, and fall back into it
    when all restart. */
TEST_P(PreDelaysInEveryForm, GiveTheScalarOutputToTheBit)
{
    const auto c = GetParam();
    // Over two and a half passes through the memory (two seconds of it).
    const auto n = std::max<size_t>(static_cast<size_t>(c.rate * 2.0f * 2.6f), 4000);
    std::vector<std::vector<float>> inputs;
    for (unsigned channel = 0; channel < 7; ++channel)
    {
        inputs.push_back(engine_test::noise(n, 20 + channel));
        for (auto& x : inputs.back())
            x *= c.inputLevel;
    }
    std::vector<float> times(n);
    for (size_t i = 0; i < n; ++i)
        times[i] = delayTime(c.course, i, c.rate);
    const size_t aloneRestart = n * 3 / 10, allRestart = n * 6 / 10;

    expectSameInEveryForm(
        [&](Form form)
        {
            CrossfadeDelay delays[7];
            for (auto& delay : delays)
                delay.prepare(c.rate, form);
            std::vector<std::vector<float>> out(7, std::vector<float>(n));
            size_t start = 0;
            for (size_t block = 0; start < n; ++block)
            {
                const auto count =
                    std::min(n - start, static_cast<size_t>(c.blocks[block % c.blocks.size()]));
                if (start <= aloneRestart && aloneRestart < start + count)
                    for (auto* delay : {&delays[2], &delays[3], &delays[6]})
                        delay->reset();
                if (start <= allRestart && allRestart < start + count)
                    for (auto& delay : delays)
                        delay.reset();
                const auto at = [&](size_t channel) { return inputs[channel].data() + start; };
                const auto to = [&](size_t channel) { return out[channel].data() + start; };
                CrossfadeDelay::processPairs({delays[0], delays[1], at(0), at(1), to(0), to(1)},
                                             {delays[2], delays[3], at(2), at(3), to(2), to(3)},
                                             times.data() + start, static_cast<int>(count));
                delays[4].process(at(4), times.data() + start, to(4), static_cast<int>(count));
                CrossfadeDelay::processPair(delays[5], delays[6], at(5), at(6),
                                            times.data() + start, to(5), to(6),
                                            static_cast<int>(count));
                start += count;
            }
            return out;
        });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreDelaysInEveryForm,
    testing::Values(
        PreDelayCase{"HeldInLongBlocks", 48000.0f, TimeCourse::held, {512}, 1.0f},
        PreDelayCase{"HeldInBlocksOfOneToSeventeen",
                     8000.0f,
                     TimeCourse::held,
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
                     1.0f},
        PreDelayCase{"MovingEverySample", 8000.0f, TimeCourse::everySample, {64, 3, 200}, 1.0f},
        PreDelayCase{"MovingInBlocksOfOneToSeventeen",
                     11025.0f,
                     TimeCourse::everySample,
                     {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
                     1.0f},
        PreDelayCase{"NanAndNegativeTimes", 8000.0f, TimeCourse::nanAndNegative, {37}, 1.0f},
        PreDelayCase{"WithinAChunkOfTheCapacity", 8000.0f, TimeCourse::nearCapacity, {100}, 1.0f},
        // Taps end their windows every 20 samples, many times inside each chunk.
        PreDelayCase{"ShortCycle", 100.0f, TimeCourse::everySample, {29, 64}, 1.0f},
        // Twelve slots of memory: most reads wrap, few chunks can run ahead.
        PreDelayCase{"TinyMemory", 6.0f, TimeCourse::everySample, {3, 1, 8}, 1.0f},
        // Near the float limit the all-passes overflow to infinities and NaNs.
        PreDelayCase{"OverflowingInput", 8000.0f, TimeCourse::everySample, {256}, 3.0e38f}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SimdForm, TheEnvironmentCanOnlyChooseASlowerForm)
{
    const Form best = vesperine::simd::bestForm();
    const auto atMostBest = [best](Form form) { return form < best ? form : best; };
    const struct
    {
        const char* value;
        Form expected;
    } cases[] = {{nullptr, best},
                 {"scalar", Form::scalar},
                 {"sse2", atMostBest(Form::sse2)},
                 {"avx2", best},
                 {"", best},
                 {"AVX512", best},
                 {"sse2 ", best}};
    for (const auto& c : cases)
    {
        const testsupport::SimdVariable variable(c.value);
        EXPECT_EQ(vesperine::simd::chooseForm(), c.expected)
            << (c.value == nullptr ? "unset" : c.value);
    }
}

TEST(SimdForm, TheBestFormIsAvx2WhereTheProcessorHasIt)
{
#if VESPERINE_AVX2()
    EXPECT_EQ(vesperine::simd::bestForm() == Form::avx2, __builtin_cpu_supports("avx2") != 0);
#elif VESPERINE_SSE2()
    EXPECT_EQ(vesperine::simd::bestForm(), Form::sse2);
#else
    EXPECT_EQ(vesperine::simd::bestForm(), Form::scalar);
#endif
}
} // namespace

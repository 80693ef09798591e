// Time per frame of each of the engine's kernels, in the best form of the kernels this machine
// runs (or the one VESPERINE_SIMD names).
#include "BenchSupport.h"
#include "engine/CrossfadeDelay.h"
#include "engine/DelayLine.h"
#include "engine/FiniteSamples.h"
#include "engine/Lfo.h"
#include "engine/ParameterSmoother.h"
#include "engine/PitchShifter.h"
#include "engine/ReverbTank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Every benchmark below works on blocks of this one size, so their per_frame figures can be set
// side by side. At this rate a block lasts 512 / 48000 s, about 10.7 ms.
constexpr float sampleRate = 48000.0f;
constexpr size_t blockSize = 512;

// Repeatable white noise in [-0.5, 0.5): the same seed gives the same samples on every run, so
// timings are taken on equal data.
std::vector<float> noise(unsigned seed)
{
    std::vector<float> v(blockSize);
    for (auto& x : v)
    {
        // The unsigned product wraps by design. The top 24 bits fit a float exactly: seed 1
        // becomes 1015568748, shifted to 3967065, which gives about -0.2635.
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

std::vector<float> constant(float value)
{
    return std::vector<float>(blockSize, value);
}

// Valid only if each iteration handles exactly blockSize frames: an iteration of 5.12 us then
// reads as 10 ns per frame.
void countFrames(benchmark::State& state)
{
    benchsupport::reportTimePerFrame(state, static_cast<int>(blockSize));
}

/** The plug-in's default parameter buffers. */
struct Defaults
{
    std::vector<float> size = constant(0.3f), decayRoot = constant(0.928f), pitch = constant(12.0f),
                       frequency = constant(0.5f), depth = constant(0.25f),
                       brightness = constant(1.0f);
};

void reverbTank(benchmark::State& state)
{
    ReverbTank tank;
    tank.prepare(sampleRate);
    const Defaults p;
    const auto input = noise(1);
    // The first factor repeats the value of Defaults::decayRoot, so the two have to change
    // together.
    const auto gain = constant(0.928f * 0.3535f);
    std::vector<float> modulation(blockSize), output(blockSize);
    // Filled before the timed loop so that std::sin is not measured. One cycle takes about 628
    // samples, so a block holds some four fifths of it and the next iteration starts over from 0.
    for (size_t i = 0; i < blockSize; ++i)
        modulation[i] = 0.0005f * std::sin(0.01f * static_cast<float>(i));
    for (auto _ : state)
    {
        tank.process(input.data(), p.size.data(), gain.data(), p.pitch.data(), modulation.data(),
                     p.brightness.data(), -0.0001f, output.data(), blockSize);
        // Passing the pointer makes the compiler treat the buffer as read, so the stores into it
        // cannot be dropped.
        benchmark::DoNotOptimize(output.data());
    }
    countFrames(state);
}

void delayLine(benchmark::State& state)
{
    DelayLine line;
    line.prepare(sampleRate);
    const auto input = noise(1);
    std::vector<float> delays(blockSize);
    // Taken as seconds, the delay swings by 24 samples around 14400 and moves by at most about
    // 0.24 of a sample per step.
    for (size_t i = 0; i < blockSize; ++i)
        delays[i] = 0.3f + 0.0005f * std::sin(0.01f * static_cast<float>(i));
    // Adding up the outputs keeps every call's result in use; the time therefore includes one
    // addition per frame.
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < blockSize; ++i)
            sum += line.process(input[i], delays[i]);
        benchmark::DoNotOptimize(sum);
    }
    countFrames(state);
}

void pitchShifter(benchmark::State& state)
{
    PitchShifter shifter;
    shifter.prepare(sampleRate);
    const auto input = noise(1);
    const auto pitch = constant(12.0f);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < blockSize; ++i)
            sum += shifter.process(input[i], pitch[i]);
        benchmark::DoNotOptimize(sum);
    }
    countFrames(state);
}

// Same input and pitch as pitchShifter, so the two results compare one call per sample with one
// call per block.
void pitchShifterBlock(benchmark::State& state)
{
    PitchShifter shifter;
    shifter.prepare(sampleRate);
    const auto input = noise(1);
    const auto pitch = constant(12.0f);
    std::vector<float> output(blockSize);
    for (auto _ : state)
    {
        shifter.processBlock(input.data(), pitch.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    countFrames(state);
}

void lfo(benchmark::State& state)
{
    Lfo oscillator;
    // Has to be set before process, as no prepare call does it here. At 0.5 Hz the phase moves 0.5
    // / 48000 of a cycle per frame, so a cycle spans 96000 frames.
    oscillator.phasePerHertz = 1.0f / sampleRate;
    const auto frequency = constant(0.5f);
    std::vector<float> output(blockSize);
    for (auto _ : state)
    {
        oscillator.process(frequency.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    countFrames(state);
}

void crossfadeDelay(benchmark::State& state)
{
    CrossfadeDelay delay;
    delay.prepare(sampleRate);
    // Not const, because the delay works in place: each iteration's output is the next one's
    // input.
    auto signal = noise(1);
    const auto times = constant(0.05f);
    for (auto _ : state)
    {
        delay.process(signal.data(), times.data(), signal.data(), blockSize);
        benchmark::DoNotOptimize(signal.data());
    }
    countFrames(state);
}

/** The plug-in's pre-delays: a pair on the wet signal and a pair on the dry one, on negated
    times, in one call. */
void crossfadeDelayPairs(benchmark::State& state)
{
    CrossfadeDelay delays[4];
    for (auto& delay : delays)
        delay.prepare(sampleRate);
    // Four different seeds keep the signals distinct. The reported time is for one frame of all
    // four together, not for one signal.
    std::vector<float> signals[] = {noise(1), noise(2), noise(3), noise(4)};
    const auto times = constant(0.1f);
    for (auto _ : state)
    {
        CrossfadeDelay::processPairs({delays[0], delays[1], signals[0].data(), signals[1].data(),
                                      signals[0].data(), signals[1].data()},
                                     {delays[2], delays[3], signals[2].data(), signals[3].data(),
                                      signals[2].data(), signals[3].data()},
                                     times.data(), blockSize);
        benchmark::DoNotOptimize(signals[0].data());
    }
    countFrames(state);
}

void parameterSmoother(benchmark::State& state)
{
    ParameterSmoother smoother;
    smoother.prepare(sampleRate, 4.0f);
    std::vector<float> output(blockSize);
    // Flipped before its first use, so the blocks aim at 0, 1, 0 and so on.
    float target = 1.0f;
    for (auto _ : state)
    {
        // A new target every block keeps the smoother ramping.
        target = 1.0f - target;
        smoother.fill(target, output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    countFrames(state);
}
// The checks for infinities and NaNs that the audio path makes on every block: the input copied
// with them silenced, and a kernel's output looked through.
void finiteCopy(benchmark::State& state)
{
    const auto input = noise(1);
    std::vector<float> output(blockSize);
    for (auto _ : state)
    {
        vesperine::copyFinite(input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    countFrames(state);
}

void finiteCheck(benchmark::State& state)
{
    // Finite throughout, so the check cannot settle its answer before the last sample.
    auto input = noise(1);
    for (auto _ : state)
    {
        // Lets the compiler assume the samples may have changed, so it cannot compute the check
        // once and reuse the result for every iteration.
        benchmark::DoNotOptimize(input.data());
        benchmark::DoNotOptimize(vesperine::allFinite(input.data(), blockSize));
    }
    countFrames(state);
}
} // namespace

// The names are what --benchmark_filter matches, and a part is enough: PitchShifter selects both
// the per-sample and the block benchmark.
BENCHMARK(reverbTank)->Name("ReverbTank");
BENCHMARK(delayLine)->Name("DelayLine");
BENCHMARK(pitchShifter)->Name("PitchShifter");
BENCHMARK(pitchShifterBlock)->Name("PitchShifter/block");
BENCHMARK(lfo)->Name("Lfo");
BENCHMARK(crossfadeDelay)->Name("CrossfadeDelay");
BENCHMARK(crossfadeDelayPairs)->Name("CrossfadeDelay/pairs");
BENCHMARK(parameterSmoother)->Name("ParameterSmoother");
BENCHMARK(finiteCopy)->Name("FiniteSamples/copy");
BENCHMARK(finiteCheck)->Name("FiniteSamples/check");

// Defines main, so a program can link only one source with this line; it runs whatever benchmarks
// were registered during static initialisation.
BENCHMARK_MAIN();

// Time per stereo frame of the whole audio path (processBlock) and of the reverb engine alone, in
// every form of the kernels this machine runs and at several block sizes, beside the framework's
// own reverb at the same block sizes as a yardstick measured in the same run.
#include "BenchSupport.h"
#include "engine/ReverbEngine.h"
#include "engine/SimdForm.h"
#include "processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using vesperine::simd::Form;

constexpr double sampleRate = 48000.0;
const std::vector<int64_t> blockSizes{32, 64, 128, 512, 2048};

void fillNoise(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(7);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(channel, i, random.nextFloat() - 0.5f);
}

void processBlock(benchmark::State& state, Form form)
{
    // The processor needs the framework's message manager, as inside a host.
    const juce::ScopedJuceInitialiser_GUI framework;
    const int blockSize = static_cast<int>(state.range(0));
    QuillwaveTemplateAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    // The processor takes its form from the environment when it is prepared, as for a user.
    setenv("VESPERINE_SIMD", vesperine::simd::formName(form), 1);
    processor.prepareToPlay(sampleRate, blockSize);
    unsetenv("VESPERINE_SIMD");
    processor.reset();

    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    fillNoise(input);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    benchsupport::reportTimePerFrame(state, blockSize);
}

/** The engine with the plug-in's default parameters, as processBlock feeds it. */
void reverbEngine(benchmark::State& state, Form form)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto n = static_cast<size_t>(blockSize);
    ReverbEngine engine;
    engine.prepare(static_cast<float>(sampleRate), blockSize, form);
    juce::AudioBuffer<float> input(2, blockSize);
    fillNoise(input);
    const std::vector<float> size(n, 0.3f), decayRoot(n, 0.928f), pitch(n, 12.0f),
        frequency(n, 0.5f), depth(n, 0.25f), brightness(n, 1.0f);
    std::vector<float> outLeft(n), outRight(n);
    for (auto _ : state)
    {
        engine.process(input.getReadPointer(0), input.getReadPointer(1), size.data(),
                       decayRoot.data(), pitch.data(), frequency.data(), depth.data(),
                       brightness.data(), outLeft.data(), outRight.data(), blockSize);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    benchsupport::reportTimePerFrame(state, blockSize);
}

void juceReverbBlock(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    juce::dsp::Reverb reverb;
    reverb.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 2});
    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    fillNoise(input);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        reverb.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    benchsupport::reportTimePerFrame(state, blockSize);
}

/** Registers the yardstick, then processBlock and the engine in each form up to the best this
    machine runs, each at every block size. */
bool registerAll()
{
    benchmark::RegisterBenchmark("juce::dsp::Reverb/block", juceReverbBlock)
        ->ArgsProduct({blockSizes});
    for (const Form form : {Form::scalar, Form::sse2, Form::avx2})
    {
        if (form > vesperine::simd::bestForm())
            continue;
        const std::string name = vesperine::simd::formName(form);
        benchmark::RegisterBenchmark(("processBlock/stereo/" + name).c_str(), processBlock, form)
            ->ArgsProduct({blockSizes});
        benchmark::RegisterBenchmark(("ReverbEngine/stereo/" + name).c_str(), reverbEngine, form)
            ->ArgsProduct({blockSizes});
    }
    return true;
}

const bool registered = registerAll();
} // namespace

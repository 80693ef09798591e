// Time per stereo frame of the whole audio path (processBlock) at several block sizes, beside the
// framework's own reverb at the same block sizes as a yardstick measured in the same run.
#include "BenchSupport.h"
#include "processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

void fillNoise(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(7);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(channel, i, random.nextFloat() - 0.5f);
}

void processBlock(benchmark::State& state)
{
    // The processor needs the framework's message manager, as inside a host.
    const juce::ScopedJuceInitialiser_GUI framework;
    const int blockSize = static_cast<int>(state.range(0));
    QuillwaveTemplateAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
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
} // namespace

BENCHMARK(processBlock)->Name("processBlock/stereo")->Arg(64)->Arg(512)->Arg(2048);
BENCHMARK(juceReverbBlock)->Name("juce::dsp::Reverb/block")->Arg(64)->Arg(512)->Arg(2048);

// Time per stereo frame of the built VST3 and LV2 bundles as JUCE's hosting code runs them, at
// block sizes of 32 to 2048. Set beside processBlock alone (vesperine_bench), the difference per
// block is what the plug-in format wrappers add; a line through ns per frame against 1 / block
// size gives the fixed cost of a block.
#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
const std::vector<int64_t> blockSizes{32, 64, 128, 512, 2048};

struct Bundle
{
    const char* name;
    bool vst3;
};

std::unique_ptr<juce::AudioPluginInstance> load(bool vst3, int blockSize)
{
    juce::AudioPluginFormatManager formats;
    if (vst3)
        formats.addFormat(new juce::VST3PluginFormat());
    else
        formats.addFormat(new juce::LV2PluginFormat());
    auto& format = *formats.getFormat(0);
    // LV2 hosts load every bundle of a search path and then name plug-ins by URI.
    if (!vst3)
        format.searchPathsForPlugins(
            juce::FileSearchPath(
                juce::File(VESPERINE_LV2_BUNDLE).getParentDirectory().getFullPathName()),
            true, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, vst3 ? VESPERINE_VST3_BUNDLE : VESPERINE_LV2_URI);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = formats.createPluginInstance(*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;
    instance->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

void hostedProcessBlock(benchmark::State& state, bool vst3)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const int blockSize = static_cast<int>(state.range(0));
    auto instance = load(vst3, blockSize);
    if (instance == nullptr)
    {
        state.SkipWithError("the bundle did not load");
        return;
    }
    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    juce::Random random(7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(channel, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        instance->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(blockSize),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    instance->releaseResources();
}

bool registerAll()
{
    for (const Bundle bundle : {Bundle{"VST3", true}, Bundle{"LV2", false}})
        benchmark::RegisterBenchmark((juce::String("hosted/") + bundle.name).toRawUTF8(),
                                     hostedProcessBlock, bundle.vst3)
            ->ArgsProduct({blockSizes});
    return true;
}

const bool registered = registerAll();
} // namespace

BENCHMARK_MAIN();

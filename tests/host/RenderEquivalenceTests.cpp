/*
 * Renders the same noise twice, once with a command-line tool in a child process and once with the
 * built VST3 hosted in this process, and compares the results sample by sample. The noise reaches
 * the tool through a temporary WAV file and its result comes back through another. The hosted side
 * uses the same rate and block size and takes the noise straight from memory.
 */
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;

juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> noise(2, length);
    juce::Random random(42);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            noise.setSample(channel, i, 2.0f * random.nextFloat() - 1.0f);
    return noise;
}

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    // At 32 bits JUCE writes WAV samples as floats, so the tool receives the noise without
    // quantisation. The writer owns the stream and completes the file when destroyed at the end of
    // this function, before the tool is started.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate,
                            static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }
    // The buffer takes its size from the file, so the caller has to check channels and length
    // before indexing into it.
    audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The processor driven directly, through the offline host, and the built VST3 driven through
// JUCE's hosting code must give the same audio: both start from a fresh instance prepared once.
TEST(RenderEquivalence, BuiltVst3SoundsLikeTheProcessorDrivenDirectly)
{
    const juce::TemporaryFile input(".wav");
    const juce::TemporaryFile rendered(".wav");
    const auto noise = makeNoise();
    writeWav(input.getFile(), noise);

    juce::ChildProcess render;
    ASSERT_TRUE(
        render.start(juce::StringArray{VESPERINE_RENDER_TOOL, input.getFile().getFullPathName(),
                                       rendered.getFile().getFullPathName(), "--tail", "0",
                                       "--block", juce::String(blockSize), "--out", "2"}));
    // Reading all output waits until the tool closes it and keeps a full pipe from stalling the
    // tool. The text then explains a non-zero exit code.
    const auto messages = render.readAllProcessOutput();
    ASSERT_EQ(render.getExitCode(), 0u) << messages;
    const auto direct = readWav(rendered.getFile());
    ASSERT_EQ(direct.getNumChannels(), 2);
    ASSERT_EQ(direct.getNumSamples(), length);

    hosttest::HostedPlugin plugin{hosttest::Format::vst3};
    auto instance = plugin.createInstance(rate, blockSize);
    ASSERT_NE(instance, nullptr);
    instance->setRateAndBufferSizeDetails(rate, blockSize);
    instance->prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    double largestDifference = 0.0;
    for (int start = 0; start < length; start += blockSize)
    {
        // 48000 is not a multiple of 512: after 93 full blocks, 47616 samples are done and the
        // last block has 384.
        const int n = std::min(blockSize, length - start);
        // The final true avoids reallocation, so the shorter last block reuses the same memory.
        block.setSize(2, n, false, false, true);
        // processBlock overwrites its buffer with the output, so each block works on a copy and
        // the noise stays intact.
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, noise, channel, start, n);
        instance->processBlock(block, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                largestDifference = std::max(
                    largestDifference, std::abs(static_cast<double>(block.getSample(channel, i)) -
                                                direct.getSample(channel, start + i)));
    }
    instance->releaseResources();

    // One millionth of full scale is -120 dBFS, which leaves room for small rounding differences
    // but not for an audible one.
    EXPECT_LT(largestDifference, 1.0e-6);
    // The comparison means something only if the reverb did something.
    EXPECT_GT(direct.getMagnitude(0, length / 2, length / 2), 0.05f);
}
} // namespace

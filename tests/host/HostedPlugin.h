#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
enum class Format
{
    vst3,
    lv2
};

/** Loads the built bundle of one format through JUCE's hosting code, as a DAW does. */
class HostedPlugin
{
public:
    explicit HostedPlugin(Format format);

    /** A new instance prepared for the given rate and block size; fails the test if none loads. */
    [[nodiscard]] std::unique_ptr<juce::AudioPluginInstance>
    createInstance(double sampleRate = 48000.0, int blockSize = 512);

    [[nodiscard]] const juce::PluginDescription& getDescription() const noexcept
    {
        return description;
    }

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

/** Lets the message loop run so the wrappers' asynchronous notifications arrive. */
void runMessageLoop(int milliseconds);
} // namespace hosttest

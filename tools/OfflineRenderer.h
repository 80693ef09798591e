#pragma once

#include "tools/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace quillwave::render
{
/** Called after every block with the share of the render done so far, 0 to 1. */
using ProgressCallback = std::function<void(double)>;

/** The plug-in host of an offline render: it creates the processor through the plug-in factory,
    gives it the bus layout, sample rate and block size of the render, restores and applies the
    requested state and parameter values, streams the input and then the tail through
    processBlock and writes the result to a WAV file.

    Every output goes to a temporary file beside its destination and is moved into place only
    when the whole render has succeeded, so a failed run leaves existing files untouched. */
class OfflineRenderer
{
public:
    explicit OfflineRenderer(RenderOptions options);

    /** Renders. On failure the result's message says what went wrong in one line. */
    [[nodiscard]] juce::Result run(const ProgressCallback& progress = {});

    /** What the last successful run wrote. */
    struct Summary
    {
        int channels = 0;
        double sampleRate = 0.0;
        juce::int64 frames = 0;
    };

    [[nodiscard]] const Summary& getSummary() const noexcept { return summary; }

private:
    const RenderOptions options;
    Summary summary;
};

/** Sets each parameter by its id to its plain value, in order. Refuses, before setting any, an
    unknown id (naming the valid ones) and a value outside the parameter's range or steps. */
[[nodiscard]] juce::Result applyParameterSettings(juce::AudioProcessor& processor,
                                                  const std::vector<ParameterSetting>& settings);

/** Gives the processor one input and one output bus with these channel counts; fails when the
    processor refuses that layout. */
[[nodiscard]] juce::Result applyBusLayout(juce::AudioProcessor& processor, int inputChannels,
                                          int outputChannels);
} // namespace quillwave::render

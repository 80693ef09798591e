#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace quillwave::render
{
/** The sample format of the written WAV file. */
enum class SampleFormat
{
    float32,
    int24
};

/** One `--set ID=VALUE`: a parameter's plain (not normalised) value. */
struct ParameterSetting
{
    juce::String id;
    double value = 0.0;
};

/** What one run of the offline host renders, as given on its command line. */
struct RenderOptions
{
    /** The WAV file to render; a default-constructed file means the built-in test signal. */
    juce::File input;
    juce::File output;
    int outputChannels = 2;
    int blockSize = 512;
    double tailSeconds = 5.0;
    SampleFormat format = SampleFormat::float32;
    /** Applied in command-line order, after the restored state. */
    std::vector<ParameterSetting> settings;
    /** Bytes handed to the processor's setStateInformation; none when default-constructed. */
    juce::File stateFile;
    /** Where the processor's getStateInformation bytes go; nowhere when default-constructed. */
    juce::File saveStateFile;

    [[nodiscard]] bool hasInput() const { return input != juce::File(); }
};

/** The outcome of reading a command line: options, a request for the usage text, or an error. */
struct ParsedCommandLine
{
    std::optional<RenderOptions> options;
    bool helpRequested = false;
    /** One line saying what is wrong; empty unless both of the above are unset. */
    juce::String error;
};

inline constexpr int minimumBlockSize = 1;
inline constexpr int maximumBlockSize = 1 << 20;
inline constexpr double maximumTailSeconds = 3600.0;

/** Reads the arguments that follow the program name. Relative paths are taken from
    `workingDirectory`. Parameter ids and values are checked against the processor later. */
[[nodiscard]] ParsedCommandLine parseCommandLine(const std::vector<juce::String>& arguments,
                                                 const juce::File& workingDirectory);

/** The usage text, several lines, ending in a newline. */
[[nodiscard]] juce::String getUsageText();
} // namespace quillwave::render

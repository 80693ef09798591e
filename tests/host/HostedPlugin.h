#pragma once

#include "../TestMessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace hosttest
{
enum class Format
{
    vst3,
    lv2
};

std::ostream& operator<<(std::ostream& out, Format format);

/** Loads the built bundle of one format through JUCE's hosting code, as a DAW does. */
class HostedPlugin
{
public:
    explicit HostedPlugin(Format format);

    /** A new instance prepared for the given rate and block size; fails the test if none loads. */
    [[nodiscard]] std::unique_ptr<juce::AudioPluginInstance>
    createInstance(double sampleRate = 48000.0, int blockSize = 512);

    /** A new instance with a stereo layout, prepared as a host does before audio starts. */
    [[nodiscard]] std::unique_ptr<juce::AudioPluginInstance>
    createPreparedInstance(double sampleRate = 48000.0, int blockSize = 256);

    [[nodiscard]] const juce::PluginDescription& getDescription() const noexcept
    {
        return description;
    }

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

/** The number of parameters the plug-in itself declares (the wrappers may add a bypass). */
constexpr int numPluginParameters = 10;

/** Host index of Pitch among the plug-in's parameters: whole semitones from -12 to +12. */
constexpr int pitchIndex = 2;
constexpr int pitchSteps = 25;

/** Host index of Decay among the plug-in's parameters; percent, linear over 0 to 100. */
constexpr int decayIndex = 3;

/** The plug-in's ten parameters in its own order, found by name: LV2 hosts order ports their
    own way. Fails the test and returns fewer than ten when one is missing. */
[[nodiscard]] std::vector<juce::AudioProcessorParameter*>
getPluginParameters(juce::AudioPluginInstance& instance);

/** Whether each value is within the tolerance of the expected one (and there are as many). */
[[nodiscard]] bool isNear(const std::vector<float>& actual, const std::vector<float>& expected,
                          float tolerance);

/** Whether each parameter's value as the host sees it is within the tolerance of the expected
    one. The wrappers report some values asynchronously: wait for this with testloop::runUntil. */
[[nodiscard]] bool valuesAre(const std::vector<juce::AudioProcessorParameter*>& parameters,
                             const std::vector<float>& expected, float tolerance);

struct Layout
{
    const char* name;
    int inputs;
    int outputs;
};

std::ostream& operator<<(std::ostream& out, const Layout& layout);

extern const Layout monoToMono;
extern const Layout monoToStereo;
extern const Layout stereoToStereo;

/** Deactivates the instance, sets the layout and prepares it again, as a host does when the
    sample rate changes. Returns false when the host cannot give the instance that layout. */
bool prepare(juce::AudioPluginInstance& instance, const Layout& layout, double sampleRate,
             int blockSize);

/** Fills every channel with zero-mean white noise within -1 to 1. */
void fillWithNoise(juce::AudioBuffer<float>& buffer, juce::Random& random);

/** +24 dBFS, the loudest output a validator accepts from noise within -1 to 1. */
constexpr float loudestOutput = 15.848932f;

/** What a validator looks for in the samples a plug-in wrote. */
struct SampleCheck
{
    int nonFinite = 0;
    int subnormal = 0;
    float peak = 0.0f;

    void add(const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Fails the test on any NaN, infinity or subnormal, or a peak above +24 dBFS. */
    void expectHealthy() const;
};

/** A random normalised value for one of the plug-in's parameters, as automation sends it: on
    the step grid of a discrete parameter, and Decay at most 95 % so the output stays bounded. */
[[nodiscard]] float randomValueFor(int index, juce::Random& random);

/** Sets up to maximumCount of the parameters, chosen at random, to random values, as a host's
    automation does before a block. Allocates nothing, so it can run on the audio thread. */
void automateRandomParameters(const std::vector<juce::AudioProcessorParameter*>& parameters,
                              juce::Random& random, int maximumCount);

/** The hosted editor in a window on the desktop, as a host shows it; closed when destroyed. */
class OpenEditor
{
public:
    explicit OpenEditor(juce::AudioPluginInstance& instance);
    ~OpenEditor();

    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    [[nodiscard]] juce::AudioProcessorEditor* get() const noexcept { return editor.get(); }

    /** The window's pixels as the X server shows them, the plug-in's own embedded view
        included (a component snapshot would leave that out). Empty when there is no window. */
    [[nodiscard]] std::vector<juce::uint32> capturePixels() const;

    /** Hides and shows the window again, so that the plug-in paints its whole view at once. */
    void repaintWhole();

    /** Whether the X server shows the window on the screen. */
    [[nodiscard]] bool isViewable() const;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Processes one block of numSamples samples from the start of the buffer, as a host does with
    a block shorter than the largest it prepared for. */
void processPart(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer,
                 int numSamples);

/** A thread the test runs the plug-in's audio on, joined when it goes out of scope. */
class AudioThread
{
public:
    explicit AudioThread(std::function<void()> work);
    ~AudioThread();

    [[nodiscard]] bool isFinished() const noexcept { return finished.load(); }

    /** Lets the message loop run (the hosts' parameter and state calls may need it) until the
        work is done, then joins. */
    void waitWhileRunningMessageLoop();

private:
    std::atomic<bool> finished{false};
    std::thread thread;
};

/** Test names for value-parameterised tests over the format. */
std::string formatName(const testing::TestParamInfo<Format>& info);

/** Both bundles, for INSTANTIATE_TEST_SUITE_P. */
inline auto bothFormats()
{
    return testing::Values(Format::vst3, Format::lv2);
}

/** A fixture whose tests run once for the VST3 and once for the LV2 bundle. */
class EachFormat : public testing::TestWithParam<Format>
{
protected:
    HostedPlugin plugin{GetParam()};
};
} // namespace hosttest

/*
 * Loads a built VST3 or LV2 bundle through JUCE's hosting classes and gives the host tests the
 * steps they share: making and preparing instances, finding parameters, feeding noise, checking
 * output, running an audio thread and showing an editor. HostedPlugin looks up one plug-in
 * description when constructed, and each instance is created from it. Failures are recorded with
 * ADD_FAILURE and then returned as null, false or a shorter list, so callers still have to check
 * what they get back. Several steps run the test message loop, because the wrappers and the window
 * system finish part of their work through messages.
 */
#include "HostedPlugin.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace hosttest
{
namespace
{
std::unique_ptr<juce::AudioPluginFormat> makeFormat(Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

juce::String bundleIdentifier(Format format)
{
    // LV2 plug-ins are named by their URI; the format finds the bundle through LV2_PATH.
    if (format == Format::vst3)
        return VESPERINE_VST3_BUNDLE;
    return VESPERINE_LV2_URI;
}
} // namespace

HostedPlugin::HostedPlugin(Format format)
{
    // The format manager takes ownership of the raw pointer, hence the release(). It is the sole
    // format added, so index 0 below refers to it.
    formats.addFormat(makeFormat(format).release());
    auto& pluginFormat = *formats.getFormat(0);

    // LV2 hosts load every bundle of a search path and then name plug-ins by URI.
    if (format == Format::lv2)
        pluginFormat.searchPathsForPlugins(
            juce::FileSearchPath(
                juce::File(VESPERINE_LV2_BUNDLE).getParentDirectory().getFullPathName()),
            true, false);

    // The array owns the descriptions it receives, so the first one is copied into the member
    // before the array goes. With nothing found, the member keeps its default value and the
    // failure is already recorded here.
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat.findAllTypesForFile(found, bundleIdentifier(format));
    if (found.isEmpty())
        ADD_FAILURE() << "no plug-in found in " << bundleIdentifier(format);
    else
        description = *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance(double sampleRate,
                                                                        int blockSize)
{
    juce::String error;
    auto instance = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not create the plug-in: " << error;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createPreparedInstance(double sampleRate,
                                                                                int blockSize)
{
    auto instance = createInstance(sampleRate, blockSize);
    if (instance != nullptr && !prepare(*instance, stereoToStereo, sampleRate, blockSize))
    {
        // Dropping the instance lets callers treat a failed layout like a failed load: one null
        // check covers both.
        ADD_FAILURE() << "the host cannot give the plug-in a stereo layout";
        instance.reset();
    }
    return instance;
}
} // namespace hosttest

namespace hosttest
{
std::ostream& operator<<(std::ostream& out, Format format)
{
    // GoogleTest's PrintToString uses this operator, so formatName gets its text from here. The
    // words must stay purely alphanumeric to be valid test name suffixes.
    return out << (format == Format::vst3 ? "Vst3" : "Lv2");
}

std::ostream& operator<<(std::ostream& out, const Layout& layout)
{
    return out << layout.name;
}

const Layout monoToMono{"MonoToMono", 1, 1};
const Layout monoToStereo{"MonoToStereo", 1, 2};
const Layout stereoToStereo{"StereoToStereo", 2, 2};

std::string formatName(const testing::TestParamInfo<Format>& info)
{
    return testing::PrintToString(info.param);
}

bool isNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    if (actual.size() != expected.size())
        return false;
    // The negated comparison makes a NaN fail: NaN <= tolerance is false, so the result is false.
    // Writing it as difference > tolerance would let a NaN pass.
    for (size_t index = 0; index < actual.size(); ++index)
        if (!(std::abs(actual[index] - expected[index]) <= tolerance))
            return false;
    return true;
}

bool valuesAre(const std::vector<juce::AudioProcessorParameter*>& parameters,
               const std::vector<float>& expected, float tolerance)
{
    std::vector<float> values;
    for (const auto* parameter : parameters)
        values.push_back(parameter->getValue());
    return isNear(values, expected, tolerance);
}

std::vector<juce::AudioProcessorParameter*> getPluginParameters(juce::AudioPluginInstance& instance)
{
    static const char* const names[numPluginParameters] = {
        "PreDelay",  "Size",  "Pitch", "Decay", "Brightness",
        "Frequency", "Depth", "Input", "Send",  "Return"};

    std::vector<juce::AudioProcessorParameter*> found;
    for (const auto* name : names)
    {
        const auto& all = instance.getParameters();
        // The match is by exact name; 100 is the maximum length asked for, far above the longest
        // name in the table.
        const auto match =
            std::find_if(all.begin(), all.end(),
                         [name](const auto* parameter) { return parameter->getName(100) == name; });
        if (match == all.end())
        {
            // Stopping at the first missing name keeps the entries already found at their right
            // indices. Carrying on would shift later ones, so that decayIndex could point at
            // another parameter.
            ADD_FAILURE() << "the host sees no parameter " << name;
            break;
        }
        found.push_back(*match);
    }
    return found;
}

bool prepare(juce::AudioPluginInstance& instance, const Layout& layout, double sampleRate,
             int blockSize)
{
    // The layout may change only while the instance is not prepared, so resources are released
    // first. If the layout is then refused, the instance stays released and must not process
    // audio.
    instance.releaseResources();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(layout.inputs));
    buses.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(layout.outputs));
    if (!instance.setBusesLayout(buses))
        return false;
    instance.prepareToPlay(sampleRate, blockSize);
    // The wrappers report some of what preparing changed (the latency) with a message.
    testloop::deliverPendingMessages();
    return true;
}

void fillWithNoise(juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // nextFloat returns values from 0 up to but not including 1, so 0 becomes -1, 0.75 becomes
        // 0.5, and +1 itself is not reached.
        auto* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = random.nextFloat() * 2.0f - 1.0f;
    }
}

void SampleCheck::add(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer(channel);
        for (int i = 0; i < numSamples; ++i)
        {
            // Only zeros and normal numbers reach the peak. NaN and infinity are counted apart, so
            // the peak stays a usable number even when the output is broken. Counts and peak
            // accumulate over successive calls until expectHealthy judges them.
            switch (std::fpclassify(samples[i]))
            {
            case FP_NAN:
            case FP_INFINITE:
                ++nonFinite;
                break;
            case FP_SUBNORMAL:
                ++subnormal;
                break;
            default:
                peak = std::max(peak, std::abs(samples[i]));
            }
        }
    }
}

void SampleCheck::expectHealthy() const
{
    EXPECT_EQ(nonFinite, 0);
    EXPECT_EQ(subnormal, 0);
    EXPECT_LE(peak, loudestOutput);
}

void processPart(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer,
                 int numSamples)
{
    // Refers to the buffer's own memory: no allocation, as on a real audio thread.
    juce::AudioBuffer<float> part(buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                  numSamples);
    // A new MIDI buffer for each call keeps events the plug-in might write from being fed back
    // with the next block.
    juce::MidiBuffer midi;
    instance.processBlock(part, midi);
}

// The thread starts inside the initialiser list and writes to finished, so finished must be
// declared before thread in the class. The flag is set only once work has returned.
AudioThread::AudioThread(std::function<void()> work)
    : thread(
          [this, work = std::move(work)]
          {
              work();
              finished = true;
          })
{
}

AudioThread::~AudioThread()
{
    // Destroying a std::thread that is still joinable terminates the process. After
    // waitWhileRunningMessageLoop the thread is already joined and this does nothing.
    if (thread.joinable())
        thread.join();
}

void AudioThread::waitWhileRunningMessageLoop()
{
    while (!finished)
        testloop::runFor(5);
    thread.join();
}
} // namespace hosttest

namespace hosttest
{
// For Pitch, nextInt(25) gives 0 to 24 and dividing by 24 puts it on the grid: 0 is the lowest
// step, 12 gives 0.5 and 24 gives 1. Decay is scaled, so a draw of 0.8 becomes 0.76.
float randomValueFor(int index, juce::Random& random)
{
    // Pitch takes whole semitones: its value snaps to one of its steps (the VST3 host does not
    // report them).
    if (index == pitchIndex)
        return (float)random.nextInt(pitchSteps) / (float)(pitchSteps - 1);
    const auto value = random.nextFloat();
    return index == decayIndex ? value * 0.95f : value;
}

void automateRandomParameters(const std::vector<juce::AudioProcessorParameter*>& parameters,
                              juce::Random& random, int maximumCount)
{
    // The bound is exclusive, so adding 1 makes maximumCount itself possible; zero changes are
    // possible too. The same parameter may be drawn twice, in which case the later value wins.
    const auto count = random.nextInt(maximumCount + 1);
    for (int change = 0; change < count; ++change)
    {
        const auto index = random.nextInt((int)parameters.size());
        auto& parameter = *parameters[(size_t)index];
        parameter.setValue(randomValueFor(index, random));
    }
}

// The native handle exists only after addToDesktop, and renderOffScreen has to be applied before
// the window is made visible. If no editor is created, the pointer stays null and the other
// methods treat that as having no window.
OpenEditor::OpenEditor(juce::AudioPluginInstance& instance)
    : editor(instance.createEditorIfNeeded())
{
    if (editor == nullptr)
    {
        ADD_FAILURE() << "the plug-in shows no editor";
        return;
    }
    editor->setTopLeftPosition(100, 100);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    if (auto* peer = editor->getPeer())
        renderOffScreen(peer->getNativeHandle());
    editor->setVisible(true);
    if (!testloop::runUntil([this] { return isViewable(); }))
        ADD_FAILURE() << "the editor's window never appeared";
}

bool OpenEditor::isViewable() const
{
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    return peer != nullptr && isWindowViewable(peer->getNativeHandle());
}

std::vector<juce::uint32> OpenEditor::capturePixels() const
{
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    return peer != nullptr ? captureWindowPixels(peer->getNativeHandle())
                           : std::vector<juce::uint32>{};
}

void OpenEditor::repaintWhole()
{
    if (editor == nullptr)
        return;
    editor->setVisible(false);
    // Hiding takes effect asynchronously, so the window must be seen to disappear before it is
    // shown again. Otherwise the wait below could succeed on the old, still viewable window.
    if (!testloop::runUntil([this] { return !isViewable(); }))
        ADD_FAILURE() << "the editor's window was never hidden";
    editor->setVisible(true);
    if (!testloop::runUntil([this] { return isViewable(); }))
        ADD_FAILURE() << "the editor's window never came back";
}

OpenEditor::~OpenEditor()
{
    // JUCE 7.0.5's window embedding answers a configure event of the plug-in's window with a
    // message that refers to the embedding component, and nothing takes the message back when the
    // component goes: closed with such a message pending, the host would crash on delivery. A
    // host's message loop has long delivered it before a user closes the window; so does this.
    testloop::deliverPendingMessages();
    // JUCE requires an editor to be deleted before its processor, so this object must be destroyed
    // before the instance it was made from. The second delivery handles messages posted by the
    // closing itself.
    editor.reset();
    testloop::deliverPendingMessages();
}
} // namespace hosttest

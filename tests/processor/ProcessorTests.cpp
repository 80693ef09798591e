/*
 * Checks what a host can ask of the plugin processor without sending it audio: which bus layouts
 * it takes, how it describes itself, its single program, and deletion straight after creation. The
 * layout cases share one parameterised test, which calls function pointers to build the channel
 * sets and puts them to a fresh processor. The other tests make their own processors or compare
 * the product constants with literal text, so no test depends on another's state.
 */
#include "processor/PluginProcessor.h"
#include "processor/ProductConstants.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout makeLayout(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    Layout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

// Channel sets are made when a test runs: the test framework keeps its parameter values until
// exit, after the framework's leak detector has counted what is still alive.
using ChannelSetFunction = juce::AudioChannelSet (*)();

struct LayoutCase
{
    // Also serves as the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    ChannelSetFunction input;
    ChannelSetFunction output;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it a case would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << c.name;
}

class BusLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(BusLayout, AcceptsOnlyMonoAndStereoCombinations)
{
    const auto& c = GetParam();
    // Each case gets a new processor, so a layout accepted earlier can't influence the answer.
    // Asking about the layout and setting it must agree.
    QuillwaveTemplateAudioProcessor processor;
    const auto layout = makeLayout(c.input(), c.output());
    EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted);
    EXPECT_EQ(processor.setBusesLayout(layout), c.accepted);
}

// DiscreteTwo has two channels each way like StereoToStereo but is refused, because the channel
// types count as well as their number. It uses lambdas since discreteChannels needs an argument; a
// lambda without captures converts to the plain function pointer.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BusLayout,
    testing::Values(
        LayoutCase{"MonoToMono", &juce::AudioChannelSet::mono, &juce::AudioChannelSet::mono, true},
        LayoutCase{"MonoToStereo", &juce::AudioChannelSet::mono, &juce::AudioChannelSet::stereo,
                   true},
        LayoutCase{"StereoToStereo", &juce::AudioChannelSet::stereo, &juce::AudioChannelSet::stereo,
                   true},
        LayoutCase{"StereoToMono", &juce::AudioChannelSet::stereo, &juce::AudioChannelSet::mono,
                   false},
        LayoutCase{"DisabledInput", &juce::AudioChannelSet::disabled,
                   &juce::AudioChannelSet::stereo, false},
        LayoutCase{"DisabledOutput", &juce::AudioChannelSet::stereo,
                   &juce::AudioChannelSet::disabled, false},
        LayoutCase{"Quadraphonic", &juce::AudioChannelSet::quadraphonic,
                   &juce::AudioChannelSet::quadraphonic, false},
        LayoutCase{"StereoToLcr", &juce::AudioChannelSet::stereo, &juce::AudioChannelSet::createLCR,
                   false},
        LayoutCase{"DiscreteTwo", [] { return juce::AudioChannelSet::discreteChannels(2); },
                   [] { return juce::AudioChannelSet::discreteChannels(2); }, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Processor, DescribesItselfAsTheHostExpects)
{
    const std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    ASSERT_NE(dynamic_cast<QuillwaveTemplateAudioProcessor*>(processor.get()), nullptr);
    EXPECT_EQ(processor->getName(), "Vesperine v2");
    EXPECT_EQ(processor->getTailLengthSeconds(), 300.0);
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_FALSE(processor->isMidiEffect());
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->getBypassParameter(), nullptr);
    EXPECT_FALSE(processor->supportsDoublePrecisionProcessing());

    // getBus gives null for an index past the last bus, so the counts must hold before the lines
    // below dereference bus 0.
    ASSERT_EQ(processor->getBusCount(true), 1);
    ASSERT_EQ(processor->getBusCount(false), 1);
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getBus(true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(processor->getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor->getBus(true, 0)->isEnabledByDefault());
}

TEST(Processor, HasOneNamelessProgramThatNothingChanges)
{
    QuillwaveTemplateAudioProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // Only index 0 belongs to a program; -1, 1 and 5 show that an index outside the range also
    // yields an empty name.
    for (const int index : {-1, 0, 1, 5})
        EXPECT_EQ(processor.getProgramName(index), "");

    processor.setCurrentProgram(3);
    processor.changeProgramName(0, "Renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
}

TEST(Processor, CreatedAndDeletedWithoutPreparation)
{
    // Each pass destroys its processor before the next is made, with no prepareToPlay in between.
    // Reaching the end is the whole check.
    for (int i = 0; i < 3; ++i)
        std::unique_ptr<juce::AudioProcessor>{createPluginFilter()}.reset();
    SUCCEED();
}

TEST(ProductConstants, BuildThePresetTreeFromTheNames)
{
    using namespace quillwave;
    EXPECT_EQ(makerName, "Quillwave");
    EXPECT_EQ(productName, "Vesperine v2");
    EXPECT_EQ(productVersion, "2.1.2");
    EXPECT_EQ(presetWildcard, "*.qw");
    // No separator is added after the root macro, so the expected path relies on the macro's value
    // ending in one.
    EXPECT_EQ(presetFolderPath,
              juce::String(VESPERINE_COMMON_FILES_ROOT) + "Quillwave/Vesperine v2/Presets");
    EXPECT_EQ(defaultPresetPath, presetFolderPath + "/Factory/Default.qw");
    EXPECT_FALSE(presetFolderPath.endsWith("/"));
    EXPECT_FALSE(defaultPresetPath.containsChar('\\'));
    EXPECT_EQ(juce::File(defaultPresetPath).getFileNameWithoutExtension(), "Default");
}
} // namespace

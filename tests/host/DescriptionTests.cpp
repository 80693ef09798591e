/*
 * Compares what a host learns about the plug-in, its description, parameters and bus layouts, with
 * fixed expectations, without processing any audio. The parameter tests share the expected names:
 * VST3 parameters are matched by index, so their order counts, while LV2 ones are looked up by
 * name. The values are defaults and are read from fresh instances before anything is set.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using hosttest::Format;

// The order is part of the test, and one index picks the same parameter here, in expectedTexts and
// in plainDefaults.
const char* const expectedIds[] = {"PreDelay",  "Size",  "Pitch", "Decay", "Brightness",
                                   "Frequency", "Depth", "Input", "Send",  "Return"};
const char* const expectedTexts[] = {"+ 100 ms", "30.0 %", "+ 12 st", "80.0 %",  "100.0 %",
                                     "0.50 Hz",  "25.0 %", "100.0 %", "100.0 %", "50.0 %"};

// Describes exactly one input and one output bus, a main pair with no side-chain.
juce::AudioProcessor::BusesLayout makeLayout(const juce::AudioChannelSet& input,
                                             const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

TEST(Vst3Description, HostSeesNameCategoryAndEffect)
{
    hosttest::HostedPlugin plugin{Format::vst3};
    const auto& description = plugin.getDescription();
    EXPECT_EQ(description.name, "Vesperine v2");
    EXPECT_EQ(description.manufacturerName, "Quillwave");
    EXPECT_EQ(description.version, "2.1.2");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    // A VST3 category can join several words, such as Fx|Reverb, so only the part is looked for.
    EXPECT_TRUE(description.category.contains("Reverb")) << description.category;
    EXPECT_FALSE(description.isInstrument);
}

TEST(Vst3Description, TenParametersInHostOrderThenTheWrapperBypass)
{
    hosttest::HostedPlugin plugin{Format::vst3};
    auto instance = plugin.createInstance();
    ASSERT_NE(instance, nullptr);
    testloop::runFor(100);

    const auto& parameters = instance->getParameters();
    // Ten plus the bypass; asserted, since the code below indexes up to 10.
    ASSERT_EQ(parameters.size(), 11);
    for (int index = 0; index < 10; ++index)
    {
        SCOPED_TRACE(expectedIds[index]);
        EXPECT_EQ(parameters[index]->getName(100), expectedIds[index]);
        EXPECT_EQ(parameters[index]->getCurrentValueAsText(), expectedTexts[index]);
        EXPECT_TRUE(parameters[index]->isAutomatable());
    }
    EXPECT_TRUE(parameters[10]->getName(100).containsIgnoreCase("bypass"))
        << parameters[10]->getName(100);
    EXPECT_EQ(instance->getBypassParameter(), parameters[10]);
}

TEST(Vst3Description, AcceptsMonoAndStereoLayoutsOnly)
{
    hosttest::HostedPlugin plugin{Format::vst3};
    auto instance = plugin.createInstance();
    ASSERT_NE(instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE(instance->setBusesLayout(makeLayout(mono, mono)));
    EXPECT_TRUE(instance->setBusesLayout(makeLayout(mono, stereo)));
    EXPECT_TRUE(instance->setBusesLayout(makeLayout(stereo, stereo)));
    // The refused layouts come after an accepted stereo one, so the 2 in and 2 out checked at the
    // end show that a refusal leaves the current layout alone.
    EXPECT_FALSE(instance->setBusesLayout(makeLayout(stereo, mono)));
    EXPECT_FALSE(instance->setBusesLayout(
        makeLayout(juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic())));
    EXPECT_EQ(instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance->getMainBusNumOutputChannels(), 2);
}

TEST(Lv2Description, HostSeesTheSameNameAndParameters)
{
    hosttest::HostedPlugin plugin{Format::lv2};
    EXPECT_EQ(plugin.getDescription().name, "Vesperine v2");
    auto instance = plugin.createInstance();
    ASSERT_NE(instance, nullptr);
    testloop::runFor(100);

    // LV2 describes parameters as ports: the host orders them its own way and formats their
    // numbers itself, so only the set of names and the plain defaults carry over.
    const float plainDefaults[] = {100.0f, 30.0f, 12.0f,  80.0f,  100.0f,
                                   0.5f,   25.0f, 100.0f, 100.0f, 50.0f};
    for (int index = 0; index < 10; ++index)
    {
        SCOPED_TRACE(expectedIds[index]);
        // Stays null when no name matches, and the assertion below then stops before it is used.
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* parameter : instance->getParameters())
            if (parameter->getName(100) == expectedIds[index])
                found = parameter;
        ASSERT_NE(found, nullptr);
        // getFloatValue reads the leading number and ignores what follows, so 0.5 and 0.50 Hz both
        // compare as 0.5.
        EXPECT_NEAR(found->getCurrentValueAsText().getFloatValue(), plainDefaults[index], 1e-3f);
    }
}
} // namespace

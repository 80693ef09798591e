/*
 * Checks that plain values given by parameter id reach the value tree's atomics, which the tests
 * read back through plainValue, and that a list with one bad entry changes nothing. Each test
 * starts from a new processor, so untouched parameters still hold their defaults.
 */
#include "tools/OfflineRenderer.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using quillwave::render::applyParameterSettings;

// getRawParameterValue returns null for an unknown id, so pass only ids the processor has. The
// atomic it points to holds the plain value, not the normalised one from 0 to 1.
float plainValue(QuillwaveTemplateAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue(id)->load();
}

TEST(ParameterSettings, SetEachParameterToItsPlainValueAsTheAudioPathReadsIt)
{
    QuillwaveTemplateAudioProcessor processor;

    const auto result = applyParameterSettings(processor, {{"PreDelay", -250.0},
                                                           {"Pitch", -3.0},
                                                           {"Decay", 60.0},
                                                           {"Frequency", 0.05},
                                                           {"Input", 50.0},
                                                           {"Return", 100.0},
                                                           {"Decay", 61.5}});

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_NEAR(plainValue(processor, "PreDelay"), -250.0f, 1.0e-3f);
    EXPECT_EQ(plainValue(processor, "Pitch"), -3.0f);
    EXPECT_NEAR(plainValue(processor, "Decay"), 61.5f, 1.0e-4f); // the later setting wins
    EXPECT_NEAR(plainValue(processor, "Frequency"), 0.05f, 1.0e-6f);
    EXPECT_NEAR(plainValue(processor, "Input"), 50.0f, 1.0e-4f);
    EXPECT_EQ(plainValue(processor, "Return"), 100.0f);
    EXPECT_FLOAT_EQ(plainValue(processor, "Size"),
                    30.0f); // untouched parameters keep their defaults
}

TEST(ParameterSettings, OneBadSettingLeavesEveryParameterAsItWas)
{
    QuillwaveTemplateAudioProcessor processor;

    // The good setting comes first in each list, so code that applied entries as it read them
    // would leave Decay and Depth at 10 instead of 80 and 25.
    const auto outOfRange = applyParameterSettings(processor, {{"Decay", 10.0}, {"Size", 100.5}});
    const auto unknown = applyParameterSettings(processor, {{"Depth", 10.0}, {"Wet", 1.0}});

    EXPECT_TRUE(outOfRange.failed());
    EXPECT_TRUE(unknown.failed());
    EXPECT_FLOAT_EQ(plainValue(processor, "Decay"), 80.0f);
    EXPECT_FLOAT_EQ(plainValue(processor, "Depth"), 25.0f);
}
} // namespace

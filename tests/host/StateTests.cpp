#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using hosttest::EachFormat;

/** Normalised values differ from what was set only by the rounding of the mappings. */
constexpr float floatRounding = 1e-5f;

class State : public EachFormat
{
protected:
    /** Sets every parameter to a random value from the host's side and returns the values. */
    static std::vector<float> setRandomValues(juce::AudioPluginInstance& instance, int seed)
    {
        const auto parameters = hosttest::getPluginParameters(instance);
        juce::Random random{seed};
        std::vector<float> values;
        for (size_t index = 0; index < parameters.size(); ++index)
        {
            values.push_back(hosttest::randomValueFor((int)index, random));
            parameters[index]->setValueNotifyingHost(values.back());
        }
        testloop::runFor(50);
        processOneBlock(instance);
        return values;
    }

    /** One block lets the wrappers hand pending values to the plug-in, as in a running host. */
    static void processOneBlock(juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer{2, 256};
        buffer.clear();
        hosttest::processPart(instance, buffer, 256);
    }

    static void expectValues(juce::AudioPluginInstance& instance, const std::vector<float>& values)
    {
        const auto parameters = hosttest::getPluginParameters(instance);
        ASSERT_EQ(parameters.size(), values.size());
        for (size_t index = 0; index < parameters.size(); ++index)
            EXPECT_NEAR(parameters[index]->getValue(), values[index], floatRounding)
                << parameters[index]->getName(100);
    }

    /** Restores the state as a host opening a session does, audio running: an LV2 plug-in
        tells the host its restored values through its output on the next block. */
    static void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
    {
        instance.setStateInformation(state.getData(), (int)state.getSize());
        testloop::runFor(50);
        processOneBlock(instance);
        testloop::runFor(50);
    }
};

TEST_P(State, RandomValuesComeBackInAFreshInstance)
{
    for (const int seed : {1, 2, 3})
    {
        SCOPED_TRACE(seed);
        auto original = plugin.createPreparedInstance();
        ASSERT_NE(original, nullptr);
        const auto values = setRandomValues(*original, seed);

        juce::MemoryBlock state;
        original->getStateInformation(state);
        EXPECT_GT(state.getSize(), 0u);
        original.reset();

        auto restored = plugin.createPreparedInstance();
        ASSERT_NE(restored, nullptr);
        restore(*restored, state);
        expectValues(*restored, values);

        // The restored values are the plug-in's own: it keeps them through further blocks.
        processOneBlock(*restored);
        testloop::runFor(50);
        expectValues(*restored, values);
    }
}

TEST_P(State, SavedAfterARestoreGivesTheSameBytes)
{
    auto original = plugin.createPreparedInstance();
    ASSERT_NE(original, nullptr);
    setRandomValues(*original, 4);
    juce::MemoryBlock state;
    original->getStateInformation(state);

    auto restored = plugin.createPreparedInstance();
    ASSERT_NE(restored, nullptr);
    restore(*restored, state);
    juce::MemoryBlock again;
    restored->getStateInformation(again);
    EXPECT_EQ(again, state) << "saved " << state.getSize() << " bytes, then " << again.getSize();

    // Restoring the state into the instance that made it changes nothing either.
    restore(*original, state);
    juce::MemoryBlock third;
    original->getStateInformation(third);
    EXPECT_EQ(third, state);
}

TEST_P(State, SavedOnABackgroundThreadWhileTheEditorIsOpen)
{
    auto instance = plugin.createPreparedInstance();
    ASSERT_NE(instance, nullptr);
    const auto values = setRandomValues(*instance, 5);
    hosttest::OpenEditor editor{*instance};
    ASSERT_NE(editor.get(), nullptr);

    std::vector<juce::MemoryBlock> saved(20);
    hosttest::AudioThread saver{[&]
                                {
                                    for (auto& state : saved)
                                        instance->getStateInformation(state);
                                }};
    // The message thread keeps the editor painting meanwhile.
    while (!saver.isFinished())
    {
        editor.get()->repaint();
        testloop::runFor(2);
    }
    saver.waitWhileRunningMessageLoop();

    for (const auto& state : saved)
        EXPECT_EQ(state, saved.front());

    auto restored = plugin.createPreparedInstance();
    ASSERT_NE(restored, nullptr);
    restore(*restored, saved.back());
    expectValues(*restored, values);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, State, hosttest::bothFormats(), hosttest::formatName);
} // namespace

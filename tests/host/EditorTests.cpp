#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

namespace
{
using hosttest::EachFormat;

class Editor : public EachFormat
{
protected:
    /** One block of silence and a moment of message loop, so that values set by the host have
        reached the plug-in and the plug-in's own reports have reached the host. */
    static void processSilence(juce::AudioPluginInstance& instance)
    {
        testloop::runFor(50);
        juce::AudioBuffer<float> buffer{2, 256};
        buffer.clear();
        hosttest::processPart(instance, buffer, 256);
        testloop::runFor(200);
    }

    static void expectShown(const hosttest::OpenEditor& editor)
    {
        ASSERT_NE(editor.get(), nullptr);
        EXPECT_TRUE(editor.get()->isShowing());
        EXPECT_GT(editor.get()->getWidth(), 0);
        EXPECT_GT(editor.get()->getHeight(), 0);
    }
};

/** Processes blocks of noise on its own thread until stopped, as a host's audio thread does. */
class RunningAudio
{
public:
    explicit RunningAudio(juce::AudioPluginInstance& instance)
        : audio{[this, &instance]
                {
                    juce::Random random{3};
                    juce::AudioBuffer<float> buffer{2, 256};
                    while (!stopping)
                    {
                        hosttest::fillWithNoise(buffer, random);
                        hosttest::processPart(instance, buffer, 256);
                        check.add(buffer, 256);
                        ++blocks;
                    }
                }}
    {
    }

    /** Stops the thread and returns what it saw in the output. */
    hosttest::SampleCheck stop()
    {
        stopping = true;
        audio.waitWhileRunningMessageLoop();
        return check;
    }

    [[nodiscard]] int getBlocks() const noexcept { return blocks.load(); }

private:
    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    hosttest::SampleCheck check;
    hosttest::AudioThread audio;
};

TEST_P(Editor, OpensTwice)
{
    auto instance = plugin.createPreparedInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        hosttest::OpenEditor editor{*instance};
        expectShown(editor);
    }
}

TEST_P(Editor, OpensWhileAudioRunsOnAnotherThread)
{
    auto instance = plugin.createPreparedInstance();
    ASSERT_NE(instance, nullptr);
    RunningAudio audio{*instance};
    ASSERT_TRUE(testloop::runUntil([&] { return audio.getBlocks() > 10; }, 5000));
    {
        hosttest::OpenEditor editor{*instance};
        expectShown(editor);
        testloop::runFor(200);
    }
    audio.stop().expectHealthy();
}

TEST_P(Editor, StaysOpenWhileEveryParameterTakes1000Values)
{
    auto instance = plugin.createPreparedInstance();
    ASSERT_NE(instance, nullptr);
    const auto parameters = hosttest::getPluginParameters(*instance);
    ASSERT_EQ(parameters.size(), hosttest::numPluginParameters);
    RunningAudio audio{*instance};
    std::vector<float> lastValues(parameters.size());
    std::vector<std::uint32_t> shownAtTheEnd;
    {
        hosttest::OpenEditor editor{*instance};
        expectShown(editor);

        // All ten parameters change together on every 10 ms tick, as a host playing back
        // automation lanes updates its controls.
        juce::Random random{17};
        for (int tick = 0; tick < 1000; ++tick)
        {
            for (size_t index = 0; index < parameters.size(); ++index)
            {
                lastValues[index] = hosttest::randomValueFor((int)index, random);
                parameters[index]->setValueNotifyingHost(lastValues[index]);
            }
            testloop::runFor(10);
        }
        testloop::runFor(500);
        expectShown(editor);
        // A window built up from many partial repaints can differ from one painted whole in a
        // few anti-aliased edge pixels where paths crossed the repaint areas' borders, so the
        // comparison is made between two whole paints.
        editor.repaintWhole();
        shownAtTheEnd = editor.capturePixels();
    }
    audio.stop().expectHealthy();

    // The widgets end at the last values: the window looks exactly like the editor of a fresh
    // instance given those values before its editor opened.
    {
        auto reference = plugin.createPreparedInstance();
        ASSERT_NE(reference, nullptr);
        const auto referenceParameters = hosttest::getPluginParameters(*reference);
        ASSERT_EQ(referenceParameters.size(), parameters.size());
        for (size_t index = 0; index < parameters.size(); ++index)
            referenceParameters[index]->setValueNotifyingHost(lastValues[index]);
        processSilence(*reference);
        hosttest::OpenEditor referenceEditor{*reference};
        testloop::runFor(500);
        const auto shownByReference = referenceEditor.capturePixels();
        ASSERT_FALSE(shownAtTheEnd.empty()) << "the editor's window could not be read";
        ASSERT_EQ(shownByReference.size(), shownAtTheEnd.size());
        EXPECT_TRUE(shownByReference == shownAtTheEnd)
            << std::inner_product(shownAtTheEnd.begin(), shownAtTheEnd.end(),
                                  shownByReference.begin(), 0, std::plus<>(), std::not_equal_to<>())
            << " of " << shownAtTheEnd.size() << " pixels differ";
    }

    for (size_t index = 0; index < parameters.size(); ++index)
        EXPECT_NEAR(parameters[index]->getValue(), lastValues[index], 1e-6f)
            << parameters[index]->getName(100);

    // What the plug-in itself ended at is what it saves: a fresh instance restored from it shows
    // the last values.
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    auto restored = plugin.createPreparedInstance();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    processSilence(*restored);
    const auto restoredParameters = hosttest::getPluginParameters(*restored);
    ASSERT_EQ(restoredParameters.size(), parameters.size());
    for (size_t index = 0; index < parameters.size(); ++index)
        EXPECT_NEAR(restoredParameters[index]->getValue(), lastValues[index], 1e-5f)
            << parameters[index]->getName(100);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Editor, hosttest::bothFormats(), hosttest::formatName);
} // namespace

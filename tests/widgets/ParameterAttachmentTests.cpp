#include "WidgetTestSupport.h"
#include "processor/ProductConstants.h"
#include "widgets/Quillwave_ParameterAttachment.h"

#include "TestMessageLoop.h"

#include <thread>

namespace
{
using widgettest::HostView;
using Kind = widgettest::HostView::Event::Kind;

/** Records every call the attachment makes, with the thread it came on. */
struct RecordingListener : quillwave::Quillwave_ParameterListener
{
    void parameterChanged(juce::RangedAudioParameter& parameter, float newValue) override
    {
        ids.push_back(parameter.paramID);
        values.push_back(newValue);
        // The flag is and-ed with its old value, so one call on a wrong thread leaves it false for
        // good.
        onMessageThread =
            onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    std::vector<juce::String> ids;
    std::vector<float> values;
    bool onMessageThread = true;
};

class ParameterAttachment : public widgettest::ProcessorFixture
{
};

TEST_F(ParameterAttachment, SetListenerDeliversTheCurrentValueEachTimeAndNullNothing)
{
    setParameter(quillwave::sizeId, 42.0f);
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::sizeId);
    RecordingListener listener;

    attachment.setListener(&listener);
    attachment.setListener(&listener);
    // Clearing the listener adds no call, and the change to 60 after it goes unrecorded; the two
    // values below come from the two registrations.
    attachment.setListener(nullptr);
    setParameter(quillwave::sizeId, 60.0f);

    ASSERT_EQ(listener.values.size(), 2u);
    // A tolerance is needed because 42 passes through its normalised form and back in single
    // precision.
    EXPECT_NEAR(listener.values[0], 42.0f, 1.0e-4f);
    EXPECT_NEAR(listener.values[1], 42.0f, 1.0e-4f);
    EXPECT_EQ(listener.ids[0], quillwave::sizeId);
}

TEST_F(ParameterAttachment, ClampsNormalisedValuesToTheRangeEnds)
{
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::preDelayId);
    RecordingListener listener;
    attachment.setListener(&listener);

    attachment.beginGesture();
    // -0.5 is clamped to 0, the low end of -1000, and 1.5 to 1, the high end of 1000. The calls
    // arrive synchronously, so back() can be read straight away.
    attachment.setNormalisedValue(-0.5f);
    EXPECT_FLOAT_EQ(listener.values.back(), -1000.0f);
    attachment.setNormalisedValue(1.5f);
    EXPECT_FLOAT_EQ(listener.values.back(), 1000.0f);
    attachment.endGesture();
}

TEST_F(ParameterAttachment, UnchangedValueNotifiesNobodyButTheGestureStillShows)
{
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::decayId);
    RecordingListener listener;
    attachment.setListener(&listener);
    HostView host(parameter(quillwave::decayId));

    attachment.beginGesture();
    attachment.setNormalisedValue(0.8f); // Decay's default, 80 %
    // The parameter already holds its default, so this too changes nothing and the host sees an
    // empty gesture.
    attachment.resetToDefault();
    attachment.endGesture();

    EXPECT_EQ(listener.values.size(), 1u); // only the initial update
    EXPECT_EQ(host.kinds(), (std::vector<Kind>{Kind::begin, Kind::end}));
}

TEST_F(ParameterAttachment, ResetToDefaultSetsTheDefaultInsideTheGesture)
{
    // Moves the parameter off its default of 50; otherwise the reset would have no change to
    // report.
    setParameter(quillwave::returnId, 10.0f);
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::returnId);
    RecordingListener listener;
    attachment.setListener(&listener);
    HostView host(parameter(quillwave::returnId));

    attachment.beginGesture();
    attachment.resetToDefault();
    attachment.endGesture();

    EXPECT_NEAR(listener.values.back(), 50.0f, 1.0e-3f);
    EXPECT_EQ(host.kinds(), (std::vector<Kind>{Kind::begin, Kind::value, Kind::end}));
}

TEST_F(ParameterAttachment, SteppedParameterTakesTheNearestLegalValue)
{
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::pitchId);
    RecordingListener listener;
    attachment.setListener(&listener);

    // Normalised 0.52 over -12..12 is 0.48 semitones: the nearest whole semitone is 0.
    attachment.setNormalisedValue(0.52f);
    EXPECT_EQ(listener.values.back(), 0.0f);
    // 0.55 is 1.2 semitones: 1.
    attachment.setNormalisedValue(0.55f);
    EXPECT_EQ(listener.values.back(), 1.0f);
    // Both ends count: -12 to 12 in whole semitones makes 25 values.
    EXPECT_EQ(attachment.getNumSteps(), 25);
}

TEST_F(ParameterAttachment, ChangeOnTheMessageThreadArrivesBeforeTheSetterReturns)
{
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::depthId);
    RecordingListener listener;
    attachment.setListener(&listener);

    setParameter(quillwave::depthId, 70.0f);

    // One call from setListener and one from the change, with no message loop run in between.
    ASSERT_EQ(listener.values.size(), 2u);
    EXPECT_NEAR(listener.values.back(), 70.0f, 1.0e-3f);
}

TEST_F(ParameterAttachment, ChangesFromAnotherThreadArriveLaterAsOneUpdateWithTheNewestValue)
{
    quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::sizeId);
    RecordingListener listener;
    attachment.setListener(&listener);
    auto& size = parameter(quillwave::sizeId);

    std::thread automation(
        [&size]
        {
            for (const auto value : {0.1f, 0.2f, 0.3f, 0.9f})
                size.setValueNotifyingHost(value);
        });
    automation.join();

    EXPECT_EQ(listener.values.size(), 1u) << "nothing may arrive on the automation thread";
    testloop::runFor(200);

    ASSERT_EQ(listener.values.size(), 2u);
    EXPECT_NEAR(listener.values.back(), 90.0f, 1.0e-3f);
    EXPECT_TRUE(listener.onMessageThread);
}

TEST_F(ParameterAttachment, DestroyedAttachmentDropsAPendingUpdate)
{
    RecordingListener listener;
    auto& size = parameter(quillwave::sizeId);
    {
        quillwave::Quillwave_ParameterAttachment attachment(tree(), quillwave::sizeId);
        attachment.setListener(&listener);
        std::thread automation([&size] { size.setValueNotifyingHost(0.7f); });
        automation.join();
    }
    testloop::runFor(100);

    EXPECT_EQ(listener.values.size(), 1u);
}

TEST_F(ParameterAttachment, UnknownIdLeavesItUnboundAndInert)
{
    quillwave::Quillwave_ParameterAttachment attachment(tree(), "NoSuchParameter");
    RecordingListener listener;
    // Watches a real parameter, to show that calls on the unbound attachment do not land on
    // another one.
    HostView host(parameter(quillwave::sizeId));

    attachment.setListener(&listener);
    attachment.beginGesture();
    attachment.setNormalisedValue(0.3f);
    attachment.resetToDefault();
    attachment.endGesture();

    // Being unbound counts as a consistent state, with an empty ID and zero steps.
    EXPECT_TRUE(attachment.isConsistent());
    EXPECT_TRUE(listener.values.empty());
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(attachment.getParameterID(), juce::String());
    EXPECT_EQ(attachment.getNumSteps(), 0);
}
} // namespace

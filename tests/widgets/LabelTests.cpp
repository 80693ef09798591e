#include "WidgetTestSupport.h"
#include "processor/ProductConstants.h"
#include "widgets/Quillwave_Fonts.h"
#include "widgets/Quillwave_Label.h"

#include "TestMessageLoop.h"

#include <thread>

namespace
{
using quillwave::Quillwave_Label;
using widgettest::mouseEvent;

/** Counts the label's own listener calls and its repaints. */
struct LabelWatcher : juce::Label::Listener
{
    void labelTextChanged(juce::Label*) override { ++textChanges; }
    int textChanges = 0;
};

class Label : public widgettest::ProcessorFixture
{
};

TEST_F(Label, ShowsTheValueTextOfTheDefaultAtOnce)
{
    const Quillwave_Label label(tree(), quillwave::preDelayId);
    EXPECT_EQ(label.getText(), "+ 100 ms");
    EXPECT_EQ(label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xFFDCDCDC));
}

TEST_F(Label, SetsItsTextInTheEmbeddedValueFont)
{
    const Quillwave_Label label(tree(), quillwave::sizeId);
    EXPECT_EQ(label.getFont().getTypefaceName(), quillwave::embeddedFont().getTypefaceName());
    // The name alone could match an installed font, so the typeface object itself must be the same
    // one.
    EXPECT_EQ(label.getFont().getTypefacePtr(), quillwave::embeddedFont().getTypefacePtr());
    EXPECT_FLOAT_EQ(label.getFont().getHeightInPoints(), 10.0f);
}

TEST_F(Label, FollowsEveryChangeAndStaysBetweenSteps)
{
    // Starting from 0 makes the first change below snap to the value already held.
    setParameter(quillwave::pitchId, 0.0f);
    Quillwave_Label label(tree(), quillwave::pitchId);
    LabelWatcher watcher;
    label.addListener(&watcher);
    auto& pitch = parameter(quillwave::pitchId);

    pitch.setValueNotifyingHost(pitch.convertTo0to1(0.3f)); // snaps to 0: no change at all
    EXPECT_EQ(label.getText(), "0 st");
    pitch.setValueNotifyingHost(pitch.convertTo0to1(-7.0f));
    EXPECT_EQ(label.getText(), "- 7 st");
    setParameter(quillwave::pitchId, 12.0f);
    EXPECT_EQ(label.getText(), "+ 12 st");

    // The text changed twice, yet the label's listeners heard nothing: parameter updates must not
    // look like user edits.
    EXPECT_EQ(watcher.textChanges, 0);
    // The watcher is destroyed before the label, so it has to be detached first.
    label.removeListener(&watcher);
}

TEST_F(Label, SameTextAgainNeitherRepaintsNorNotifies)
{
    Quillwave_Label label(tree(), quillwave::sizeId);
    label.setBounds(0, 0, 66, 20);
    LabelWatcher watcher;
    label.addListener(&watcher);
    int repaints = 0;
    // Installed after setBounds, and it zeroes the count, so repaints caused by the setup are not
    // counted.
    widgettest::RepaintCounter::install(label, repaints);

    setParameter(quillwave::sizeId, 30.01f); // still "30.0 %"
    EXPECT_EQ(label.getText(), "30.0 %");
    EXPECT_EQ(repaints, 0);

    setParameter(quillwave::sizeId, 31.0f);
    EXPECT_EQ(label.getText(), "31.0 %");
    EXPECT_GT(repaints, 0);
    EXPECT_EQ(watcher.textChanges, 0);
    label.removeListener(&watcher);
}

TEST_F(Label, AutomationFromAnotherThreadArrivesLaterWithTheNewestValue)
{
    const Quillwave_Label label(tree(), quillwave::frequencyId);
    auto& frequency = parameter(quillwave::frequencyId);

    std::thread automation(
        [&frequency]
        {
            frequency.setValueNotifyingHost(frequency.convertTo0to1(0.05f));
            frequency.setValueNotifyingHost(frequency.convertTo0to1(5.0f));
        });
    automation.join();
    EXPECT_EQ(label.getText(), "0.50 Hz");

    testloop::runFor(200);
    EXPECT_EQ(label.getText(), "5.00 Hz");
}

TEST_F(Label, ClicksOpenNoEditorAndChangeNothing)
{
    Quillwave_Label label(tree(), quillwave::decayId);
    label.setBounds(0, 0, 66, 20);
    const auto centre = juce::Point<float>(33.0f, 10.0f);

    const std::vector<std::pair<int, juce::ModifierKeys::Flags>> clicksAndModifiers{
        {1, {}}, {2, {}}, {1, juce::ModifierKeys::altModifier}};
    // Sent the way the framework dispatches them, through the component's public handlers.
    juce::Component& component = label;
    for (const auto& [clicks, mods] : clicksAndModifiers)
    {
        component.mouseDown(mouseEvent(label, centre, mods, clicks));
        component.mouseUp(mouseEvent(label, centre, mods, clicks));
        // The double-click handler runs after the second release, the order in which JUCE sends
        // it.
        if (clicks == 2)
            component.mouseDoubleClick(mouseEvent(label, centre, mods, clicks));
    }

    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_EQ(label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(label.getText(), "80.0 %");
}
} // namespace

#include "WidgetTestSupport.h"
#include "processor/ProductConstants.h"
#include "widgets/Quillwave_Knob.h"

namespace
{
using quillwave::Quillwave_Knob;
using widgettest::HostView;
using widgettest::mouseEvent;
using Kind = widgettest::HostView::Event::Kind;

constexpr int knobSize = 66;
// Pure red and pure green share no channel, which is what lets pointerCentre tell the dot from the
// disc.
const juce::Colour pointerColour(0xFFFF0000);
const juce::Colour discColour(0xFF00FF00);

/** The pointer dot's centre, from the pointer's red channel: the disc is pure green, so red
    measures how much of a pixel the dot covers. */
juce::Point<float> pointerCentre(const juce::Image& image)
{
    // Averages pixel positions weighted by their red, which locates the dot to a fraction of a
    // pixel. It holds only while nothing else in the image contains red.
    double weight = 0.0, sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto red = static_cast<double>(image.getPixelAt(x, y).getRed());
            weight += red;
            // A pixel's centre lies half a unit beyond its index.
            sumX += red * (x + 0.5);
            sumY += red * (y + 0.5);
        }
    // With no red at all the result is (-1, -1), a point outside the image that matches no
    // expected position.
    return weight > 0.0 ? juce::Point<float>(static_cast<float>(sumX / weight),
                                             static_cast<float>(sumY / weight))
                        : juce::Point<float>(-1.0f, -1.0f);
}

/** Where the pointer's centre lies for a shown position: 18.4 from the knob's centre, starting
    135 degrees clockwise from the positive x axis and turning 4.7 radians over the travel. */
juce::Point<float> expectedPointer(double position)
{
    // Angles grow clockwise because y points down. Position 0 gives (33 - 13, 33 + 13) = (20, 46).
    // The travel of 4.7 is slightly less than three quarters of a turn, so position 1 ends at
    // about (46.2, 45.8) and not at the mirror point (46, 46).
    const auto angle = juce::MathConstants<double>::pi * 0.75 + position * 4.7;
    const auto radius = std::sqrt(2.0) * 13.0;
    return {static_cast<float>(33.0 + radius * std::cos(angle)),
            static_cast<float>(33.0 + radius * std::sin(angle))};
}

class Knob : public widgettest::ProcessorFixture
{
protected:
    // Binds the knob to the parameter with this id and leaves the value alone, so it starts at
    // whatever the parameter holds.
    std::unique_ptr<Quillwave_Knob> makeKnob(const juce::String& id)
    {
        auto knob = std::make_unique<Quillwave_Knob>(tree(), id);
        knob->setBounds(0, 0, knobSize, knobSize);
        knob->setColour(Quillwave_Knob::pointerColourId, pointerColour);
        knob->setColour(Quillwave_Knob::knobColourId, discColour);
        return knob;
    }

    // Presses and moves once, without releasing. The caller must send mouseUp to close the
    // gesture. A smaller toY is a move upwards and raises the value.
    void drag(Quillwave_Knob& knob, float fromY, float toY, juce::ModifierKeys::Flags mods = {})
    {
        knob.mouseDown(mouseEvent(knob, {33.0f, fromY}, mods));
        knob.mouseDrag(mouseEvent(knob, {33.0f, toY}, mods));
    }

    float normalised(const juce::String& id) { return parameter(id).getValue(); }
};

TEST_F(Knob, ShowsTheDefaultPositionAtOnce)
{
    const auto knob = makeKnob(quillwave::sizeId); // Size defaults to 30 %
    const auto centre = pointerCentre(widgettest::paintToImage(*knob));
    // No value was set on the knob, so a pointer at 0.3 shows that it read the parameter while
    // being built.
    const auto expected = expectedPointer(0.3);
    EXPECT_NEAR(centre.x, expected.x, 0.1f);
    EXPECT_NEAR(centre.y, expected.y, 0.1f);
}

struct PointerCase
{
    float value;
    float x;
    float y;
};

class KnobPointer : public Knob, public testing::WithParamInterface<PointerCase>
{
};

TEST_P(KnobPointer, DrawsDiscStopsAndPointerWhereTheyBelong)
{
    const auto knob = makeKnob(quillwave::decayId);
    // Sets the shown position directly, which allows the drawing to be tested without a mouse or
    // host.
    knob->setValue(GetParam().value);
    const auto image = widgettest::paintToImage(*knob);

    const auto centre = pointerCentre(image);
    EXPECT_NEAR(centre.x, GetParam().x, 0.15f);
    EXPECT_NEAR(centre.y, GetParam().y, 0.15f);

    // The disc around (33, 33) with radius 26, the end-stop dots at (10, 54) and (56, 54).
    EXPECT_EQ(image.getPixelAt(33, 56), discColour);
    // This point is 25 left of the centre, just inside the radius of 26, while (33, 5) lies 28
    // above it and must be clear.
    EXPECT_EQ(image.getPixelAt(8, 33), discColour);
    EXPECT_TRUE(widgettest::isClear(image, 33.0f, 5.0f));
    EXPECT_TRUE(widgettest::isInked(image, 10.0f, 54.0f));
    EXPECT_TRUE(widgettest::isInked(image, 56.0f, 54.0f));
    EXPECT_TRUE(widgettest::isClear(image, 10.0f, 57.0f));
    // Plain knobs carry no top marker.
    EXPECT_TRUE(widgettest::isClear(image, 33.0f, 2.0f));
}

INSTANTIATE_TEST_SUITE_P(AtBothEndsAndTheMiddle, KnobPointer,
                         testing::Values(PointerCase{0.0f, 20.0f, 46.0f},
                                         PointerCase{0.5f, 32.9f, 14.6f},
                                         PointerCase{1.0f, 46.2f, 45.8f}));

TEST_F(Knob, BipolarAddsTheTopMarker)
{
    const auto knob = makeKnob(quillwave::preDelayId);
    knob->setBipolar();
    const auto image = widgettest::paintToImage(*knob);
    EXPECT_TRUE(widgettest::isInked(image, 33.0f, 2.0f));
    // The gap between the marker and the disc, whose top edge is at y = 7, must stay open.
    EXPECT_TRUE(widgettest::isClear(image, 33.0f, 5.0f));
}

TEST_F(Knob, HollowDrawsOnlyTheRing)
{
    const auto knob = makeKnob(quillwave::sizeId);
    knob->setHollow();
    // Set on purpose after hollow: the marker must stay hidden even when the knob is bipolar as
    // well.
    knob->setBipolar();
    const auto image = widgettest::paintToImage(*knob);

    // Four points at 33 plus or minus 26, one on each side of the ring.
    for (const auto& onRing : {juce::Point<float>(33, 7), juce::Point<float>(7, 33),
                               juce::Point<float>(59, 33), juce::Point<float>(33, 59)})
        EXPECT_TRUE(widgettest::isInked(image, onRing.x, onRing.y)) << onRing.toString();

    EXPECT_TRUE(widgettest::isClear(image, 33.0f, 33.0f));
    EXPECT_TRUE(widgettest::isClear(image, 33.0f, 2.0f));
    EXPECT_TRUE(widgettest::isClear(image, 10.0f, 54.0f));
    EXPECT_TRUE(widgettest::isClear(image, 56.0f, 54.0f));
    // This is where the pointer would be at the default size of 0.3.
    const auto pointer = expectedPointer(0.3);
    EXPECT_TRUE(widgettest::isClear(image, pointer.x, pointer.y));
}

TEST_F(Knob, SteppedPointerStopsAtTheTwentyFivePitchPositions)
{
    const auto knob = makeKnob(quillwave::pitchId);
    knob->setStepped();

    for (int step = 0; step <= 24; ++step)
        for (const auto offset : {-0.4f, 0.0f, 0.4f})
        {
            // An offset of 0.4 is less than half a step, so it must snap back: step 3 with +0.4 is
            // 3.4 / 24 = 0.142 and must be drawn at 3 / 24 = 0.125.
            const auto shown = (static_cast<float>(step) + offset) / 24.0f;
            // Drops the two offsets that would fall below the first step or above the last.
            if (shown < 0.0f || shown > 1.0f)
                continue;
            knob->setValue(shown);
            const auto centre = pointerCentre(widgettest::paintToImage(*knob));
            const auto expected = expectedPointer(step / 24.0);
            EXPECT_NEAR(centre.x, expected.x, 0.1f) << step << " " << offset;
            EXPECT_NEAR(centre.y, expected.y, 0.1f) << step << " " << offset;
        }
}

// One drag of 100 units up from 0.5, with the normalised value it should leave behind.
struct DragCase
{
    const char* name;
    bool hollow;
    juce::ModifierKeys::Flags modifiers;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const DragCase& c)
{
    return out << c.name;
}

class KnobDrag : public Knob, public testing::WithParamInterface<DragCase>
{
};

TEST_P(KnobDrag, HundredUnitsUpFromTheMiddle)
{
    // Must come before the knob is used, as the expected values all start from 0.5.
    setNormalised(quillwave::depthId, 0.5f);
    const auto knob = makeKnob(quillwave::depthId);
    if (GetParam().hollow)
        knob->setHollow();

    drag(*knob, 200.0f, 100.0f, GetParam().modifiers);
    knob->mouseUp(mouseEvent(*knob, {33.0f, 100.0f}));

    EXPECT_NEAR(normalised(quillwave::depthId), GetParam().expected, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Sensitivities, KnobDrag,
    testing::Values(DragCase{"plain", false, {}, 0.8f},
                    DragCase{"shift", false, juce::ModifierKeys::shiftModifier, 0.53f},
                    DragCase{"hollow_clamped", true, {}, 1.0f},
                    DragCase{"hollow_with_shift", true, juce::ModifierKeys::shiftModifier, 0.53f}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(Knob, DragSumsStepsAndKeepsNoOvershootBeyondTheEnd)
{
    setNormalised(quillwave::decayId, 0.5f);
    const auto knob = makeKnob(quillwave::decayId);

    knob->mouseDown(mouseEvent(*knob, {33.0f, 300.0f}));
    for (const auto y : {250.0f, 200.0f, 150.0f}) // 150 units: 0.95
        knob->mouseDrag(mouseEvent(*knob, {33.0f, y}));
    EXPECT_NEAR(normalised(quillwave::decayId), 0.95f, 1.0e-5f);

    // From y = 150 this is 350 units, or 1.05, on top of 0.95, so the value is held at 1.
    knob->mouseDrag(mouseEvent(*knob, {33.0f, -200.0f})); // far beyond the top
    EXPECT_EQ(normalised(quillwave::decayId), 1.0f);
    // Counted from the clamped value this gives 1 - 0.03 = 0.97. Measured from the press instead,
    // the 490 units would give 0.5 + 1.47 = 1.97 and the value would still stick at 1.
    knob->mouseDrag(mouseEvent(*knob, {33.0f, -190.0f})); // 10 down lowers at once
    knob->mouseUp(mouseEvent(*knob, {33.0f, -190.0f}));
    EXPECT_NEAR(normalised(quillwave::decayId), 0.97f, 1.0e-5f);
}

TEST_F(Knob, SteppedParameterMovesOnlyPastHalfAStep)
{
    setParameter(quillwave::pitchId, 0.0f);
    const auto knob = makeKnob(quillwave::pitchId);
    knob->setStepped();
    // Created after the parameter is set, so that change is not among the recorded events.
    HostView host(parameter(quillwave::pitchId));

    knob->mouseDown(mouseEvent(*knob, {33.0f, 100.0f}));
    knob->mouseDrag(mouseEvent(*knob, {33.0f, 94.0f})); // 6 units: 0.018 < 1/48
    EXPECT_EQ(parameter(quillwave::pitchId).convertFrom0to1(normalised(quillwave::pitchId)), 0.0f);
    // This event adds only 2 units, or 0.006, which is too little alone. The step is reached
    // because the knob keeps the unrounded sum from the earlier move.
    knob->mouseDrag(mouseEvent(*knob, {33.0f, 92.0f})); // 8 units: 0.024 > 1/48
    knob->mouseUp(mouseEvent(*knob, {33.0f, 92.0f}));

    EXPECT_EQ(parameter(quillwave::pitchId).convertFrom0to1(normalised(quillwave::pitchId)), 1.0f);
    // A single value event means the first, too small move told the host nothing.
    EXPECT_EQ(host.kinds(), (std::vector<Kind>{Kind::begin, Kind::value, Kind::end}));
}

TEST_F(Knob, GestureOpensOnPressAndClosesOnRelease)
{
    const auto knob = makeKnob(quillwave::brightnessId);
    HostView host(parameter(quillwave::brightnessId));

    drag(*knob, 100.0f, 110.0f);
    knob->mouseUp(mouseEvent(*knob, {33.0f, 110.0f}));

    EXPECT_EQ(host.kinds(), (std::vector<Kind>{Kind::begin, Kind::value, Kind::end}));
    // Downwards lowers the value: 10 units from the default of 1 give 0.97. Event 1 is the value
    // between begin and end.
    EXPECT_NEAR(host.events[1].normalised, 0.97f, 1.0e-5f);
}

TEST_F(Knob, DoubleClickResetsInTheSecondGestureAndIgnoresDragsUntilRelease)
{
    setParameter(quillwave::sizeId, 70.0f);
    const auto knob = makeKnob(quillwave::sizeId);
    HostView host(parameter(quillwave::sizeId));

    // The last argument is the click count. The first click changes nothing, so it leaves an empty
    // gesture of begin and end.
    knob->mouseDown(mouseEvent(*knob, {33.0f, 40.0f}, {}, 1));
    knob->mouseUp(mouseEvent(*knob, {33.0f, 40.0f}, {}, 1));
    knob->mouseDown(mouseEvent(*knob, {33.0f, 40.0f}, {}, 2));
    // 40 units up would add 0.12 if the drag were not ignored after the reset.
    knob->mouseDrag(mouseEvent(*knob, {33.0f, 0.0f}));
    EXPECT_NEAR(normalised(quillwave::sizeId), 0.3f, 1.0e-6f);
    knob->mouseUp(mouseEvent(*knob, {33.0f, 0.0f}));

    EXPECT_EQ(host.kinds(),
              (std::vector<Kind>{Kind::begin, Kind::end, Kind::begin, Kind::value, Kind::end}));
    EXPECT_NEAR(normalised(quillwave::sizeId), 0.3f, 1.0e-6f);

    // After the release, drags work again.
    drag(*knob, 100.0f, 90.0f);
    knob->mouseUp(mouseEvent(*knob, {33.0f, 90.0f}));
    EXPECT_NEAR(normalised(quillwave::sizeId), 0.33f, 1.0e-5f);
}

TEST_F(Knob, AltClickResetsWithinOneGestureButAltDuringADragDoesNot)
{
    setParameter(quillwave::returnId, 10.0f);
    const auto knob = makeKnob(quillwave::returnId);
    HostView host(parameter(quillwave::returnId));

    // The reset happens on the press, inside the gesture that the same press opens.
    knob->mouseDown(mouseEvent(*knob, {33.0f, 40.0f}, juce::ModifierKeys::altModifier));
    knob->mouseUp(mouseEvent(*knob, {33.0f, 40.0f}, juce::ModifierKeys::altModifier));
    EXPECT_EQ(host.kinds(), (std::vector<Kind>{Kind::begin, Kind::value, Kind::end}));
    const auto defaultValue = parameter(quillwave::returnId).getDefaultValue();
    EXPECT_NEAR(normalised(quillwave::returnId), defaultValue, 1.0e-6f);

    // Alt is absent here and appears only in the drag, so the 10 units count as a normal move of
    // 0.03.
    knob->mouseDown(mouseEvent(*knob, {33.0f, 100.0f}));
    knob->mouseDrag(mouseEvent(*knob, {33.0f, 90.0f}, juce::ModifierKeys::altModifier));
    knob->mouseUp(mouseEvent(*knob, {33.0f, 90.0f}, juce::ModifierKeys::altModifier));
    EXPECT_NEAR(normalised(quillwave::returnId), defaultValue + 0.03f, 1.0e-5f);
}

TEST_F(Knob, FollowsAutomationWithoutOpeningAGesture)
{
    const auto knob = makeKnob(quillwave::depthId);
    HostView host(parameter(quillwave::depthId));

    // Changes the parameter as automation would, without touching the knob.
    setNormalised(quillwave::depthId, 1.0f);

    const auto centre = pointerCentre(widgettest::paintToImage(*knob));
    EXPECT_NEAR(centre.x, 46.2f, 0.15f);
    EXPECT_NEAR(centre.y, 45.8f, 0.15f);
    // The one value event is the change made above. A begin or end would mean the knob treated it
    // as a user's edit.
    EXPECT_EQ(host.kinds(), (std::vector<Kind>{Kind::value}));
}
} // namespace

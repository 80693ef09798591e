/*
 * Checks the open editor against a table of the children its content should have, from the bottom
 * of the stack to the top. A child's position in the table is also its index in the content, so
 * one number picks both the expected row and the live component. The parameterised test opens a
 * fresh editor for a row, checks place and visibility, and then branches on the row's kind.
 * Shapes, button text and knobs are compared by drawing a reference widget at the same size.
 * Separate tests cover the window size, overlapping children and the bare background.
 */
#include "EditorTestSupport.h"

#include "widgets/Quillwave_Fonts.h"

#include <gtest/gtest.h>

namespace
{
using namespace quillwave;

// Picks the branch in the parameterised test. The switch there has no default, so a kind without a
// case of its own would be checked for bounds and visibility alone.
enum class Kind
{
    textButton,
    shapeButton,
    title,
    canvas,
    waveform,
    knob,
    caption,
    valueLabel
};

// Bits rather than plain numbers, and unscoped so that they combine into the int style of a row:
// Pitch has bipolar | stepped, 1 + 4 = 5, and checkKnob takes the bits apart again with &.
enum KnobFlags
{
    none = 0,
    bipolar = 1,
    hollow = 2,
    stepped = 4
};

// Colours are 0xAARRGGBB as juce::Colour reads them; the leading FF makes them opaque.
constexpr juce::uint32 lightGrey = 0xFFDCDCDC;
constexpr juce::uint32 midGrey = 0xFF808080;
constexpr juce::uint32 blue = 0xFF52B4EB;
constexpr juce::uint32 yellow = 0xFFD9E360;
constexpr juce::uint32 red = 0xFFE65758;

/** One child of the content, in stacking order from the bottom. */
struct Child
{
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // that GoogleTest accepts there.
    const char* name;
    Kind kind;
    // x, y, width and height in the content's own coordinates, which hold for the unscaled 454 by
    // 455 layout.
    juce::Rectangle<int> bounds;
    juce::uint32 colour;
    // Shape number for shape buttons, knob flags for knobs.
    int style;
    // Caption text, or the parameter a knob, value label or display shows.
    const char* text;
};

// The order is part of the expectation. Inserting or moving a row shifts the indices that the
// overlap test uses (0, 7, 10, 11 and 13), and a new row also needs the two 40s below raised: the
// child count and the end of the range.
const Child children[] = {
    {"nameButton", Kind::textButton, {150, 15, 154, 20}, lightGrey, 0, "Default"},
    {"previousButton", Kind::shapeButton, {343, 16, 20, 20}, lightGrey, 2, ""},
    {"nextButton", Kind::shapeButton, {368, 16, 20, 20}, lightGrey, 3, ""},
    {"loadButton", Kind::shapeButton, {393, 16, 20, 20}, lightGrey, 5, ""},
    {"saveButton", Kind::shapeButton, {420, 16, 20, 20}, lightGrey, 4, ""},
    {"scaleDownButton", Kind::shapeButton, {0, 0, 20, 20}, midGrey, 0, ""},
    {"scaleUpButton", Kind::shapeButton, {434, 435, 20, 20}, midGrey, 1, ""},
    {"titleLabel", Kind::title, {15, 15, 150, 20}, midGrey, 0, "Vesperine 2.1.2"},
    {"canvas", Kind::canvas, {0, 54, 454, 164}, blue, 0, ""},
    {"preDelayKnob", Kind::knob, {30, 238, 66, 66}, blue, bipolar, "PreDelay"},
    {"preDelayCaption", Kind::caption, {30, 299, 66, 20}, blue, 0, "Pre Delay"},
    {"preDelayValue", Kind::valueLabel, {30, 313, 66, 20}, blue, 0, "PreDelay"},
    {"waveform", Kind::waveform, {112, 238, 66, 66}, blue, 0, "Size"},
    {"sizeKnob", Kind::knob, {112, 238, 66, 66}, blue, hollow, "Size"},
    {"sizeCaption", Kind::caption, {112, 299, 66, 20}, blue, 0, "Size"},
    {"sizeValue", Kind::valueLabel, {112, 313, 66, 20}, blue, 0, "Size"},
    {"decayKnob", Kind::knob, {194, 238, 66, 66}, blue, none, "Decay"},
    {"decayCaption", Kind::caption, {194, 299, 66, 20}, blue, 0, "Decay"},
    {"decayValue", Kind::valueLabel, {194, 313, 66, 20}, blue, 0, "Decay"},
    {"pitchKnob", Kind::knob, {276, 238, 66, 66}, blue, bipolar | stepped, "Pitch"},
    {"pitchCaption", Kind::caption, {276, 299, 66, 20}, blue, 0, "Pitch"},
    {"pitchValue", Kind::valueLabel, {276, 313, 66, 20}, blue, 0, "Pitch"},
    {"brightnessKnob", Kind::knob, {358, 238, 66, 66}, blue, none, "Brightness"},
    {"brightnessCaption", Kind::caption, {358, 299, 66, 20}, blue, 0, "Brightness"},
    {"brightnessValue", Kind::valueLabel, {358, 313, 66, 20}, blue, 0, "Brightness"},
    {"frequencyKnob", Kind::knob, {30, 336, 66, 66}, yellow, none, "Frequency"},
    {"frequencyCaption", Kind::caption, {30, 397, 66, 20}, yellow, 0, "Frequency"},
    {"frequencyValue", Kind::valueLabel, {30, 411, 66, 20}, yellow, 0, "Frequency"},
    {"depthKnob", Kind::knob, {112, 336, 66, 66}, yellow, none, "Depth"},
    {"depthCaption", Kind::caption, {112, 397, 66, 20}, yellow, 0, "Depth"},
    {"depthValue", Kind::valueLabel, {112, 411, 66, 20}, yellow, 0, "Depth"},
    {"inputKnob", Kind::knob, {194, 336, 66, 66}, red, none, "Input"},
    {"inputCaption", Kind::caption, {194, 397, 66, 20}, red, 0, "Input"},
    {"inputValue", Kind::valueLabel, {194, 411, 66, 20}, red, 0, "Input"},
    {"sendKnob", Kind::knob, {276, 336, 66, 66}, red, none, "Send"},
    {"sendCaption", Kind::caption, {276, 397, 66, 20}, red, 0, "Send"},
    {"sendValue", Kind::valueLabel, {276, 411, 66, 20}, red, 0, "Send"},
    {"returnKnob", Kind::knob, {358, 336, 66, 66}, red, none, "Return"},
    {"returnCaption", Kind::caption, {358, 397, 66, 20}, red, 0, "Return"},
    {"returnValue", Kind::valueLabel, {358, 411, 66, 20}, red, 0, "Return"},
};

class ContentChild : public editortest::EditorFixture, public testing::WithParamInterface<int>
{
protected:
    [[nodiscard]] const Child& expected() const { return children[GetParam()]; }

    // Needs an open editor. The cast also accepts classes derived from Widget, so a caller that
    // wants exactly the base class must rule out the derived one itself. A wrong type throws,
    // which ends this test as a failure instead of using a null pointer.
    template <typename Widget>
    Widget& childAs()
    {
        auto* widget = dynamic_cast<Widget*>(&child(GetParam()));
        if (widget == nullptr)
            throw std::runtime_error(std::string("unexpected type for ") + expected().name);
        return *widget;
    }

    // Compares the justification flags as a whole number, so a label with one more flag than
    // expected fails too.
    void checkLabel(juce::Label& label, const juce::Font& font, int justification)
    {
        EXPECT_EQ(label.getFont(), font);
        EXPECT_EQ(label.getJustificationType().getFlags(), justification);
        EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(expected().colour));
    }

    void checkShapeButton()
    {
        auto& button = childAs<Quillwave_ShapeButton>();
        // The pressed colour is the other grey of the pair: a light grey button such as loadButton
        // turns mid grey, and the mid grey scale buttons turn light grey.
        const auto down = expected().colour == lightGrey ? midGrey : lightGrey;
        EXPECT_EQ(button.findColour(foregroundColourId), juce::Colour(expected().colour));
        EXPECT_EQ(button.findColour(foregroundDownColourId), juce::Colour(down));

        // The shape number is checked through its drawing: a reference with the same shape and
        // colour must give the same pixels.
        Quillwave_ShapeButton reference;
        reference.setShape(expected().style);
        reference.setColour(foregroundColourId, juce::Colour(expected().colour));
        EXPECT_TRUE(editortest::drawsLike(button, reference)) << "draws shape " << expected().style;
    }

    // Checks the colours first, then the binding and the flags by drawing the knob beside a
    // reference built from the row. The parameter's value is changed on the way, so the processor
    // no longer has its defaults afterwards.
    void checkKnob()
    {
        auto& knob = childAs<Quillwave_Knob>();
        EXPECT_EQ(knob.findColour(Quillwave_Knob::knobColourId), juce::Colour(expected().colour));
        EXPECT_EQ(knob.findColour(Quillwave_Knob::pointerColourId), juce::Colour(0xFF2A2A2A));

        // Bound to the same state tree and parameter name as the knob should be. If the knob
        // followed another parameter, the change below would move only the reference.
        Quillwave_Knob reference(processor->getValueTreeState(), expected().text);
        if ((expected().style & bipolar) != 0)
            reference.setBipolar();
        if ((expected().style & hollow) != 0)
            reference.setHollow();
        if ((expected().style & stepped) != 0)
            reference.setStepped();
        // Takes the colours from the knob under test, already checked above, so that a difference
        // in the images can only come from the binding or the flags.
        for (const auto id : {Quillwave_Knob::knobColourId, Quillwave_Knob::pointerColourId})
            reference.setColour(id, knob.findColour(id));

        // Both follow the parameter they are bound to...
        auto& parameter = *processor->getValueTreeState().getParameter(expected().text);
        // The value is normalised, from 0 to 1, whatever range the parameter itself has.
        parameter.setValueNotifyingHost(0.37f);
        EXPECT_TRUE(editortest::drawsLike(knob, reference)) << "bound to " << expected().text;

        // ...and a position between two steps shows whether the pointer snaps to them.
        knob.setValue(0.52f);
        reference.setValue(0.52f);
        EXPECT_TRUE(editortest::drawsLike(knob, reference)) << "flags " << expected().style;
    }
};

TEST_P(ContentChild, HasItsPlaceInTheStackWithItsBoundsAndLook)
{
    openEditor();
    // Stops the test when the count is off, since an index would then no longer stand for the row
    // it is compared with.
    ASSERT_EQ(content().getNumChildComponents(), 40);
    auto& widget = child(GetParam());
    EXPECT_EQ(widget.getBounds(), expected().bounds);
    EXPECT_TRUE(widget.isVisible());

    switch (expected().kind)
    {
    case Kind::textButton:
        // Compared with the constants rather than with the row, because the pressed colour has no
        // column in the table.
        EXPECT_EQ(widget.findColour(foregroundColourId), juce::Colour(lightGrey));
        EXPECT_EQ(widget.findColour(foregroundDownColourId), juce::Colour(midGrey));
        EXPECT_TRUE(editortest::showsText(childAs<Quillwave_TextButton>(), expected().text));
        break;
    case Kind::shapeButton:
        checkShapeButton();
        break;
    case Kind::title:
        // A plain juce::Label is expected. Reading it as juce::Label below would succeed for a
        // Quillwave_Label as well, so that type is excluded here first.
        EXPECT_EQ(dynamic_cast<Quillwave_Label*>(&widget), nullptr);
        EXPECT_EQ(childAs<juce::Label>().getText(), expected().text);
        checkLabel(childAs<juce::Label>(), titleFont(), juce::Justification::left);
        break;
    case Kind::canvas:
        EXPECT_EQ(childAs<Quillwave_Canvas>().findColour(Quillwave_Canvas::lineColourId),
                  juce::Colour(expected().colour));
        break;
    case Kind::waveform:
        EXPECT_EQ(childAs<Quillwave_Waveform>().findColour(Quillwave_Waveform::lineColourId),
                  juce::Colour(expected().colour));
        break;
    case Kind::knob:
        checkKnob();
        break;
    case Kind::caption:
        EXPECT_EQ(dynamic_cast<Quillwave_Label*>(&widget), nullptr);
        EXPECT_EQ(childAs<juce::Label>().getText(), expected().text);
        checkLabel(childAs<juce::Label>(), captionFont(), juce::Justification::centred);
        break;
    case Kind::valueLabel:
    {
        // The text is read straight after the parameter changes, with no run of the message loop
        // in between, so the label has to follow at once.
        auto& label = childAs<Quillwave_Label>();
        checkLabel(label, valueFont(), juce::Justification::centred);
        auto& parameter = *processor->getValueTreeState().getParameter(expected().text);
        parameter.setValueNotifyingHost(0.37f);
        EXPECT_EQ(label.getText(), parameter.getCurrentValueAsText());
        break;
    }
    }
}

// The end of the range is exclusive: the parameters are 0 to 39, one for each row. The lambda
// replaces the bare number in the test's name with the row's name.
INSTANTIATE_TEST_SUITE_P(BottomToTop, ContentChild, testing::Range(0, 40),
                         [](const testing::TestParamInfo<int>& testCase)
                         { return std::string(children[testCase.param].name); });

using EditorLayout = editortest::EditorFixture;

// The home folder is new and no scale is stored in it, so the window opens at scale 1.0 and the
// content fills it exactly as the editor's only child.
TEST_F(EditorLayout, OpensAtTheBaseSizeWithTheContentUntransformed)
{
    openEditor();
    EXPECT_EQ(editor->getWidth(), 454);
    EXPECT_EQ(editor->getHeight(), 455);
    EXPECT_EQ(content().getBounds(), juce::Rectangle<int>(0, 0, 454, 455));
    EXPECT_TRUE(content().getTransform().isIdentity());
    EXPECT_FALSE(editor->isResizable());
    EXPECT_EQ(editor->getNumChildComponents(), 1);
}

// The points lie in overlaps of the table's bounds. At x 155 the title (15 to 164) and the name
// button (150 to 303) meet and index 7 wins; at 166 only the button is left. At y 315 a caption
// (299 to 318) meets its value label (313 to 332).
TEST_F(EditorLayout, OverlapsGoToTheChildOnTop)
{
    openEditor();
    // The title's right end covers the first 15 pixels of the preset name.
    EXPECT_EQ(content().getComponentAt(155, 25), &child(7));
    EXPECT_EQ(content().getComponentAt(166, 25), &child(0));
    // The hollow Size knob lies above the icon that shows through it.
    EXPECT_EQ(content().getComponentAt(145, 271), &child(13));
    // A caption covers the bottom of its knob, a value label the bottom of its caption.
    EXPECT_EQ(content().getComponentAt(63, 301), &child(10));
    EXPECT_EQ(content().getComponentAt(63, 315), &child(11));
}

TEST_F(EditorLayout, BackgroundFillsTheWindowWhereNothingIsDrawn)
{
    // Has to be stored before the editor opens, as the opening size depends on it: 454 × 2 = 908.
    home.storeScaleText("2");
    openEditor();
    const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    ASSERT_EQ(snapshot.getWidth(), 908);
    // Between the title row and the display, and below the last value labels.
    EXPECT_EQ(snapshot.getPixelAt(10, 90), juce::Colour(0xFF2A2A2A));
    // Halved, this is the content point (225, 440): the last value labels end at y 431, and the
    // scale-up button starts only at x 434.
    EXPECT_EQ(snapshot.getPixelAt(450, 880), juce::Colour(0xFF2A2A2A));
    EXPECT_EQ(snapshot.getPixelAt(907, 2), juce::Colour(0xFF2A2A2A));
}
} // namespace

/*
 * Turns vertical mouse movement into parameter changes and draws the resulting position. A press
 * opens a gesture, drags set the value inside it and the release closes it. Changes also come back
 * through parameterChanged, which overwrites the same stored position that dragging adds to, so
 * the drawing follows the parameter.
 */
#include "widgets/Quillwave_Knob.h"

#include <cmath>

namespace quillwave
{
namespace
{
// Change of the 0..1 position per pixel dragged: full travel takes about 333 pixels here, 125 when
// hollow and 3333 in fine mode.
constexpr float dragSensitivity = 0.003f;
constexpr float hollowDragSensitivity = 0.008f;
constexpr float fineDragSensitivity = 0.0003f;
constexpr float travelRadians = 4.7f;
} // namespace

Quillwave_Knob::Quillwave_Knob(juce::AudioProcessorValueTreeState& valueTree,
                               juce::String parameterID)
    : attachment(valueTree, std::move(parameterID))
{
    setColour(pointerColourId, juce::Colour(0xFF808080));
    setColour(knobColourId, juce::Colour(0xFFDCDCDC));
    attachment.setListener(this);
}

Quillwave_Knob::~Quillwave_Knob()
{
    attachment.setListener(nullptr);
}

void Quillwave_Knob::setBipolar()
{
    bipolar = true;
}

void Quillwave_Knob::setHollow()
{
    hollow = true;
}

void Quillwave_Knob::setStepped()
{
    stepped = true;
}

void Quillwave_Knob::setValue(float normalisedValue)
{
    value = juce::jlimit(0.0f, 1.0f, normalisedValue);
    repaint();
}

void Quillwave_Knob::parameterChanged(juce::RangedAudioParameter& parameter, float newValue)
{
    const auto& range = parameter.getNormalisableRange();
    setValue(range.convertTo0to1(range.snapToLegalValue(newValue)));
}

void Quillwave_Knob::mouseDown(const juce::MouseEvent& event)
{
    lastY = event.position.y;
    attachment.beginGesture();

    if (event.getNumberOfClicks() >= 2 || event.mods.isAltDown())
    {
        // Blocks mouseDrag until the button is released, so that a slight movement during the
        // click can't shift the value off its default.
        resetInProgress = 1.0f;
        attachment.resetToDefault();
    }
}

void Quillwave_Knob::mouseDrag(const juce::MouseEvent& event)
{
    if (resetInProgress != 0.0f)
        return;

    const auto distance = lastY - event.position.y;
    // Each event measures from the previous one, so pressing or releasing Shift in mid-drag
    // changes only the later steps and causes no jump.
    lastY = event.position.y;

    auto sensitivity = hollow ? hollowDragSensitivity : dragSensitivity;
    if (event.mods.isShiftDown())
        sensitivity = fineDragSensitivity;

    // Stored before the parameter is set, because that call can return through parameterChanged
    // and replace value with the snapped position. Dragging up is positive: 10 pixels add 0.03 at
    // the normal rate.
    value = juce::jlimit(0.0f, 1.0f, sensitivity * distance + value);
    repaint();
    attachment.setNormalisedValue(value);
}

void Quillwave_Knob::mouseUp(const juce::MouseEvent&)
{
    resetInProgress = 0.0f;
    attachment.endGesture();
}

void Quillwave_Knob::paint(juce::Graphics& g)
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());

    auto shown = value;
    if (stepped)
    {
        const auto steps = static_cast<float>(attachment.getNumSteps() - 1);
        // Rounds to the nearest of the evenly spaced positions: with 5 steps there are 4
        // intervals, so 0.3 becomes 1.2, rounds to 1 and shows as 0.25.
        shown = std::round(shown * steps) / steps;
    }

    g.setColour(findColour(knobColourId));

    if (hollow)
    {
        g.drawEllipse(7.0f, 7.0f, width - 14.0f, height - 14.0f, 2.0f);
        return;
    }

    g.fillEllipse(7.0f, 7.0f, width - 14.0f, height - 14.0f);
    g.fillRoundedRectangle(9.0f, height - 13.0f, 2.0f, 2.0f, 1.0f);
    g.fillRoundedRectangle(width - 11.0f, height - 13.0f, 2.0f, 2.0f, 1.0f);

    if (bipolar)
        g.fillRoundedRectangle(width * 0.5f - 1.0f, 1.0f, 2.0f, 2.0f, 1.0f);

    g.setColour(findColour(pointerColourId));
    // Added after the disc and marker dots so that it turns only the pointer, which starts at the
    // lower left and moves clockwise.
    g.addTransform(
        juce::AffineTransform::rotation(shown * travelRadians, width * 0.5f, height * 0.5f));
    g.fillEllipse(16.0f, height - 24.0f, 8.0f, 8.0f);
}
} // namespace quillwave

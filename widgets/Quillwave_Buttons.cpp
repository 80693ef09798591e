/*
 * Draws two kinds of button entirely by hand: their paint() overrides never call the base class,
 * so no framework background or label appears. Setters store the new content and request a
 * repaint, and paint() then picks a colour from the pressed state and draws the stored shape or
 * text.
 */
#include "widgets/Quillwave_Buttons.h"

#include "widgets/Quillwave_Fonts.h"

namespace quillwave
{
namespace
{
// Serves both button classes because their colour ids share the same values. The lookup happens at
// each paint, so colours changed through setColour() are picked up.
void setForegroundColour(juce::Component& button, juce::Graphics& g)
{
    g.setColour(button.findColour(button.isMouseButtonDown() ? foregroundDownColourId
                                                             : foregroundColourId));
}

void addPolyline(juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    // The list must hold at least one point, as the first is read unconditionally. Each call
    // starts a separate sub-path, which keeps the two strokes of the plus unconnected.
    auto point = points.begin();
    path.startNewSubPath(*point);
    for (++point; point != points.end(); ++point)
        path.lineTo(*point);
}

/** The figure for a shape number in a button of the given size; empty for unknown numbers. */
juce::Path makeShape(int shape, float width, float height)
{
    using P = juce::Point<float>;
    juce::Path path;

    switch (shape)
    {
    // The corner brackets follow the button's size: at 30 by 20 this one runs from (7, 12) up to
    // (7, 7) and across to (22, 7).
    case 0:
        addPolyline(path, {P(7.0f, height - 8.0f), P(7.0f, 7.0f), P(width - 8.0f, 7.0f)});
        break;
    case 1:
        addPolyline(
            path, {P(8.0f, height - 7.0f), P(width - 7.0f, height - 7.0f), P(width - 7.0f, 8.0f)});
        break;
    // From here on the figures have fixed coordinates around a height of 10, so they suit a button
    // about 20 pixels high and do not move or grow with it.
    case 2:
        addPolyline(path, {P(12.0f, 6.0f), P(8.0f, 10.0f), P(12.0f, 14.0f)});
        break;
    case 3:
        addPolyline(path, {P(8.0f, 6.0f), P(12.0f, 10.0f), P(8.0f, 14.0f)});
        break;
    case 4:
        addPolyline(path, {P(8.0f, 6.0f), P(8.0f, 14.0f)});
        addPolyline(path, {P(4.0f, 10.0f), P(12.0f, 10.0f)});
        break;
    case 5:
        path.addRoundedRectangle(5.0f, 6.0f, 10.0f, 8.0f, 1.5f, 1.5f, true, true, true, true);
        break;
    default:
        break;
    }

    return path;
}
} // namespace

Quillwave_ShapeButton::Quillwave_ShapeButton() : juce::TextButton("Shape")
{
    setTriggeredOnMouseDown(true);
    setColour(foregroundColourId, juce::Colour(0xFFFFFFFF));
    setColour(foregroundDownColourId, juce::Colour(0xFF808080));
}

void Quillwave_ShapeButton::setShape(int newShape)
{
    if (newShape == shape)
        return;

    shape = newShape;
    repaint();
}

void Quillwave_ShapeButton::paint(juce::Graphics& g)
{
    setForegroundColour(*this, g);

    const auto path =
        makeShape(shape, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    // An unknown shape number yields an empty path, which leaves nothing to stroke.
    if (path.isEmpty())
        return;

    g.strokePath(
        path,
        juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::AffineTransform());
}

Quillwave_TextButton::Quillwave_TextButton() : juce::TextButton("Text")
{
    setTriggeredOnMouseDown(true);
    setColour(foregroundColourId, juce::Colour(0xFFDCDCDC));
    setColour(foregroundDownColourId, juce::Colour(0xFF808080));
}

void Quillwave_TextButton::setText(juce::String newText)
{
    text = std::move(newText);
    repaint();
}

void Quillwave_TextButton::paint(juce::Graphics& g)
{
    setForegroundColour(*this, g);
    g.setFont(titleFont());
    g.drawText(text, getLocalBounds().toFloat(), juce::Justification::centred, true);
}
} // namespace quillwave

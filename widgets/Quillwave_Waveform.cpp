/*
 * Draws a wireframe cube sized by one parameter. Values arrive from the attachment in the
 * parameter's own units and are stored without normalising, and paint computes all of the geometry
 * from the latest one.
 */
#include "widgets/Quillwave_Waveform.h"

namespace quillwave
{
Quillwave_Waveform::Quillwave_Waveform(juce::AudioProcessorValueTreeState& valueTree,
                                       juce::String parameterID)
    : attachment(valueTree, std::move(parameterID))
{
    setColour(lineColourId, juce::Colour(0xFF808080));
    attachment.setListener(this);
}

Quillwave_Waveform::~Quillwave_Waveform()
{
    attachment.setListener(nullptr);
}

void Quillwave_Waveform::setValue(float newValue)
{
    parameterValue = newValue;
    repaint();
}

void Quillwave_Waveform::parameterChanged(juce::RangedAudioParameter&, float newValue)
{
    setValue(newValue);
}

void Quillwave_Waveform::paint(juce::Graphics& g)
{
    // The scale works on the raw value: 0 gives depth 2 and edge 10, 100 gives depth 4.25 and edge
    // 21.25.
    const auto depth = parameterValue * 0.0225f + 2.0f;
    const auto edge = depth * 5.0f;
    const auto x0 = static_cast<float>(getWidth() / 2) - edge * 0.5f;
    const auto y0 = static_cast<float>(getHeight() / 2) - edge * 0.5f;

    g.setColour(findColour(lineColourId));

    // The front square shifted left and down, the back one right and up.
    const auto frontX = x0 - depth;
    // The squares move by equal and opposite amounts, so the cube stays centred and spans edge + 2
    // * depth, or 14 pixels at value 0.
    const auto frontY = y0 + depth;
    const auto backX = x0 + depth;
    const auto backY = y0 - depth;

    juce::Path cube;
    cube.addRectangle(frontX, frontY, edge, edge);
    cube.addRectangle(backX, backY, edge, edge);

    const auto addEdge = [&cube](float fromX, float fromY, float toX, float toY)
    {
        // A new sub-path for each line keeps it from being joined to the end of the previous
        // shape.
        cube.startNewSubPath(fromX, fromY);
        cube.lineTo(toX, toY);
    };
    // Joins each corner of the front square to the same corner of the back one.
    addEdge(frontX, frontY, backX, backY);
    addEdge(frontX + edge, frontY, backX + edge, backY);
    addEdge(frontX + edge, frontY + edge, backX + edge, backY + edge);
    addEdge(frontX, frontY + edge, backX, backY + edge);

    g.strokePath(
        cube,
        juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::AffineTransform());
}
} // namespace quillwave

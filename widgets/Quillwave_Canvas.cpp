/*
 * Draws a row of capsule bars from three parameter values. A change reaches parameterChanged,
 * which turns it into a 0..1 position, finds by ID which attachment it belongs to and stores it
 * through the matching setter. The setters ask for a repaint, and paint derives the whole row
 * afresh from the stored positions and the component's size.
 */
#include "widgets/Quillwave_Canvas.h"

#include <cmath>

namespace quillwave
{
Quillwave_Canvas::Quillwave_Canvas(juce::AudioProcessorValueTreeState& valueTree,
                                   juce::String sizeID, juce::String decayID, juce::String pitchID)
    : sizeAttachment(valueTree, std::move(sizeID)), decayAttachment(valueTree, std::move(decayID)),
      pitchAttachment(valueTree, std::move(pitchID))
{
    setColour(lineColourId, juce::Colour(0xFF808080));
    // Registering delivers a bound parameter's current value at once, through parameterChanged, so
    // the positions are filled in before the constructor returns.
    sizeAttachment.setListener(this);
    decayAttachment.setListener(this);
    pitchAttachment.setListener(this);
}

Quillwave_Canvas::~Quillwave_Canvas()
{
    sizeAttachment.setListener(nullptr);
    decayAttachment.setListener(nullptr);
    pitchAttachment.setListener(nullptr);
}

void Quillwave_Canvas::setSizeValue(float normalisedValue)
{
    normalisedSize = juce::jlimit(0.0f, 1.0f, normalisedValue);
    repaint();
}

void Quillwave_Canvas::setDecayValue(float normalisedValue)
{
    normalisedDecay = juce::jlimit(0.0f, 1.0f, normalisedValue);
    repaint();
}

void Quillwave_Canvas::setPitchValue(float normalisedValue)
{
    normalisedPitch = juce::jlimit(0.0f, 1.0f, normalisedValue);
    repaint();
}

void Quillwave_Canvas::parameterChanged(juce::RangedAudioParameter& parameter, float newValue)
{
    const auto& range = parameter.getNormalisableRange();
    // The setters take 0..1 while newValue is in the parameter's units: on a linear range of 0 to
    // 200, 50 becomes 0.25.
    const auto normalised = range.convertTo0to1(range.snapToLegalValue(newValue));

    // The first attachment with a matching ID wins.
    if (parameter.paramID == sizeAttachment.getParameterID())
        setSizeValue(normalised);
    else if (parameter.paramID == decayAttachment.getParameterID())
        setDecayValue(normalised);
    else if (parameter.paramID == pitchAttachment.getParameterID())
        setPitchValue(normalised);
}

void Quillwave_Canvas::paint(juce::Graphics& g)
{
    constexpr int firstBar = -1;
    constexpr int lastBar = 46;
    constexpr float barsAcross = 45.0f;
    constexpr double pi = juce::MathConstants<double>::pi;

    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());

    const auto barPitch = width / barsAcross;
    // From 2 pi at Size 0 to 5 pi at Size 1. The rectified sine repeats every pi, so two to five
    // humps span the width.
    const auto phaseSpan = static_cast<double>(normalisedSize * 3.0f + 2.0f) * pi;
    const auto exponent = (1.0f - normalisedDecay) * 9.0f + 1.0f;
    // Runs from 42 through 0 at the middle position to -42. As y grows downwards, a positive tilt
    // lowers the right end.
    const auto tilt = (1.0f - (normalisedPitch + normalisedPitch)) * 42.0f;
    const auto centre = height * 0.5f;

    juce::Path bars;
    for (int bar = firstBar; bar <= lastBar; ++bar)
    {
        const auto f = static_cast<float>(bar);
        // At mid-row, f = 22.5, the first two terms cancel and leave pi / 2, so a peak stays
        // centred whatever the Size.
        const auto phase = static_cast<float>(static_cast<double>(f) * phaseSpan / 45.0 -
                                              phaseSpan * 0.5 + pi / 2.0);
        // The absolute value comes first because a negative base with a fractional exponent would
        // give NaN.
        const auto amplitude = std::pow(std::abs(std::sin(phase)), exponent);
        const auto baseline = ((f + f) / barsAcross - 1.0f) * tilt + centre - 38.0f;
        const auto cornerSize = barPitch * 0.25f;

        // Top and height change together to keep each bar centred on baseline + 38.5: amplitude 0
        // gives top baseline + 36 and height 5, amplitude 1 gives top baseline and height 77.
        bars.addRoundedRectangle(f * barPitch - barPitch * 0.5f + 2.5f,
                                 (1.0f - amplitude) * 36.0f + baseline, barPitch * 0.5f,
                                 amplitude * 72.0f + 5.0f, cornerSize, cornerSize, true, true, true,
                                 true);
    }

    g.setColour(findColour(lineColourId));
    g.strokePath(
        bars,
        juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::AffineTransform());
}
} // namespace quillwave

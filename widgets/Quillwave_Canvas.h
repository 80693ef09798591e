#pragma once

#include "widgets/Quillwave_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave
{
/** The wide display above the knobs: a row of 48 outlined capsule bars whose heights follow a
    rectified sine raised to a power. The first parameter (Size) sets how many humps the row shows,
    the second (Decay) how sharp they are, the third (Pitch) tilts the row. It only listens. */
class Quillwave_Canvas : public juce::Component, public Quillwave_ParameterListener
{
public:
    enum ColourIds
    {
        lineColourId = 0x2000400
    };

    Quillwave_Canvas(juce::AudioProcessorValueTreeState& valueTree, juce::String sizeID,
                     juce::String decayID, juce::String pitchID);
    ~Quillwave_Canvas() override;

    /** Each stores a normalised value, clamped to 0..1, and repaints. */
    void setSizeValue(float normalisedValue);
    void setDecayValue(float normalisedValue);
    void setPitchValue(float normalisedValue);

    void paint(juce::Graphics& g) override;

    void parameterChanged(juce::RangedAudioParameter& parameter, float newValue) override;

private:
    Quillwave_ParameterAttachment sizeAttachment;
    Quillwave_ParameterAttachment decayAttachment;
    Quillwave_ParameterAttachment pitchAttachment;
    float normalisedSize = 0.0f;
    float normalisedDecay = 0.0f;
    float normalisedPitch = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_Canvas)
};
} // namespace quillwave

#pragma once

#include "widgets/Quillwave_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave
{
/** The small icon under the Size knob: the outline of a cube in oblique projection whose edge and
    depth grow with the parameter's value. It only listens. */
class Quillwave_Waveform : public juce::Component, public Quillwave_ParameterListener
{
public:
    enum ColourIds
    {
        lineColourId = 0x2000400
    };

    Quillwave_Waveform(juce::AudioProcessorValueTreeState& valueTree, juce::String parameterID);
    ~Quillwave_Waveform() override;

    /** Stores the value in the parameter's own units, unclamped, and repaints. */
    void setValue(float newValue);

    void paint(juce::Graphics& g) override;

    void parameterChanged(juce::RangedAudioParameter& parameter, float newValue) override;

private:
    Quillwave_ParameterAttachment attachment;
    float parameterValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_Waveform)
};
} // namespace quillwave

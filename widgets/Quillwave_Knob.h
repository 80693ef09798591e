#pragma once

#include "widgets/Quillwave_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave
{
/** The rotary control: turned by vertical drags inside a change gesture, reset to the default by
    a double click or an Alt-click, drawn as a disc with a pointer dot or, when hollow, as a ring.
    It shows whatever value its parameter reports, whatever changed it. */
class Quillwave_Knob : public juce::Component, public Quillwave_ParameterListener
{
public:
    enum ColourIds
    {
        pointerColourId = 0x2000300,
        knobColourId = 0x2000301
    };

    Quillwave_Knob(juce::AudioProcessorValueTreeState& valueTree, juce::String parameterID);
    ~Quillwave_Knob() override;

    /** Draws a marker dot at the top centre, the middle of the travel. */
    void setBipolar();
    /** Draws only a ring and drags with the larger step. */
    void setHollow();
    /** Draws the pointer only at the parameter's legal values. */
    void setStepped();

    /** Shows a normalised position (clamped to 0..1); the parameter is not touched. */
    void setValue(float normalisedValue);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    void parameterChanged(juce::RangedAudioParameter& parameter, float newValue) override;

private:
    Quillwave_ParameterAttachment attachment;
    bool bipolar = false;
    bool hollow = false;
    bool stepped = false;
    float value = 0.0f;
    float lastY = 0.0f;
    float resetInProgress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_Knob)
};
} // namespace quillwave

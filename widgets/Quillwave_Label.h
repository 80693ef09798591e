#pragma once

#include "widgets/Quillwave_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave
{
/** Read-only text showing its parameter's value text, rewritten on every change of the
    parameter. Clicks never open an editor. */
class Quillwave_Label : public juce::Label, public Quillwave_ParameterListener
{
public:
    Quillwave_Label(juce::AudioProcessorValueTreeState& valueTree, juce::String parameterID);
    ~Quillwave_Label() override;

    void mouseUp(const juce::MouseEvent& event) override;

    void parameterChanged(juce::RangedAudioParameter& parameter, float newValue) override;

private:
    Quillwave_ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_Label)
};
} // namespace quillwave

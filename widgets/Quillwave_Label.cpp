/*
 * Shows a parameter's value as text by asking the parameter to format each value its attachment
 * reports, starting with the current one on registration.
 */
#include "widgets/Quillwave_Label.h"

#include "widgets/Quillwave_Fonts.h"

namespace quillwave
{
namespace
{
constexpr int maximumTextLength = 100;
} // namespace

Quillwave_Label::Quillwave_Label(juce::AudioProcessorValueTreeState& valueTree,
                                 juce::String parameterID)
    : juce::Label({}, {}), attachment(valueTree, std::move(parameterID))
{
    setFont(valueFont());
    setColour(juce::Label::textColourId, juce::Colour(0xFFDCDCDC));
    setJustificationType(juce::Justification::centred);
    attachment.setListener(this);
}

Quillwave_Label::~Quillwave_Label()
{
    attachment.setListener(nullptr);
}

// Replaces the base class handler, which could open the text editor on a click.
void Quillwave_Label::mouseUp(const juce::MouseEvent&) {}

void Quillwave_Label::parameterChanged(juce::RangedAudioParameter& parameter, float newValue)
{
    const auto& range = parameter.getNormalisableRange();
    const auto normalised = range.convertTo0to1(range.snapToLegalValue(newValue));
    // getText expects the 0..1 position, hence the conversion above, and the text changes without
    // notifying label listeners.
    setText(parameter.getText(normalised, maximumTextLength), juce::dontSendNotification);
}
} // namespace quillwave

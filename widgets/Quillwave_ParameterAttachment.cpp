/*
 * Connects a widget to a parameter through the framework's attachment. Incoming values pass
 * through handleParameterValue to the listener; outgoing ones are clamped, converted and snapped
 * before they are set. Both directions depend on the binding made once in the constructor, and a
 * widget must bracket its changes with beginGesture and endGesture.
 */
#include "widgets/Quillwave_ParameterAttachment.h"

namespace quillwave
{
Quillwave_ParameterAttachment::Quillwave_ParameterAttachment(
    juce::AudioProcessorValueTreeState& valueTree, juce::String parameterID)
    : valueTreeState(&valueTree)
{
    attach(parameterID);
}

Quillwave_ParameterAttachment::~Quillwave_ParameterAttachment()
{
    // Stops listening to the parameter and drops an update still pending for the message thread.
    attachment.reset();
    listener = nullptr;
}

void Quillwave_ParameterAttachment::attach(const juce::String& parameterID)
{
    parameter = valueTreeState->getParameter(parameterID);

    if (parameter == nullptr)
    {
        attachment.reset();
        return;
    }

    // The callback captures this, so the object must stay at its address while the attachment
    // exists. The final nullptr means that no undo manager records the changes.
    attachment = std::make_unique<juce::ParameterAttachment>(
        *parameter, [this](float newValue) { handleParameterValue(newValue); }, nullptr);
}

bool Quillwave_ParameterAttachment::isConsistent() const noexcept
{
    return parameter == nullptr || attachment != nullptr;
}

bool Quillwave_ParameterAttachment::isBound() const noexcept
{
    return parameter != nullptr && attachment != nullptr;
}

void Quillwave_ParameterAttachment::setListener(Quillwave_ParameterListener* newListener)
{
    // Must be stored before the initial update, which calls handleParameterValue and would
    // otherwise find the old listener or none.
    listener = newListener;

    if (isBound() && listener != nullptr)
        attachment->sendInitialUpdate();
}

void Quillwave_ParameterAttachment::handleParameterValue(float newValue)
{
    if (isBound() && listener != nullptr)
        listener->parameterChanged(*parameter, newValue);
}

void Quillwave_ParameterAttachment::setNormalisedValue(float normalisedValue)
{
    if (!isBound())
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit(0.0f, 1.0f, normalisedValue);
    // The framework attachment takes the parameter's own units, so the position is converted first
    // and then snapped: on a linear range of 0 to 10 with interval 1, 0.52 becomes 5.2 and then 5.
    attachment->setValueAsPartOfGesture(range.snapToLegalValue(range.convertFrom0to1(clamped)));
}

void Quillwave_ParameterAttachment::resetToDefault()
{
    // The default is already a 0..1 position, so it takes the same path as a drag and likewise
    // needs an open gesture.
    if (isBound())
        setNormalisedValue(parameter->getDefaultValue());
}

void Quillwave_ParameterAttachment::beginGesture()
{
    if (isBound())
        attachment->beginGesture();
}

void Quillwave_ParameterAttachment::endGesture()
{
    if (isBound())
        attachment->endGesture();
}

juce::String Quillwave_ParameterAttachment::getParameterID() const
{
    return isBound() ? parameter->paramID : juce::String();
}

int Quillwave_ParameterAttachment::getNumSteps() const
{
    return isBound() ? parameter->getNumSteps() : 0;
}
} // namespace quillwave

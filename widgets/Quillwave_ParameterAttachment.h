#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quillwave
{
/** Receives every change of one bound parameter, on the message thread. */
class Quillwave_ParameterListener
{
public:
    virtual ~Quillwave_ParameterListener() = default;

    /** The parameter's new value in its own units, already snapped to a legal value. */
    virtual void parameterChanged(juce::RangedAudioParameter& parameter, float newValue) = 0;
};

/** Ties one widget to one parameter of the value tree, found by its ID.

    Every change of the parameter, whatever its source, goes to the one listener: synchronously
    when it was made on the message thread, otherwise as one later update on the message thread
    carrying the newest value. An ID that names no parameter leaves the attachment unbound, and
    then every operation but setListener does nothing. The framework attachment calls back into
    this object, so it lives at one address: it is held by value and never copied or moved. */
class Quillwave_ParameterAttachment
{
public:
    Quillwave_ParameterAttachment(juce::AudioProcessorValueTreeState& valueTree,
                                  juce::String parameterID);
    ~Quillwave_ParameterAttachment();

    /** False only when a parameter was found but no framework attachment exists for it. */
    [[nodiscard]] bool isConsistent() const noexcept;

    /** Stores the listener; a non-null one receives the parameter's current value at once. */
    void setListener(Quillwave_ParameterListener* newListener);

    /** Sets the parameter, inside the open gesture, from a normalised value (clamped to 0..1
        and snapped to a legal value). */
    void setNormalisedValue(float normalisedValue);
    void resetToDefault();
    void beginGesture();
    void endGesture();

    /** The bound parameter's ID; empty when unbound. */
    [[nodiscard]] juce::String getParameterID() const;

    /** The bound parameter's number of steps; 0 when unbound. */
    [[nodiscard]] int getNumSteps() const;

private:
    void attach(const juce::String& parameterID);
    void handleParameterValue(float newValue);
    [[nodiscard]] bool isBound() const noexcept;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    Quillwave_ParameterListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE(Quillwave_ParameterAttachment)
    JUCE_DECLARE_NON_MOVEABLE(Quillwave_ParameterAttachment)
};
} // namespace quillwave

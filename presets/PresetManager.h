#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace quillwave
{
/** One instance's current preset: its path with change messages, stepping through the preset
    files beside it, loading and saving preset files, and the state document for the host. */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    /** Shows the incompatible-preset alert. The default opens the operating system's message box
        asynchronously; tests install their own to read the title and message. */
    using AlertPresenter =
        std::function<void(const juce::String& title, const juce::String& message)>;

    /** Binds the parameter store. The current path starts as the factory default preset, which
        is not read; a different factory default can be given for tests. */
    explicit PresetManager(juce::AudioProcessorValueTreeState& store);
    PresetManager(juce::AudioProcessorValueTreeState& store, juce::String factoryDefaultPath);

    /** Stores the path unchanged and posts a change message, from any thread. */
    void setCurrentPresetPath(juce::String newPath);
    [[nodiscard]] juce::String getCurrentPresetPath() const;
    [[nodiscard]] juce::String getCurrentPresetName() const;
    [[nodiscard]] juce::File getCurrentPresetFolder() const;

    /** The preset files lying directly in the current preset's folder, in listing order. */
    [[nodiscard]] juce::Array<juce::File> getPresetFiles() const;

    /** Loads the next (previous) preset file of the current folder, wrapping round; the factory
        default when the current file is not among them. */
    void loadNextPreset();
    void loadPreviousPreset();

    /** Writes the current parameter values to the file; on success it becomes the current preset.
        A failed write changes nothing. */
    void savePreset(juce::File file);

    /** Reads the file and, when it belongs to this product, applies its parameter values and makes
        it the current preset. A file of another maker or product raises the alert. */
    void loadPreset(juce::File file);

    /** Raises the incompatible-preset alert for the named preset and returns at once. */
    void showIncompatiblePresetAlert(juce::String presetName);
    void setAlertPresenter(AlertPresenter presenter);

    /** The state document: the parameter values and the current preset path. */
    [[nodiscard]] juce::XmlElement getStateXml() const;

    /** Applies a state document; anything it cannot use it ignores. */
    void setStateFromXml(const juce::XmlElement* xml);

private:
    [[nodiscard]] juce::XmlElement makeDocument() const;
    [[nodiscard]] const juce::XmlElement* findParameterElement(const juce::XmlElement& root) const;
    void replaceParameters(const juce::XmlElement& parameters);
    void loadNeighbour(int step);

    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String factoryDefaultPath;
    juce::String currentPresetPath;
    // Held only while the path is copied or assigned: the host's state calls and the message
    // thread both reach it, the audio thread never does.
    juce::CriticalSection pathLock;
    AlertPresenter alertPresenter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetManager)
};
} // namespace quillwave

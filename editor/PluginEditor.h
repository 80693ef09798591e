#pragma once

#include "editor/EditorScaler.h"
#include "editor/Quillwave_Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuillwaveTemplateAudioProcessor;

/** The plug-in window: holds the content at its base size of 454 by 455, scales it as a whole by
    a transform and sizes itself to match, and paints the background. It opens at the scale last
    chosen, kept in the per-user settings as "EditorScale". Neither the host nor the user can
    resize it; only the content's scale buttons do. */
class QuillwaveTemplateAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuillwaveTemplateAudioProcessorEditor(QuillwaveTemplateAudioProcessor& owner);
    ~QuillwaveTemplateAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    [[nodiscard]] quillwave::Quillwave_Editor& getContent() noexcept { return content; }

private:
    QuillwaveTemplateAudioProcessor& processorRef;
    EditorScaler scaler;
    quillwave::Quillwave_Editor content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillwaveTemplateAudioProcessorEditor)
};

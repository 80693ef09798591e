#pragma once

#include "editor/EditorScaler.h"
#include "editor/PresetController.h"
#include "presets/SettingsManager.h"
#include "widgets/Quillwave_Buttons.h"
#include "widgets/Quillwave_Canvas.h"
#include "widgets/Quillwave_Knob.h"
#include "widgets/Quillwave_Label.h"
#include "widgets/Quillwave_Waveform.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuillwaveTemplateAudioProcessor;

namespace quillwave
{
/** The editor's content, always 454 by 455 in its own coordinates: the preset bar, the two
    scale buttons in the corners, the title, the wide display, and knob, caption and value label
    for each parameter, with the size icon under the Size knob. Everything is placed once, here;
    the editor window scales the whole by a transform. */
class Quillwave_Editor : public juce::Component, public juce::Button::Listener
{
public:
    Quillwave_Editor(QuillwaveTemplateAudioProcessor& processor, EditorScaler* scaler);
    ~Quillwave_Editor() override;

    /** The scale buttons: one step down or up, then the new scale goes to the settings, also
        when the limit kept it where it was. */
    void buttonClicked(juce::Button* button) override;

    [[nodiscard]] PresetController& getPresetController() noexcept { return presetController; }

private:
    void applyScale(float newScale);

    juce::AudioProcessorValueTreeState* valueTreeState;
    SettingsManager* settings;
    EditorScaler* editorScaler;
    Quillwave_Canvas canvas;
    Quillwave_ShapeButton scaleDownButton;
    Quillwave_ShapeButton scaleUpButton;
    juce::Label titleLabel;
    PresetController presetController;

    // In host parameter order.
    Quillwave_Knob preDelayKnob, sizeKnob, pitchKnob, decayKnob, brightnessKnob, frequencyKnob,
        depthKnob, inputKnob, sendKnob, returnKnob;
    juce::Label preDelayCaption, sizeCaption, pitchCaption, decayCaption, brightnessCaption,
        frequencyCaption, depthCaption, inputCaption, sendCaption, returnCaption;
    Quillwave_Label preDelayValue, sizeValue, pitchValue, decayValue, brightnessValue,
        frequencyValue, depthValue, inputValue, sendValue, returnValue;

    Quillwave_Waveform waveform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_Editor)
};
} // namespace quillwave

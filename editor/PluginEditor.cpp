#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

QuillwaveTemplateAudioProcessorEditor::QuillwaveTemplateAudioProcessorEditor(
    QuillwaveTemplateAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner),
      processorRef(owner), scaler{this, 454, 455, 1.0f, 0.2f, 0.8f, 2.0f}, content(owner, &scaler)
{
    content.setBounds(0, 0, scaler.baseWidth, scaler.baseHeight);
    addAndMakeVisible(content);

    // The first size: until here the window is 0 by 0. The settings file may hold any double, and
    // narrowing one beyond the float range is undefined, so the limits apply in double first; NaN
    // passes them unchanged, as the scaler expects.
    const auto stored = processorRef.getSettings().getDoubleValue("EditorScale", 1.0);
    scaler.setScale(static_cast<float>(juce::jlimit(static_cast<double>(scaler.minScale),
                                                    static_cast<double>(scaler.maxScale), stored)));
}

QuillwaveTemplateAudioProcessorEditor::~QuillwaveTemplateAudioProcessorEditor() = default;

void QuillwaveTemplateAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xFF2A2A2A));
    g.fillAll();
}

void QuillwaveTemplateAudioProcessorEditor::resized()
{
    // setScale stores the new scale before it changes the bounds, so this call already sees it.
    content.setTransform(juce::AffineTransform::scale(scaler.scale));
}

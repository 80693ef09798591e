#pragma once

#include "presets/PresetManager.h"
#include "presets/SettingsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in: owns the parameters and everything an instance needs to process audio. */
class QuillwaveTemplateAudioProcessor : public juce::AudioProcessor
{
public:
    QuillwaveTemplateAudioProcessor();
    ~QuillwaveTemplateAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    [[nodiscard]] juce::AudioProcessorValueTreeState& getValueTreeState() noexcept
    {
        return valueTreeState;
    }
    [[nodiscard]] quillwave::PresetManager& getPresetManager() noexcept { return presetManager; }
    [[nodiscard]] SettingsManager& getSettings() noexcept { return settings; }

private:
    static BusesProperties makeBusesProperties();

    juce::AudioProcessorValueTreeState valueTreeState;
    quillwave::PresetManager presetManager;
    SettingsManager settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillwaveTemplateAudioProcessor)
};

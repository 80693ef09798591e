#pragma once

#include "engine/CrossfadeDelay.h"
#include "engine/ParameterSmoother.h"
#include "engine/ReverbEngine.h"
#include "presets/PresetManager.h"
#include "presets/SettingsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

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

    /** Number of parameters, and of smoothers and per-sample parameter buffers. */
    static constexpr int numParameters = 10;

    /** Each parameter's place among the smoothers, their targets and the per-sample buffers:
        the host's parameter order. */
    enum Slot : size_t
    {
        preDelaySlot,
        sizeSlot,
        pitchSlot,
        decaySlot,
        brightnessSlot,
        frequencySlot,
        depthSlot,
        inputSlot,
        sendSlot,
        returnSlot
    };
    static_assert(returnSlot + 1 == numParameters);

    /** Number of per-block working buffers besides the parameters' own. */
    static constexpr size_t numWorkBuffers = 9;
    std::array<std::unique_ptr<float[]>*, numWorkBuffers + numParameters> allBuffers() noexcept;
    void releaseBuffers() noexcept;
    void readParameterTargets() noexcept;
    void fillValues(Slot slot, int n) noexcept;
    void processSection(float* left, float* right, int numIn, int numOut, int n) noexcept;

    juce::AudioProcessorValueTreeState valueTreeState;
    quillwave::PresetManager presetManager;
    SettingsManager settings;

    // Per-block working buffers, as long as the largest prepared block.
    std::unique_ptr<float[]> dryBufferL, dryBufferR, sendBufferL, sendBufferR;
    std::unique_ptr<float[]> wetBufferL, wetBufferR, outBufferL, outBufferR;
    /** The mono path's dry pre-delay times (the negated pre-delay); the stereo path negates them
        inside CrossfadeDelay::processPairs. */
    std::unique_ptr<float[]> negatedPreDelay;

    /** One per-sample value buffer per parameter, by slot. */
    std::array<std::unique_ptr<float[]>, numParameters> parameterBuffers;
    [[nodiscard]] float* values(Slot slot) noexcept { return parameterBuffers[slot].get(); }

    std::array<ParameterSmoother, numParameters> smoothers;

    /** Whether a slot's whole value buffer holds restingValues[slot] from an earlier block: a
        smoother at rest then has nothing to write, and its fill is skipped. */
    std::array<bool, numParameters> holdsRestingValue{};
    std::array<float, numParameters> restingValues{};

    /** The target each smoother last received: a parameter that reads as NaN or infinity keeps
        it, since a non-finite target would stay in the smoother for good. */
    std::array<float, numParameters> targets{};

    /** Each parameter's value, found once at construction: looking it up by name in every block
        would cost a string search per parameter per block. */
    std::array<std::atomic<float>*, numParameters> rawValues{};

    /** The value each slot's target was last converted from (NaN until the first), so that the
        conversion runs only when the value moves. */
    std::array<float, numParameters> convertedValues{};

    CrossfadeDelay dryDelayL, dryDelayR, wetDelayL, wetDelayR;
    ReverbEngine engine;

    /** Samples per buffer; 0 until the first prepareToPlay. */
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillwaveTemplateAudioProcessor)
};

#include "processor/PluginProcessor.h"

#include "processor/ParameterFactories.h"
#include "processor/ProductConstants.h"

namespace
{
// One row of the parameter table; Pitch, the only integer parameter, is added on its own.
struct FloatParameterRow
{
    const juce::String& id;
    float minimum;
    float maximum;
    float defaultValue;
    int textKind;
    int skew;
};

enum TextKind
{
    signedMilliseconds = 5,
    percent = 6,
    frequency = 3,
    semitones = 8
};

enum Skew
{
    linear = 0,
    squareRoot = 1
};
} // namespace

juce::AudioProcessor::BusesProperties QuillwaveTemplateAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

QuillwaveTemplateAudioProcessor::QuillwaveTemplateAudioProcessor()
    : juce::AudioProcessor(makeBusesProperties()), valueTreeState(*this, nullptr)
{
    using namespace quillwave;

    const auto addFloat = [this](const FloatParameterRow& row)
    {
        valueTreeState.createAndAddParameter(makeFloatParameter(
            row.id, row.id, {row.minimum, row.maximum}, row.defaultValue, row.textKind, row.skew));
    };

    // Host order: a parameter's index is the number of parameters added before it.
    addFloat({preDelayId, -1000.0f, 1000.0f, 100.0f, signedMilliseconds, linear});
    addFloat({sizeId, 0.0f, 100.0f, 30.0f, percent, linear});
    valueTreeState.createAndAddParameter(
        makeIntParameter(pitchId, pitchId, {-12, 12}, 12, semitones));
    addFloat({decayId, 0.0f, 100.0f, 80.0f, percent, linear});
    addFloat({brightnessId, 0.0f, 100.0f, 100.0f, percent, linear});
    addFloat({frequencyId, 0.05f, 5.0f, 0.5f, frequency, squareRoot});
    addFloat({depthId, 0.0f, 100.0f, 25.0f, percent, linear});
    addFloat({inputId, 0.0f, 100.0f, 100.0f, percent, squareRoot});
    addFloat({sendId, 0.0f, 100.0f, 100.0f, percent, squareRoot});
    addFloat({returnId, 0.0f, 100.0f, 50.0f, percent, squareRoot});

    valueTreeState.state = juce::ValueTree(juce::Identifier("Parameters"));
}

QuillwaveTemplateAudioProcessor::~QuillwaveTemplateAudioProcessor() = default;

const juce::String QuillwaveTemplateAudioProcessor::getName() const
{
    return quillwave::productName;
}

void QuillwaveTemplateAudioProcessor::prepareToPlay(double, int) {}

void QuillwaveTemplateAudioProcessor::releaseResources() {}

void QuillwaveTemplateAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                                   juce::MidiBuffer&)
{
    // Output channels without an input (mono to stereo) hold whatever the wrapper's scratch
    // memory held before: they must be written, or the host hears garbage.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

double QuillwaveTemplateAudioProcessor::getTailLengthSeconds() const
{
    return 300.0;
}

bool QuillwaveTemplateAudioProcessor::acceptsMidi() const
{
    return false;
}

bool QuillwaveTemplateAudioProcessor::producesMidi() const
{
    return false;
}

bool QuillwaveTemplateAudioProcessor::isMidiEffect() const
{
    return false;
}

void QuillwaveTemplateAudioProcessor::reset() {}

juce::AudioProcessorEditor* QuillwaveTemplateAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

bool QuillwaveTemplateAudioProcessor::hasEditor() const
{
    return true;
}

int QuillwaveTemplateAudioProcessor::getNumPrograms()
{
    return 1;
}

int QuillwaveTemplateAudioProcessor::getCurrentProgram()
{
    return 0;
}

void QuillwaveTemplateAudioProcessor::setCurrentProgram(int) {}

const juce::String QuillwaveTemplateAudioProcessor::getProgramName(int)
{
    return {};
}

void QuillwaveTemplateAudioProcessor::changeProgramName(int, const juce::String&) {}

void QuillwaveTemplateAudioProcessor::getStateInformation(juce::MemoryBlock&) {}

void QuillwaveTemplateAudioProcessor::setStateInformation(const void*, int) {}

bool QuillwaveTemplateAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    return (input == mono && output == mono) || (input == mono && output == stereo) ||
           (input == stereo && output == stereo);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillwaveTemplateAudioProcessor();
}

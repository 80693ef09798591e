#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/FiniteSamples.h"
#include "presets/XmlNestingLimit.h"
#include "processor/ParameterFactories.h"
#include "processor/ProductConstants.h"
#include "processor/SampleRates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** True when a state block holds its whole text: the text length that the block states fits in
    the bytes that follow it, and the text, up to its terminating zero and trailing white space,
    ends with the '>' that ends every XML document. A host that hands back fewer bytes than were
    saved cuts the text off, and the framework's parser still reads many such texts: one cut after
    the root's attributes as a document holding only the preset path, one cut inside the closing
    tags as complete. Restoring either would apply part of a state, so such a block is not used.
    Blocks of eight bytes or fewer hold no text at all. */
bool holdsWholeStateText(const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes)
        return false;
    const auto statedLength = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (static_cast<juce::int64>(statedLength) > sizeInBytes - headerBytes)
        return false;

    const auto* const text = static_cast<const char*>(data) + headerBytes;
    auto* end = std::find(text, text + statedLength, '\0');
    const auto isWhiteSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (end != text && isWhiteSpace(end[-1]))
        --end;
    return end != text && end[-1] == '>';
}

// One row of the parameter table; Pitch, the only integer parameter, is added on its own.
struct FloatParameterRow
{
    // Refers to the caller's string, so a row must not outlive it.
    const juce::String& id;
    float minimum;
    float maximum;
    float defaultValue;
    int textKind;
    int skew;
};

// The values are positions in the table of getValueTextFunction() and must change with it.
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

bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// Called while the base class is being constructed, so it must not touch any member of this class.
juce::AudioProcessor::BusesProperties QuillwaveTemplateAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

QuillwaveTemplateAudioProcessor::QuillwaveTemplateAudioProcessor()
    : juce::AudioProcessor(makeBusesProperties()), valueTreeState(*this, nullptr),
      presetManager(valueTreeState)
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

    const juce::String* const ids[] = {&preDelayId,  &sizeId,  &pitchId, &decayId, &brightnessId,
                                       &frequencyId, &depthId, &inputId, &sendId,  &returnId};
    for (size_t slot = 0; slot < rawValues.size(); ++slot)
        rawValues[slot] = valueTreeState.getRawParameterValue(*ids[slot]);
    convertedValues.fill(std::numeric_limits<float>::quiet_NaN());

    readParameterTargets();
}

QuillwaveTemplateAudioProcessor::~QuillwaveTemplateAudioProcessor()
{
    releaseBuffers();
}

const juce::String QuillwaveTemplateAudioProcessor::getName() const
{
    return quillwave::productName;
}

std::array<std::unique_ptr<float[]>*, QuillwaveTemplateAudioProcessor::numWorkBuffers +
                                          QuillwaveTemplateAudioProcessor::numParameters>
QuillwaveTemplateAudioProcessor::allBuffers() noexcept
{
    std::array<std::unique_ptr<float[]>*, numWorkBuffers + numParameters> all{
        &dryBufferL, &dryBufferR, &sendBufferL, &sendBufferR,    &wetBufferL,
        &wetBufferR, &outBufferL, &outBufferR,  &negatedPreDelay};
    for (size_t slot = 0; slot < parameterBuffers.size(); ++slot)
        all[numWorkBuffers + slot] = &parameterBuffers[slot];
    return all;
}

void QuillwaveTemplateAudioProcessor::releaseBuffers() noexcept
{
    for (auto* buffer : allBuffers())
        buffer->reset();
    // Zero marks the processor as unprepared, and processBlock() then leaves the buffers alone.
    preparedBlockSize = 0;
}

void QuillwaveTemplateAudioProcessor::prepareToPlay(double sampleRate,
                                                    int maximumExpectedSamplesPerBlock)
{
    releaseBuffers();
    // Outside the supported rates the processor stays unprepared and plays silence.
    if (!quillwave::supportedSampleRates.contains(sampleRate))
        return;
    const auto rate = static_cast<float>(sampleRate);
    const auto samplesPerBlock = std::max(maximumExpectedSamplesPerBlock, 1);
    for (auto* buffer : allBuffers())
        buffer->reset(new float[static_cast<size_t>(samplesPerBlock)]);
    preparedBlockSize = samplesPerBlock;
    holdsRestingValue.fill(false);

    // Size moves ten times slower than the others so the delay lengths glide without zipper.
    constexpr float cutoffHz = 4.0f, sizeCutoffHz = 0.4f;
    for (size_t slot = 0; slot < smoothers.size(); ++slot)
        smoothers[slot].prepare(rate, slot == sizeSlot ? sizeCutoffHz : cutoffHz);

    // The kernels' instruction set is picked here once, for every part of the audio path.
    const auto form = vesperine::simd::chooseForm();
    for (auto* delay : {&dryDelayL, &dryDelayR, &wetDelayL, &wetDelayR})
        delay->prepare(rate, form);

    engine.prepare(rate, samplesPerBlock, form);
}

// The buffers are kept here; the next prepareToPlay() or the destructor frees them.
void QuillwaveTemplateAudioProcessor::releaseResources() {}

void QuillwaveTemplateAudioProcessor::readParameterTargets() noexcept
{
    // Each value is read once per block; a value that is not finite keeps its slot's last target.
    const auto read = [this](Slot slot, auto convert)
    {
        const float value = rawValues[slot]->load(std::memory_order_relaxed);
        const float last = convertedValues[slot];
        // -0 and +0 compare equal but may convert to targets of different signs.
        if (std::isfinite(value) && (!(value == last) || std::signbit(value) != std::signbit(last)))
        {
            convertedValues[slot] = value;
            targets[slot] = convert(value);
        }
    };
    const auto fraction = [](float value) { return value * 0.01f; };
    const auto unchanged = [](float value) { return value; };

    read(preDelaySlot,
         [](float milliseconds)
         {
             // Pre-delays shorter than a millisecond are lengthened to one, keeping their sign.
             if (milliseconds > 0.0f)
                 milliseconds = std::max(milliseconds, 1.0f);
             if (milliseconds < 0.0f)
                 milliseconds = std::min(milliseconds, -1.0f);
             return milliseconds * 0.001f;
         });
    read(sizeSlot, fraction);
    // The Decay smoother ramps in the cube-root domain that the feedback gain uses.
    read(decaySlot, [](float value) { return std::pow(value * 0.01f, 0.33333334f); });
    read(pitchSlot, unchanged);
    read(brightnessSlot, fraction);
    read(frequencySlot, unchanged);
    read(depthSlot, fraction);
    read(inputSlot, fraction);
    read(sendSlot, fraction);
    read(returnSlot, fraction);
}

void QuillwaveTemplateAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                                   juce::MidiBuffer&)
{
    // Fading tails reach extremely small numbers that many processors handle slowly; they are
    // flushed to zero while this object lives.
    const juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    // Output channels without an input may hold leftover data. With mono in and stereo out this
    // clears the right channel.
    for (int channel = numIn; channel < numOut; ++channel)
        buffer.clear(channel, 0, numSamples);

    if (preparedBlockSize == 0)
    {
        // Never prepared: there is no memory to process with, so the output is silence.
        buffer.clear();
        return;
    }

    // Read once before the sections, so that all sections of a block move toward the same targets.
    readParameterTargets();

    float* const left = buffer.getWritePointer(0);
    float* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;

    // A host that sends a block longer than it prepared for gets it processed in prepared-size
    // sections rather than written past the end of the working buffers.
    // An empty block still runs one empty section, whose fills consume a smoother's pending jump.
    for (int start = 0; start < numSamples || start == 0; start += preparedBlockSize)
    {
        // With 512 samples prepared, a block of 1200 is split into 512, 512 and 176. An empty
        // block still runs one section, with n equal to 0.
        const int n = std::min(preparedBlockSize, numSamples - start);
        processSection(left + start, right != nullptr ? right + start : nullptr, numIn, numOut, n);
    }
}

void QuillwaveTemplateAudioProcessor::fillValues(Slot slot, int n) noexcept
{
    // Most parameters stand still most of the time: a buffer already holding the resting value
    // (to the bit: +0 and -0 differ) is left as it is. It is filled to its whole length once, so
    // that it serves every later section, whatever its length.
    float resting = 0.0f;
    if (smoothers[slot].isAtRest(targets[slot], resting))
    {
        if (!holdsRestingValue[slot] || !sameBits(restingValues[slot], resting))
        {
            std::fill(values(slot), values(slot) + preparedBlockSize, resting);
            holdsRestingValue[slot] = true;
            restingValues[slot] = resting;
        }
        return;
    }
    smoothers[slot].fill(targets[slot], values(slot), n);
    holdsRestingValue[slot] = false;
}

void QuillwaveTemplateAudioProcessor::processSection(float* left, float* right, int numIn,
                                                     int numOut, int n) noexcept
{
    const bool stereo = numOut > 1;
    const auto count = static_cast<size_t>(std::max(n, 0));

    // An infinite or NaN input sample counts as silence: it would stay in the tanks for good.
    if (n > 0)
    {
        vesperine::copyFinite(left, dryBufferL.get(), n);
        if (numIn > 1)
            vesperine::copyFinite(right, dryBufferR.get(), n);
        else if (stereo)
            std::copy(dryBufferL.get(), dryBufferL.get() + n, dryBufferR.get());
    }

    // Smoothers fill in the order in which their parameters are read.
    for (const Slot slot : {preDelaySlot, sizeSlot, decaySlot, pitchSlot, brightnessSlot,
                            frequencySlot, depthSlot, inputSlot, sendSlot, returnSlot})
        fillValues(slot, n);

    const float* const preDelay = values(preDelaySlot);
    const float* const inputGain = values(inputSlot);
    const float* const sendGain = values(sendSlot);
    const float* const returnGain = values(returnSlot);

    for (size_t i = 0; i < count; ++i)
        sendBufferL[i] = dryBufferL[i] * sendGain[i];
    if (stereo)
        for (size_t i = 0; i < count; ++i)
            sendBufferR[i] = dryBufferR[i] * sendGain[i];

    engine.process(sendBufferL.get(), stereo ? sendBufferR.get() : nullptr, values(sizeSlot),
                   values(decaySlot), values(pitchSlot), values(frequencySlot), values(depthSlot),
                   values(brightnessSlot), wetBufferL.get(), stereo ? wetBufferR.get() : nullptr,
                   n);

    // Positive pre-delays delay the wet signal; negated, negative ones delay the dry signal.
    if (stereo)
    {
        CrossfadeDelay::processPairs({wetDelayL, wetDelayR, wetBufferL.get(), wetBufferR.get(),
                                      wetBufferL.get(), wetBufferR.get()},
                                     {dryDelayL, dryDelayR, dryBufferL.get(), dryBufferR.get(),
                                      dryBufferL.get(), dryBufferR.get()},
                                     preDelay, n);
    }
    else
    {
        wetDelayL.process(wetBufferL.get(), preDelay, wetBufferL.get(), n);
        float* const negated = negatedPreDelay.get();
        for (size_t i = 0; i < count; ++i)
            negated[i] = -preDelay[i];
        dryDelayL.process(dryBufferL.get(), negated, dryBufferL.get(), n);
    }
    // Input near the float limit can overflow a pre-delay's interpolator; such a delay starts over.
    vesperine::resetIfNonFinite(wetDelayL, wetBufferL.get(), n);
    vesperine::resetIfNonFinite(dryDelayL, dryBufferL.get(), n);
    if (stereo)
    {
        vesperine::resetIfNonFinite(wetDelayR, wetBufferR.get(), n);
        vesperine::resetIfNonFinite(dryDelayR, dryBufferR.get(), n);
    }

    for (size_t i = 0; i < count; ++i)
        outBufferL[i] = returnGain[i] * wetBufferL[i] + inputGain[i] * dryBufferL[i];
    if (stereo)
        for (size_t i = 0; i < count; ++i)
            outBufferR[i] = returnGain[i] * wetBufferR[i] + inputGain[i] * dryBufferR[i];

    // Two finite signals near the float limit can still sum to infinity; the host gets silence.
    vesperine::copyFinite(outBufferL.get(), left, n);
    if (stereo)
        vesperine::copyFinite(outBufferR.get(), right, n);
}

// A fixed length that does not follow Decay. Hosts use it to decide how long to keep processing
// after the input has ended.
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

// Clears the running state of the smoothers, delays and engine but keeps the buffers and targets,
// so processing can go on without another prepareToPlay().
void QuillwaveTemplateAudioProcessor::reset()
{
    for (auto& smoother : smoothers)
        smoother.reset();
    for (auto* delay : {&dryDelayL, &dryDelayR, &wetDelayL, &wetDelayR})
        delay->reset();
    engine.reset();
}

juce::AudioProcessorEditor* QuillwaveTemplateAudioProcessor::createEditor()
{
    // The caller takes ownership. The editor is given a reference to this processor, which must
    // outlive it.
    return new QuillwaveTemplateAudioProcessorEditor(*this);
}

bool QuillwaveTemplateAudioProcessor::hasEditor() const
{
    return true;
}

int QuillwaveTemplateAudioProcessor::getNumPrograms()
{
    // JUCE expects at least one program, even where programs are not used.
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

void QuillwaveTemplateAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Wraps the XML in the binary framing that isStateChunkNestingWithinLimit() checks when the
    // state comes back.
    copyXmlToBinary(presetManager.getStateXml(), destData);
}

void QuillwaveTemplateAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (!holdsWholeStateText(data, sizeInBytes))
        return;
    // Read as the framework frames it, but the text is checked before its parser sees it: a
    // damaged chunk could make the parser overflow the stack, loop for ever or read past the end.
    const auto xml = quillwave::parseStateChunk(data, sizeInBytes);
    presetManager.setStateFromXml(xml.get());
}

bool QuillwaveTemplateAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Stereo in with mono out is refused, so processSection() never has to fold two channels into
    // one.
    return (input == mono && output == mono) || (input == mono && output == stereo) ||
           (input == stereo && output == stereo);
}

// The entry point that JUCE's plug-in wrappers call for each new instance; the wrapper owns the
// result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillwaveTemplateAudioProcessor();
}

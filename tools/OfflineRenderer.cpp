/*
 * Renders a WAV file, or a built-in test signal, through the plug-in's processor and writes the
 * result as a WAV file, optionally with the processor's state beside it. The run settles the
 * output paths, opens a reader and checks its rate, then creates the processor and gives it a bus
 * layout, a saved state and single parameter values, in that order. Both outputs are opened as
 * temporary files before the first block, so a bad path is reported before any audio is processed.
 * Blocks then pass from the reader through one shared host buffer to the writer. Only a finished
 * and re-read audio file is moved into place, followed by the state file. Steps report through
 * juce::Result, and the first failure ends the run.
 */
#include "tools/OfflineRenderer.h"

#include "presets/RegularFile.h"
#include "processor/SampleRates.h"
#include "tools/OutputTarget.h"
#include "tools/TemporaryOutputFile.h"
#include "tools/TestSignal.h"
#include "tools/WavInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

namespace quillwave::render
{
namespace
{
juce::String quoted(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

// Two names for the same file, through links and ".." included. A file that does not exist yet
// is compared by its folder's real path and its own name.
bool isSameFile(const juce::File& a, const juce::File& b)
{
    // An unset file matches nothing, not even another unset one, so two options that were both
    // left out are not reported as a clash.
    if (a == juce::File() || b == juce::File())
        return false;
    std::error_code error;
    // The error_code overload reports instead of throwing. The second call overwrites the error of
    // the first, but a failed call returns an empty path, which does not equal a resolved one.
    // Paths that cannot be resolved therefore count as different files.
    const auto realA = std::filesystem::weakly_canonical(a.getFullPathName().toStdString(), error);
    const auto realB = std::filesystem::weakly_canonical(b.getFullPathName().toStdString(), error);
    return !error && realA == realB;
}

// Where the render's outputs really go: the files that writing the requested paths replaces.
struct OutputTargets
{
    juce::File audio;
    // Stays a default File when no state is to be saved, which PendingStateFile takes as nothing
    // to do.
    juce::File state;
};

// Compares the requested paths before resolving each target, so a clash is reported in terms of
// the options the user gave. On success the targets, not the options, say where to write.
juce::Result checkFiles(const RenderOptions& options, OutputTargets& targets)
{
    if (isSameFile(options.input, options.output))
        return juce::Result::fail("the output file " + quoted(options.output) +
                                  " is the input file; choose another output");
    if (auto result = findOutputTarget("the output", options.output, targets.audio);
        result.failed())
        return result;
    // The state file must differ from both audio files: its commit comes last and would replace
    // either one.
    if (isSameFile(options.saveStateFile, options.input) ||
        isSameFile(options.saveStateFile, options.output))
        return juce::Result::fail("--save-state " + quoted(options.saveStateFile) +
                                  " would overwrite an audio file of this render");
    if (options.saveStateFile == juce::File())
        return juce::Result::ok();
    return findOutputTarget("--save-state", options.saveStateFile, targets.state);
}

// Serves the built-in test signal through the same reader interface as a WAV file.
class BufferReader : public juce::AudioFormatReader
{
public:
    // Has no input stream, so the base class gets a null one; the samples are moved in and belong
    // to the reader.
    BufferReader(juce::AudioBuffer<float> bufferToRead, double rate)
        : juce::AudioFormatReader(nullptr, "built-in test signal"), buffer(std::move(bufferToRead))
    {
        // These are public fields of the base class that callers read directly, so they must be
        // filled in before the reader is used. The floating-point flag tells the base class that
        // the int channel pointers given to readSamples carry float samples, which then need no
        // conversion.
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = buffer.getNumSamples();
        numChannels = static_cast<unsigned int>(buffer.getNumChannels());
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        // A read past the end zeroes the destination and shortens numSamples, passed by reference,
        // to what is left. With 1000 samples, a read of 256 from 900 leaves numSamples at 100 and
        // silence in the other 156. From 1100 it becomes negative, which the loop below has to
        // skip.
        clearSamplesBeyondAvailableLength(destChannels, numDestChannels, startOffsetInDestBuffer,
                                          startSampleInFile, numSamples, lengthInSamples);
        const auto start = static_cast<int>(startSampleInFile);
        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            // A null channel pointer means the caller does not want that channel.
            if (destChannels[channel] == nullptr || numSamples <= 0)
                continue;
            // The interface passes int pointers whatever the sample type; int and float are both
            // 32 bits wide here, so the offset counts samples either way.
            auto* const dest =
                reinterpret_cast<float*>(destChannels[channel]) + startOffsetInDestBuffer;
            // Channels that the signal lacks are filled with silence, so the caller does not see
            // old buffer contents.
            if (channel < buffer.getNumChannels())
                std::copy_n(buffer.getReadPointer(channel, start), numSamples, dest);
            else
                std::fill_n(dest, numSamples, 0.0f);
        }
        return true;
    }

private:
    const juce::AudioBuffer<float> buffer;
};

// On success the reader is set and has at least one channel and a usable length when it comes from
// a file. The checks run from the most specific message to the most general: missing, folder,
// special file, unreadable, not a WAV file.
juce::Result openInput(const RenderOptions& options,
                       std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (!options.hasInput())
    {
        reader = std::make_unique<BufferReader>(makeTestSignal(), testSignalSampleRate);
        return juce::Result::ok();
    }

    const auto& file = options.input;
    if (!file.exists())
        return juce::Result::fail("the input " + quoted(file) + " does not exist");
    if (file.isDirectory())
        return juce::Result::fail("the input " + quoted(file) + " is a folder, not a WAV file");
    // A FIFO would block the read and a device such as /dev/zero would never end.
    if (!quillwave::isRegularFile(file))
        return juce::Result::fail("the input " + quoted(file) + " is not a regular file");
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail("cannot read the input " + quoted(file));

    // The reader's error message is appended to the file name, so it has to read as the rest of
    // that sentence.
    if (auto result = openWavReader(std::move(stream), reader); result.failed())
        return juce::Result::fail("the input " + quoted(file) + " " + result.getErrorMessage());
    // Written as a negated comparison so that a rate that is not a number is refused as well; a
    // plain "below 1.0" test would let it through.
    if (reader->numChannels < 1 || reader->lengthInSamples < 0 || !(reader->sampleRate >= 1.0))
        return juce::Result::fail("the input " + quoted(file) + " is not a WAV file it can read");
    return juce::Result::ok();
}

// A WAV file states its rate as a whole number of hertz below 2^31.
juce::String hertz(double rate)
{
    // The cast drops the decimal part, so 44100.0 is shown as "44100 Hz".
    return juce::String(static_cast<juce::int64>(rate)) + " Hz";
}

juce::Result checkSampleRate(const RenderOptions& options, double sampleRate)
{
    const auto& supported = quillwave::supportedSampleRates;
    if (supported.contains(sampleRate))
        return juce::Result::ok();
    return juce::Result::fail("the input " + quoted(options.input) + " has a sample rate of " +
                              hertz(sampleRate) + "; the reverb runs at " +
                              juce::String(static_cast<juce::int64>(supported.lowest)) + " to " +
                              hertz(supported.highest));
}

// An unset file leaves the processor at its defaults. Success means that the bytes were read and
// handed over: setStateInformation returns nothing, so it cannot report here whether the processor
// made use of them.
juce::Result restoreState(juce::AudioProcessor& processor, const juce::File& stateFile)
{
    if (stateFile == juce::File())
        return juce::Result::ok();
    if (!stateFile.exists())
        return juce::Result::fail("the state file " + quoted(stateFile) + " does not exist");
    if (stateFile.isDirectory())
        return juce::Result::fail("the state file " + quoted(stateFile) + " is a folder");

    if (!quillwave::isRegularFile(stateFile))
        return juce::Result::fail("the state file " + quoted(stateFile) + " is not a regular file");

    // The size limit keeps a huge file from being loaded. An empty result covers both an
    // unreadable and an oversized file, which is why the message names both.
    const auto bytes = quillwave::readRegularFile(stateFile, quillwave::maxDocumentFileBytes);
    if (!bytes)
        return juce::Result::fail("cannot read the state file " + quoted(stateFile) +
                                  ": unreadable, or larger than " +
                                  juce::String(quillwave::maxDocumentFileBytes) + " bytes");
    processor.setStateInformation(bytes->getData(), static_cast<int>(bytes->getSize()));
    return juce::Result::ok();
}

// Picks the most helpful reason: the stream's own error, a general text if it has none, and a
// missing parent folder in preference to both.
juce::String describeWriteFailure(const juce::File& target, const juce::Result& status)
{
    auto reason = status.getErrorMessage();
    if (reason.isEmpty())
        reason = "the file could not be created";
    if (!target.getParentDirectory().isDirectory())
        reason = "the folder " + quoted(target.getParentDirectory()) + " does not exist";
    return "cannot write " + quoted(target) + ": " + reason;
}

juce::String describeUnprotected(const TemporaryOutputFile& file)
{
    return "cannot write " + quoted(file.getTargetFile()) + ": its path is too long";
}

// Writes the saved state beside its destination now, so an unwritable path fails before the
// render, and moves it into place when the render has succeeded.
class PendingStateFile
{
public:
    // A null temporary stands for "no state requested"; write and commit then both succeed without
    // touching the disk.
    explicit PendingStateFile(const juce::File& destination)
        : temporary(destination == juce::File()
                        ? std::unique_ptr<TemporaryOutputFile>()
                        : std::make_unique<TemporaryOutputFile>(destination))
    {
    }

    // Saves the state the processor has at the time of the call, so it must follow the restored
    // state and the parameter settings. The stream is local and closes on return, before commit
    // moves the file.
    juce::Result write(juce::AudioProcessor& processor)
    {
        if (temporary == nullptr)
            return juce::Result::ok();
        if (!temporary->isProtected())
            return juce::Result::fail(describeUnprotected(*temporary));
        juce::MemoryBlock bytes;
        processor.getStateInformation(bytes);

        juce::FileOutputStream stream(temporary->getFile());
        if (stream.openedOk() && !bytes.isEmpty()) // an empty block has no data pointer
        {
            stream.write(bytes.getData(), bytes.getSize());
            // Writes are buffered, so an error such as a full disk may appear in the status only
            // after the flush.
            stream.flush();
        }
        if (!stream.openedOk() || stream.getStatus().failed())
            return juce::Result::fail(
                describeWriteFailure(temporary->getTargetFile(), stream.getStatus()));
        return juce::Result::ok();
    }

    juce::Result commit()
    {
        if (temporary == nullptr || temporary->commit())
            return juce::Result::ok();
        return juce::Result::fail("cannot replace " + quoted(temporary->getTargetFile()));
    }

private:
    std::unique_ptr<TemporaryOutputFile> temporary;
};

// The rendered audio, written to a temporary WAV file beside the output.
class PendingOutputFile
{
public:
    explicit PendingOutputFile(const juce::File& destination) : temporary(destination) {}

    // Must succeed before write or finish is called, as both use the writer without checking it.
    juce::Result open(double sampleRate, int channels, SampleFormat format)
    {
        if (!temporary.isProtected())
            return juce::Result::fail(describeUnprotected(temporary));
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
        if (!stream->openedOk())
            return juce::Result::fail(
                describeWriteFailure(temporary.getTargetFile(), stream->getStatus()));

        // Formats other than int24 use 32 bits, which the WAV writer stores as floating point.
        const int bits = format == SampleFormat::int24 ? 24 : 32;
        // The writer will own the stream, so this plain pointer is kept to query the stream's
        // status in finish. It is valid only as long as the writer exists.
        fileStream = stream.get();
        // The writer takes the stream over only if it is created. On a null result the unique_ptr
        // still owns the stream and deletes it, so release has to wait until after the check.
        writer.reset(juce::WavAudioFormat().createWriterFor(
            stream.get(), sampleRate, static_cast<unsigned int>(channels), bits, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail("cannot write a " + juce::String(channels) +
                                      "-channel WAV file at " + juce::String(sampleRate) + " Hz");
        stream.release(); // the writer owns the stream now
        return juce::Result::ok();
    }

    bool write(const float* const* channels, int numChannels, int frames)
    {
        return writer->writeFromFloatArrays(channels, numChannels, frames);
    }

    // Completes the file and reads its header back: a full disk or a short write shows up here
    // rather than as a damaged file in place of the output.
    juce::Result finish(juce::int64 expectedFrames)
    {
        // Read these before the reset below destroys the writer; they are what the finished file
        // is compared with.
        const auto channels = static_cast<int>(writer->getNumChannels());
        const auto sampleRate = writer->getSampleRate();
        // Order matters: the writer's flush updates the WAV header with the final length, the
        // stream's flush pushes buffered bytes to the disk, and the status is checked after each.
        // Destroying the writer then closes the file so that it can be reopened for reading, and
        // the borrowed stream pointer is cleared with it.
        const bool flushed = writer->flush() && fileStream->getStatus().wasOk();
        fileStream->flush();
        const bool written = flushed && fileStream->getStatus().wasOk();
        writer.reset();
        fileStream = nullptr;

        std::unique_ptr<juce::AudioFormatReader> check;
        if (written)
            check.reset(juce::WavAudioFormat().createReaderFor(
                temporary.getFile().createInputStream().release(), true));
        // A null reader covers both a failed flush, where no reader was made, and an unreadable
        // header. The frame count catches a file that is valid but short. The reader closes on
        // return, before commit moves the file.
        if (check == nullptr || static_cast<int>(check->numChannels) != channels ||
            check->sampleRate != sampleRate || check->lengthInSamples != expectedFrames)
            return juce::Result::fail("writing " + quoted(temporary.getTargetFile()) +
                                      " failed (is the disk full?)");
        return juce::Result::ok();
    }

    juce::Result commit()
    {
        if (temporary.commit())
            return juce::Result::ok();
        return juce::Result::fail("cannot replace " + quoted(temporary.getTargetFile()));
    }

private:
    TemporaryOutputFile temporary;
    juce::FileOutputStream* fileStream = nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Mentions steps only for an interval of exactly 1, giving text such as "takes whole numbers from
// 1 to 8"; other ranges show just their limits.
juce::String describeRange(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto steps = range.interval == 1.0f ? "whole numbers from " : "";
    return parameter.getParameterID() + " takes " + steps + juce::String(range.start) + " to " +
           juce::String(range.end);
}

// Compared in single precision, the parameters' own: 0.05 as a double lies below 0.05f.
bool isInRange(const juce::NormalisableRange<float>& range, float value)
{
    // A value that is not a number fails both comparisons and is refused.
    return value >= range.start && value <= range.end;
}

// An interval of 0 means a continuous range, where every value is allowed. Otherwise the distance
// from the start must be a whole number of intervals: with start 1 and interval 1, 3 gives 2 steps
// and passes, while 3.5 gives 2.5, rounds to 3 and is refused.
bool isOnStep(const juce::NormalisableRange<float>& range, float value)
{
    if (range.interval <= 0.0f)
        return true;
    const auto steps = (value - range.start) / range.interval;
    return steps == std::round(steps);
}

// The cast skips parameters that are not ranged, as they offer no range to check a value against.
// The result belongs to the processor and is null for an unknown id.
juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* const parameter : processor.getParameters())
        if (auto* const ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

// Uses the same filter as findParameter, so the ids listed in an error are exactly the ones that
// would be accepted.
juce::String listParameterIds(juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* const parameter : processor.getParameters())
        if (auto* const ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ids.add(ranged->getParameterID());
    return ids.joinIntoString(", ");
}
} // namespace

juce::Result applyParameterSettings(juce::AudioProcessor& processor,
                                    const std::vector<ParameterSetting>& settings)
{
    // Checked changes are collected first and applied in a second pass, so a bad setting at the
    // end leaves the processor unchanged. An id given twice is applied twice, and the later value
    // stands.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;
    for (const auto& setting : settings)
    {
        auto* const parameter = findParameter(processor, setting.id);
        if (parameter == nullptr)
            return juce::Result::fail("unknown parameter '" + setting.id +
                                      "'; the parameters are " + listParameterIds(processor));
        const auto& range = parameter->getNormalisableRange();
        // Converted before the checks, so that the value tested is the one that will be set.
        const auto value = static_cast<float>(setting.value);
        // Either test can fail; the message asks the range again to tell a value outside the
        // limits from one between two steps.
        if (!isInRange(range, value) || !isOnStep(range, value))
            return juce::Result::fail(
                setting.id + "=" + juce::String(setting.value) +
                (isInRange(range, value) ? " is not allowed: " : " is out of range: ") +
                describeRange(*parameter));
        changes.emplace_back(parameter, value);
    }

    // The processor's parameters take normalised values. In a linear range from 0 to 10, a setting
    // of 2.5 is passed on as 0.25.
    for (const auto& [parameter, value] : changes)
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    return juce::Result::ok();
}

juce::Result applyBusLayout(juce::AudioProcessor& processor, int inputChannels, int outputChannels)
{
    // One bus each way; a count of 1 gives mono and 2 gives stereo. The processor decides whether
    // it accepts the combination.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputChannels));
    layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(outputChannels));
    if (processor.setBusesLayout(layout))
        return juce::Result::ok();

    const auto channels = [](int count)
    { return juce::String(count) + (count == 1 ? " channel" : " channels"); };
    return juce::Result::fail(processor.getName() + " does not take " + channels(inputChannels) +
                              " in and " + channels(outputChannels) +
                              " out (it takes mono to mono, mono to stereo and stereo to stereo)");
}

OfflineRenderer::OfflineRenderer(RenderOptions renderOptions) : options(std::move(renderOptions)) {}

juce::Result OfflineRenderer::run(const ProgressCallback& progress)
{
    OutputTargets targets;
    if (auto result = checkFiles(options, targets); result.failed())
        return result;

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto result = openInput(options, reader); result.failed())
        return result;
    if (auto result = checkSampleRate(options, reader->sampleRate); result.failed())
        return result;
    const auto inputChannels = static_cast<int>(reader->numChannels);
    const auto outputChannels = options.outputChannels;
    const auto sampleRate = reader->sampleRate;
    const auto blockSize = options.blockSize;
    const auto inputFrames = reader->lengthInSamples;
    // The tail is rounded to whole frames: 0.5 seconds at 44100 Hz adds 22050. This total also
    // drives the loop, the progress and the final length check.
    const auto totalFrames = inputFrames + std::llround(options.tailSeconds * sampleRate);

    // The factory returns a plain pointer that the caller owns.
    const std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    if (auto result = applyBusLayout(*processor, inputChannels, outputChannels); result.failed())
        return result;
    // The saved state goes in first and single settings after it, so that a value given explicitly
    // overrides the one in the state file.
    if (auto result = restoreState(*processor, options.stateFile); result.failed())
        return result;
    if (auto result = applyParameterSettings(*processor, options.settings); result.failed())
        return result;

    // Captures the state after all settings and before any audio has run, so it describes how the
    // render started.
    PendingStateFile savedState(targets.state);
    if (auto result = savedState.write(*processor); result.failed())
        return result;
    PendingOutputFile output(targets.audio);
    if (auto result = output.open(sampleRate, outputChannels, options.format); result.failed())
        return result;

    // What a host does before audio starts.
    processor->setNonRealtime(true);
    // prepareToPlay does not store the rate and block size in the base class; this call does, so
    // that getSampleRate and getBlockSize are right while the processor prepares.
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> inputBlock(inputChannels, blockSize);
    // Processing is done in place, so the buffer needs room for the wider side. For mono to stereo
    // it has two channels, with the input in the first and silence in the second.
    juce::AudioBuffer<float> hostBuffer(std::max(inputChannels, outputChannels), blockSize);
    juce::MidiBuffer midi;

    // With no input frames and no tail the loop is skipped, which also avoids dividing by a zero
    // total in the progress.
    for (juce::int64 position = 0; position < totalFrames;)
    {
        const auto frames =
            static_cast<int>(std::min<juce::int64>(blockSize, totalFrames - position));
        // The input share falls to 0 in the tail. With 1000 input frames, 500 of tail and blocks
        // of 512, the blocks have 512, 512 and 476 frames, of which 512, 488 and 0 come from the
        // input.
        const auto framesOfInput =
            static_cast<int>(std::clamp<juce::int64>(inputFrames - position, 0, frames));

        // The buffer still holds the previous block's output; without clearing it, that output
        // would be fed back in as input during the tail.
        hostBuffer.clear();
        if (framesOfInput > 0)
        {
            if (!reader->read(&inputBlock, 0, framesOfInput, position, true, true))
                return juce::Result::fail("cannot read the input " + quoted(options.input));
            for (int channel = 0; channel < inputChannels; ++channel)
                hostBuffer.copyFrom(channel, 0, inputBlock, channel, 0, framesOfInput);
        }

        // The block as the processor sees it: exactly `frames` samples long.
        juce::AudioBuffer<float> block(hostBuffer.getArrayOfWritePointers(),
                                       hostBuffer.getNumChannels(), frames);
        {
            // Hosts hold this lock around processBlock, so code that takes it cannot run in the
            // middle of a block. The inner scope releases it before the disk write.
            const juce::ScopedLock lock(processor->getCallbackLock());
            processor->processBlock(block, midi);
        }
        if (!output.write(block.getArrayOfReadPointers(), outputChannels, frames))
            return juce::Result::fail("writing " + quoted(options.output) +
                                      " failed (is the disk full?)");

        // Advanced before the callback, so the last report is exactly 1.
        position += frames;
        if (progress)
            progress(static_cast<double>(position) / static_cast<double>(totalFrames));
    }
    processor->releaseResources();

    // The audio file must be closed and verified before it is moved. It is moved ahead of the
    // state file, so an existing state file is replaced only once the matching audio is in place.
    if (auto result = output.finish(totalFrames); result.failed())
        return result;
    if (auto result = output.commit(); result.failed())
        return result;
    if (auto result = savedState.commit(); result.failed())
        return result;

    // Set only here, so after a failed run the summary still describes the last successful one.
    summary = {outputChannels, sampleRate, totalFrames};
    return juce::Result::ok();
}
} // namespace quillwave::render

/*
 * Opens a WAV file through JUCE's reader while showing it only the format chunk and the samples.
 * The layout is walked and the format checked on the real stream first. That stream then moves
 * into a wrapper that puts a newly built header in front of the data chunk, so other chunks do not
 * reach the reader. Finally the reader's own view of the file is compared with the checked values,
 * and any difference counts as failure.
 */
#include "tools/WavInput.h"

#include "tools/WavFormat.h"
#include "tools/WavLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quillwave::render
{
namespace
{
// Appends the characters without the terminating zero, as chunk names have none.
void appendText(std::vector<char>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

void appendLittleEndian(std::vector<char>& bytes, juce::uint64 value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A WAV file made of a header built here (RIFF or RF64, the format chunk, the data chunk's
// header) followed by the data chunk's samples, read from the real file where they lie.
class BareWavStream : public juce::InputStream
{
public:
    // Takes what it needs from `layout` while constructing and keeps no reference to it.
    // `bytesPerFrame` must not be zero, as the RF64 branch divides by it.
    BareWavStream(std::unique_ptr<juce::InputStream> file, const WavLayout& layout,
                  int bytesPerFrame)
        : source(std::move(file)), dataStart(layout.dataStart), dataLength(layout.dataLength)
    {
        const auto& format = layout.formatChunk;
        // Chunk header, contents and the pad byte after an odd size: 17 bytes take 8 + 17 + 1 =
        // 26.
        const auto formatSpace = static_cast<juce::uint64>(8 + format.size() + format.size() % 2);
        // The RIFF size field has 32 bits and counts the headers as well as the samples, so the
        // switch to RF64 comes 1024 bytes before the limit.
        constexpr juce::uint64 largestRiffData = std::numeric_limits<juce::uint32>::max() - 1024;
        const auto bigData = static_cast<juce::uint64>(dataLength) > largestRiffData;

        if (bigData)
        {
            constexpr juce::uint64 ds64Space = 8 + 28;
            appendText(header, "RF64");
            // In RF64 this value in a 32-bit size field means that the real size is in the ds64
            // chunk; the data chunk's size below does the same.
            appendLittleEndian(header, 0xffffffff, 4);
            appendText(header, "WAVEds64");
            appendLittleEndian(header, 28, 4);
            appendLittleEndian(header, 4 + ds64Space + formatSpace + 8 + dataSize(), 8);
            appendLittleEndian(header, dataSize(), 8);
            appendLittleEndian(header, dataSize() / static_cast<juce::uint64>(bytesPerFrame), 8);
            appendLittleEndian(header, 0, 4); // no table of other chunk sizes
        }
        else
        {
            appendText(header, "RIFF");
            // Counts everything after this field: with a 16-byte format chunk and 96000 bytes of
            // samples, 4 + 24 + 8 + 96000 = 96036.
            appendLittleEndian(header, 4 + formatSpace + 8 + dataSize(), 4);
            appendText(header, "WAVE");
        }
        appendText(header, "fmt ");
        appendLittleEndian(header, format.size(), 4);
        header.insert(header.end(), format.begin(), format.end());
        if (format.size() % 2 != 0)
            header.push_back(0);
        appendText(header, "data");
        appendLittleEndian(header, bigData ? 0xffffffff : dataSize(), 4);
    }

    juce::int64 getTotalLength() override { return headerSize() + dataLength; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        position = std::clamp<juce::int64>(newPosition, 0, getTotalLength());
        return true;
    }

    // One call may cross from header to samples. With a 44-byte header, reading 100 bytes from
    // position 40 copies 4 from the header and then asks the file for 96, starting at `dataStart`.
    int read(void* destination, int maxBytes) override
    {
        auto* out = static_cast<char*>(destination);
        int done = 0;
        if (position < headerSize() && maxBytes > 0)
        {
            const auto count =
                static_cast<int>(std::min<juce::int64>(maxBytes, headerSize() - position));
            std::memcpy(out, header.data() + position, static_cast<size_t>(count));
            done += count;
            position += count;
        }

        const auto wanted = std::min<juce::int64>(maxBytes - done, getTotalLength() - position);
        // The source is positioned before every read, so it does not matter where the layout walk
        // left it. If seeking or reading fails, the count so far is returned and `position`
        // matches it.
        if (wanted > 0 && source->setPosition(dataStart + position - headerSize()))
        {
            const auto count = source->read(out + done, static_cast<int>(wanted));
            if (count > 0)
            {
                done += count;
                position += count;
            }
        }
        return done;
    }

private:
    juce::int64 headerSize() const { return static_cast<juce::int64>(header.size()); }
    juce::uint64 dataSize() const { return static_cast<juce::uint64>(dataLength); }

    const std::unique_ptr<juce::InputStream> source;
    const juce::int64 dataStart;
    const juce::int64 dataLength;
    std::vector<char> header;
    // Counted from the start of the built header, not in the underlying file.
    juce::int64 position = 0;
};
} // namespace

// Takes over `file` in every case; on failure `reader` is left null.
juce::Result openWavReader(std::unique_ptr<juce::InputStream> file,
                           std::unique_ptr<juce::AudioFormatReader>& reader)
{
    reader.reset();
    WavLayout layout;
    {
        // The walk reads a few bytes at many places; the buffer spares a system call for each.
        juce::BufferedInputStream buffered(*file, 1 << 14);
        // The buffer only borrows the file, and its block ends before the file is moved into the
        // wrapper.
        if (auto result = readWavLayout(buffered, layout); result.failed())
            return result;
    }
    WavSampleFormat format;
    if (auto result = readSampleFormat(layout, format); result.failed())
        return result;

    const auto bytesPerFrame = format.bytesPerFrame;
    auto bare = std::make_unique<BareWavStream>(std::move(file), layout, bytesPerFrame);
    // JUCE takes ownership of the released stream, and `true` has it deleted if no reader can be
    // made. The length check below counts whole frames: 1001 bytes at 4 per frame are 250.
    reader.reset(juce::WavAudioFormat().createReaderFor(bare.release(), true));

    // The reader must see what the checks saw; anything else means it would read other samples.
    if (reader == nullptr || static_cast<int>(reader->numChannels) != format.channels ||
        static_cast<int>(reader->bitsPerSample) != format.bitsPerSample ||
        reader->usesFloatingPointData != format.floatingPoint ||
        reader->lengthInSamples != layout.dataLength / bytesPerFrame)
    {
        // Destroys a reader that disagrees with the checks, along with its stream.
        reader.reset();
        return juce::Result::fail("is not a WAV file it can read");
    }
    return juce::Result::ok();
}
} // namespace quillwave::render

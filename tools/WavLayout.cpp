/*
 * Locates the sample data of a RIFF or RF64 file by moving from one chunk header to the next,
 * loading nothing but headers, the RF64 size fields and the start of the format chunk.
 * readWavLayout checks the outer header first and fixes the end of the RIFF area, and ChunkWalker
 * then steps through the chunks up to that end. Both read through the same FieldReader, so they
 * share one stream position and one record of short reads. Sizes from the file stay unsigned until
 * they have been compared with the bytes really there; only then do they become signed positions.
 */
#include "tools/WavLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace quillwave::render
{
namespace
{
using ChunkId = std::array<char, 4>;

constexpr ChunkId riffId{'R', 'I', 'F', 'F'};
constexpr ChunkId rf64Id{'R', 'F', '6', '4'};
constexpr ChunkId waveId{'W', 'A', 'V', 'E'};
constexpr ChunkId ds64Id{'d', 's', '6', '4'};
constexpr ChunkId formatId{'f', 'm', 't', ' '};
constexpr ChunkId dataId{'d', 'a', 't', 'a'};

constexpr juce::int64 chunkHeaderSize = 8;
constexpr juce::int64 ds64MinimumSize = 28;
// A 32-bit size field with every bit set is a marker in RF64: the true size is in the ds64 chunk.
constexpr std::uint32_t sizeInDs64 = 0xffffffff;

// Bytes outside printable ASCII become '?', so an id made of arbitrary bytes cannot break the
// one-line message.
juce::String describeId(const ChunkId& id)
{
    juce::String text;
    for (const auto c : id)
        text << (c >= 0x20 && c < 0x7f ? juce::String::charToString(c) : juce::String("?"));
    return "'" + text + "'";
}

juce::String damaged(const juce::String& what)
{
    return "is damaged: " + what;
}

// Reads fixed-size little-endian fields from a stream, remembering whether any read fell short.
class FieldReader
{
public:
    explicit FieldReader(juce::InputStream& streamToRead) : stream(streamToRead) {}

    // A failed seek does not alter `complete`, so callers must test this result themselves.
    bool seek(juce::int64 position) { return stream.setPosition(position); }

    ChunkId id()
    {
        ChunkId value{};
        // The test of `complete` comes first, so after one short read no later call touches the
        // stream. Several fields can therefore be read in a row and checked once with
        // wasComplete().
        complete = complete && stream.read(value.data(), 4) == 4;
        return value;
    }

    std::uint32_t u32() { return static_cast<std::uint32_t>(unsignedBytes(4)); }
    std::uint64_t u64() { return unsignedBytes(8); }

    bool bytes(std::vector<char>& destination, size_t count)
    {
        destination.resize(count);
        complete = complete && stream.read(destination.data(), static_cast<int>(count)) ==
                                   static_cast<int>(count);
        return complete;
    }

    [[nodiscard]] bool wasComplete() const noexcept { return complete; }

private:
    // Builds the value from the last byte down, so the first byte read ends up lowest: 24 08 00 00
    // (hex) gives 0x0824, or 2084. After a short read the result means nothing until wasComplete()
    // has been checked.
    std::uint64_t unsignedBytes(int count)
    {
        std::array<unsigned char, 8> raw{};
        complete = complete && stream.read(raw.data(), count) == count;
        std::uint64_t value = 0;
        for (int i = count; --i >= 0;)
            value = (value << 8) | raw[static_cast<size_t>(i)];
        return value;
    }

    juce::InputStream& stream;
    bool complete = true;
};

// The walk over the chunks that follow the RIFF header, within [start, riffEnd).
class ChunkWalker
{
public:
    ChunkWalker(FieldReader& fieldReader, juce::int64 riffEndPosition,
                std::optional<std::uint64_t> rf64DataSize)
        : reader(fieldReader), riffEnd(riffEndPosition), dataSizeFromDs64(rf64DataSize)
    {
    }

    juce::Result walk(juce::int64 position, WavLayout& layout)
    {
        bool haveFormat = false;
        bool haveData = false;
        while (position < riffEnd)
        {
            // Also keeps `room` below from going negative, which as an unsigned number would let
            // any size pass.
            if (riffEnd - position < chunkHeaderSize)
                return fail("a chunk header at byte " + juce::String(position) + " is cut off");
            if (!reader.seek(position))
                return fail("cannot read the chunk at byte " + juce::String(position));
            const auto id = reader.id();
            const auto statedSize = reader.u32();
            if (!reader.wasComplete())
                return fail("a chunk header at byte " + juce::String(position) + " is cut off");

            // The 64-bit size applies to the data chunk alone, and only in an RF64 file. In a
            // plain RIFF file the optional is empty and 0xffffffff is taken literally.
            const auto size = id == dataId && dataSizeFromDs64 && statedSize == sizeInDs64
                                  ? *dataSizeFromDs64
                                  : std::uint64_t{statedSize};
            const auto body = position + chunkHeaderSize;
            const auto room = static_cast<std::uint64_t>(riffEnd - body);
            if (size > room)
                return fail("its " + describeId(id) + " chunk at byte " + juce::String(position) +
                            " claims " + juce::String(static_cast<juce::uint64>(size)) +
                            " bytes, but only " + juce::String(static_cast<juce::uint64>(room)) +
                            " follow");
            // A 5-byte chunk at byte 36 has its body at 44 and ends at 49, so the next header is
            // at 50. If riffEnd is 49, the walk stops there.
            const auto end = body + static_cast<juce::int64>(size);

            if (id == formatId)
            {
                if (std::exchange(haveFormat, true))
                    return fail("it has two format chunks");
                if (auto result = readFormat(body, size, layout); result.failed())
                    return result;
            }
            else if (id == dataId)
            {
                if (std::exchange(haveData, true))
                    return fail("it has two data chunks");
                layout.dataStart = body;
                layout.dataLength = end - body;
            }

            // An odd-sized chunk is followed by a pad byte. Writers often leave out the pad
            // after the last chunk; its contents are whole either way.
            position = (size % 2 == 0 || end == riffEnd) ? end : end + 1;
        }

        // Tested after the walk because the two chunks are accepted in either order.
        if (!haveFormat)
            return fail("it has no format chunk");
        if (!haveData)
            return fail("it has no data chunk");
        return juce::Result::ok();
    }

private:
    static juce::Result fail(const juce::String& what) { return juce::Result::fail(damaged(what)); }

    juce::Result readFormat(juce::int64 body, std::uint64_t size, WavLayout& layout)
    {
        constexpr std::uint64_t minimumFormatSize = 16;
        if (size < minimumFormatSize)
            return fail("its format chunk is " + juce::String(static_cast<juce::uint64>(size)) +
                        " bytes, shorter than the 16 that every WAV format chunk holds");
        // An 18-byte chunk is kept whole, a 100-byte one is cut to its first 40.
        if (!reader.seek(body) ||
            !reader.bytes(layout.formatChunk,
                          static_cast<size_t>(std::min<std::uint64_t>(size, keptFormatBytes))))
            return fail("cannot read its format chunk");
        return juce::Result::ok();
    }

    FieldReader& reader;
    const juce::int64 riffEnd;
    const std::optional<std::uint64_t> dataSizeFromDs64;
};
} // namespace

juce::Result readWavLayout(juce::InputStream& file, WavLayout& layout)
{
    // Clears results of an earlier call. After a failure the layout may be partly filled, so use
    // it only on success.
    layout = {};
    const auto fileSize = file.getTotalLength();
    const auto notWav = juce::Result::fail("is not a WAV file (it has no RIFF WAVE header)");
    if (fileSize < 12)
        return notWav;

    FieldReader reader(file);
    if (!reader.seek(0))
        return juce::Result::fail("cannot be read");
    const auto container = reader.id();
    const auto riffSize = reader.u32();
    const auto form = reader.id();
    if (!reader.wasComplete() || (container != riffId && container != rf64Id) || form != waveId)
        return notWav;

    juce::int64 position = 12;
    std::uint64_t statedRiffSize = riffSize;
    std::optional<std::uint64_t> dataSizeFromDs64;
    if (container == rf64Id)
    {
        // RF64 keeps the real sizes in a ds64 chunk that must come first.
        const auto id = reader.id();
        const auto size = reader.u32();
        // These reads rely on stream order: the two 64-bit sizes directly follow the ds64 header.
        // The RIFF header's own 32-bit size is ignored for RF64.
        statedRiffSize = reader.u64();
        dataSizeFromDs64 = reader.u64();
        if (!reader.wasComplete() || id != ds64Id || size < ds64MinimumSize)
            return juce::Result::fail(damaged("its RF64 header has no ds64 chunk"));
        // The completed reads above prove the file holds at least 36 bytes, so this difference
        // cannot be negative.
        if (size > static_cast<std::uint64_t>(fileSize - position - chunkHeaderSize))
            return juce::Result::fail(damaged("its ds64 chunk claims more bytes than follow"));
        // With the minimum size of 28, the walk starts at 12 + 8 + 28 = 48.
        position += chunkHeaderSize + size + (size % 2);
    }

    // The RIFF size leaves out its own id and size field: a 1044-byte file can state at most 1036.
    // A smaller value is accepted, and bytes past riffEnd are not visited.
    const auto available = static_cast<std::uint64_t>(fileSize - chunkHeaderSize);
    if (statedRiffSize > available)
        return juce::Result::fail(damaged(
            "its RIFF header claims " + juce::String(static_cast<juce::uint64>(statedRiffSize)) +
            " bytes, but the file holds only " +
            juce::String(static_cast<juce::uint64>(available)) + " after it"));
    const auto riffEnd = chunkHeaderSize + static_cast<juce::int64>(statedRiffSize);
    // A plain RIFF size of 4 gives riffEnd 12, which passes here and then fails in the walk for
    // lack of a format chunk; 3 fails here.
    if (riffEnd < position)
        return juce::Result::fail(damaged("its RIFF header claims fewer bytes than its header"));

    return ChunkWalker(reader, riffEnd, dataSizeFromDs64).walk(position, layout);
}
} // namespace quillwave::render

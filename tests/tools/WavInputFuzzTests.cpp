/*
 * Builds WAV files in memory from numbered seeds and opens them through openWavReader.
 * WavGenerator notes in GeneratedFile whether it put anything false into a file, and that flag
 * decides how strict the check is: a true file must open and return the written samples, while
 * another may be refused or must stay within its bytes. The second test damages the same kind of
 * files further with mutate and applies the looser check alone. All choices come from one seeded
 * random stream, so the seed shown with a failure is enough to rebuild its file.
 */
#include "tools/WavBuilder.h"
#include "tools/WavInput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Generated and mutated WAV files through the render tool's input: every chunk kind, true and
// lying sizes, odd sizes with and without padding, RIFF and RF64. A true file must read back as
// written; any file must be refused or read within its bytes, with no memory fault (the
// sanitizer configuration runs these).
namespace
{
using namespace wavbuilder;

struct Encoding
{
    // The body of the format chunk without id and size; generate wraps it with chunk.
    std::string formatBody;
    int channels;
    // The width a sample takes up in the file, not the number of valid bits: the last table row
    // stores 24 valid bits in 32.
    int bits;
    bool isFloat;
};

// The table is built once and lives until the program ends, which matters because GeneratedFile
// keeps a pointer to one of its rows.
const std::vector<Encoding>& readableEncodings()
{
    static const std::vector<Encoding> encodings{
        {formatFields(1, 1, 44100, 1, 8), 1, 8, false},
        {formatFields(1, 2, 48000, 4, 16), 2, 16, false},
        {formatFields(1, 1, 96000, 3, 24), 1, 24, false},
        {formatFields(1, 2, 22050, 8, 32), 2, 32, false},
        {formatFields(3, 1, 48000, 4, 32), 1, 32, true},
        {formatFields(3, 2, 48000, 8, 32) + u16(0), 2, 32, true},
        {extensibleFields(2, 48000, 24, 24, pcmGuid), 2, 24, false},
        {extensibleFields(1, 48000, 32, 32, floatGuid), 1, 32, true},
        {extensibleFields(2, 44100, 32, 24, pcmGuid), 2, 32, false},
    };
    return encodings;
}

// Sample values that every encoding above holds exactly.
float sampleValue(int index)
{
    // All values are multiples of 1/8, so even 8 bits hold them exactly and the tests can compare
    // without a tolerance. +1.0 must stay out, as integer samples cannot reach it: in 8 bits it
    // would need 256. Five values do not divide evenly into two channels, so swapped channels show
    // up.
    constexpr std::array<float, 5> values{0.5f, -0.25f, 0.75f, -1.0f, 0.125f};
    return values[static_cast<size_t>(index) % values.size()];
}

std::string encodeSample(float value, const Encoding& encoding)
{
    if (encoding.isFloat)
    {
        // Copies the bit pattern of the float, since a cast would convert its value to an integer
        // instead.
        std::uint32_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        return u32(raw);
    }
    // 8-bit WAV samples are unsigned with silence at 128: -0.25 becomes 128 - 32 = 96 and -1.0
    // becomes 0.
    if (encoding.bits == 8)
        return std::string(1, static_cast<char>(128 + static_cast<int>(value * 128.0f)));
    // Wider samples are signed. In 16 bits, -0.25 * 32768 = -8192; the step through a signed
    // 64-bit type keeps the two's complement form, whose low two bytes are 00 e0. The 64-bit shift
    // is needed for 32-bit samples, where the scale is 2147483648.
    const auto scale = static_cast<double>(std::uint64_t{1} << (encoding.bits - 1));
    return littleEndian(static_cast<std::uint64_t>(static_cast<std::int64_t>(value * scale)),
                        encoding.bits / 8);
}

struct GeneratedFile
{
    std::string bytes;
    bool truthful = true; // nothing in it lies or is missing
    // Not owned: points into the static table of readableEncodings.
    const Encoding* encoding = nullptr;
    int frames = 0;
};

// Builds WAV files from random choices of every construct the reader meets.
class WavGenerator
{
public:
    explicit WavGenerator(juce::int64 seed) : random(seed) {}

    // Draws the parts in a fixed order from the random stream. An added, removed or moved draw
    // changes the files that all seeds stand for, so a seed noted earlier would no longer give the
    // same file.
    GeneratedFile generate()
    {
        GeneratedFile file;
        file.encoding = &readableEncodings()[static_cast<size_t>(
            random.nextInt(static_cast<int>(readableEncodings().size())))];
        // From 0 to 39 frames, so a true file may have an empty data chunk.
        file.frames = random.nextInt(40);

        std::string samples;
        for (int i = 0; i < file.frames * file.encoding->channels; ++i)
            samples += encodeSample(sampleValue(i), *file.encoding);
        const auto bytesPerFrame = file.encoding->channels * file.encoding->bits / 8;
        // Adds 1 to bytesPerFrame - 1 bytes, for a 4-byte frame 1 to 3. One-byte frames are left
        // out because they have no partial form and nextInt needs a positive limit. The file still
        // counts as true and frames stays the same, so the reader has to drop these bytes.
        if (bytesPerFrame > 1 && oneIn(6)) // a partial frame at the end is not audio
            samples +=
                std::string(static_cast<size_t>(1 + random.nextInt(bytesPerFrame - 1)), '\x7f');

        std::vector<std::string> chunks;
        // One file in twelve draws 0, 1 or 2 format chunks; anything but exactly one of each kind
        // makes the file untrue, as it is then unclear what should be read.
        const auto formatCount = oneIn(12) ? random.nextInt(3) : 1;
        const auto dataCount = oneIn(12) ? random.nextInt(3) : 1;
        file.truthful = formatCount == 1 && dataCount == 1;
        for (int i = 0; i < formatCount; ++i)
            chunks.push_back(oneIn(10) ? unreadableFormat(file)
                                       : chunk("fmt ", file.encoding->formatBody));
        for (int i = 0; i < dataCount; ++i)
            chunks.push_back(chunk("data", samples));
        // Up to five extra chunks. Their sizes are true, so they leave the truthful flag alone,
        // however wild their content is.
        for (int i = random.nextInt(6); --i >= 0;)
            chunks.push_back(metadataChunk());
        // The data chunk may now stand before the format chunk in a file that still counts as
        // true, so the reader must not rely on their order.
        shuffle(chunks);

        // The last chunk may leave out its pad byte, as many writers do.
        if (!chunks.empty() && chunks.back().size() % 2 == 0 && oneIn(3) &&
            chunks.back()[4] % 2 != 0)
            chunks.back().pop_back();

        std::string body;
        for (const auto& c : chunks)
            body += lie(c, file);

        const bool useRf64 = oneIn(5);
        // rf64Around moves the size of the one data chunk into ds64, so files with none or two
        // keep the plain RIFF form.
        if (useRf64 && dataCount == 1 && formatCount == 1)
            file.bytes = rf64Around(body, file);
        else
            file.bytes = riffClaiming(riffSize(4 + body.size(), file), body);
        // Up to 19 stray bytes, which do not clear the truthful flag: the samples must still read
        // back exactly.
        if (oneIn(8))
            file.bytes += randomBytes(random.nextInt(20)); // after the RIFF end: ignored
        return file;
    }

    // Public so that the mutation test can go on drawing from the same stream after generate.
    juce::Random random;

private:
    bool oneIn(int n) { return random.nextInt(n) == 0; }

    std::string randomBytes(int count)
    {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<char>(random.nextInt(256)));
        return bytes;
    }

    void shuffle(std::vector<std::string>& chunks)
    {
        // Swaps each place, from the last down, with a random one at or before it. Using the
        // member's own random numbers keeps the order the same for a seed on any standard library.
        for (auto i = chunks.size(); i > 1; --i)
            std::swap(chunks[i - 1],
                      chunks[static_cast<size_t>(random.nextInt(static_cast<int>(i)))]);
    }

    std::string unreadableFormat(GeneratedFile& file)
    {
        file.truthful = false;
        // Headers that contradict themselves or use another coding, such as no channels at all, or
        // a block of 6 bytes where two 16-bit channels need 4. All six are built on each call, so
        // the random bytes are drawn whichever is picked.
        const std::array<std::string, 6> bodies{
            formatFields(3, 2, 48000, 4, 16), formatFields(3, 1, 48000, 8, 64),
            formatFields(1, 0, 48000, 0, 16), formatFields(1, 2, 48000, 6, 16),
            formatFields(2, 1, 48000, 2, 16), randomBytes(random.nextInt(44))};
        return chunk("fmt ", bodies[static_cast<size_t>(random.nextInt(6))]);
    }

    // Text that the framework's XML parser recurses on, loops on, or reads past the end of.
    std::string hostileXml()
    {
        // Pieces are picked independently, so tags need not match, the attribute may never be
        // closed, and the byte f4 starts a UTF-8 sequence that nothing completes.
        const std::array<const char*, 9> pieces{"<a>",  "</a>",       "<?x?>",
                                                "text", "<!-- c -->", "<b c=\"",
                                                "\xf4", "&amp;",      "<![CDATA[z]]>"};
        std::string text;
        const auto depth = random.nextInt(2000);
        for (int i = 0; i < depth; ++i)
            text += pieces[static_cast<size_t>(random.nextInt(static_cast<int>(pieces.size())))];
        return text;
    }

    std::string metadataChunk()
    {
        const std::array<const char*, 14> ids{"iXML", "axml", "bext", "LIST", "cue ",
                                              "smpl", "inst", "INST", "acid", "Trkn",
                                              "JUNK", "fact", "ds64", "PAD "};
        const std::string id =
            oneIn(8) ? randomBytes(4)
                     : ids[static_cast<size_t>(random.nextInt(static_cast<int>(ids.size())))];
        std::string body;
        // Text chunks get the hostile XML. A LIST has a true outer size, but the entry inside may
        // claim up to 2^30 - 1 bytes while it holds 29 at most.
        if (id == "iXML" || id == "axml" || id == "Trkn")
            body = hostileXml();
        else if (id == "LIST")
            body = (oneIn(2) ? "INFO" : "adtl") +
                   chunkClaiming(oneIn(2) ? "labl" : "INAM",
                                 static_cast<std::uint32_t>(random.nextInt(1 << 30)),
                                 randomBytes(random.nextInt(30)));
        else
            body = randomBytes(random.nextInt(70));
        return chunk(id, body);
    }

    // Sometimes makes a chunk claim another size than it holds.
    std::string lie(std::string c, GeneratedFile& file)
    {
        if (!oneIn(12))
            return c;
        // Set even if the drawn size happens to equal the real one, so false means that the file
        // may lie, not that it must.
        file.truthful = false;
        const std::array<std::uint32_t, 6> sizes{
            0,          1,          0xffffffff,
            0x7fffffff, 0x80000000, static_cast<std::uint32_t>(random.nextInt(5000))};
        // The size field is the four bytes after the four-byte id. The body is untouched, so a
        // reader that believes the size lands in the wrong place for the next chunk.
        c.replace(4, 4, u32(sizes[static_cast<size_t>(random.nextInt(6))]));
        return c;
    }

    std::uint64_t riffSize(std::uint64_t trueSize, GeneratedFile& file)
    {
        if (!oneIn(10))
            return trueSize;
        file.truthful = false;
        // trueSize - 1 cannot wrap below zero, since both callers count at least the four bytes of
        // "WAVE".
        const std::array<std::uint64_t, 5> sizes{0, 3, trueSize - 1, trueSize + 1, 0xffffffff};
        return sizes[static_cast<size_t>(random.nextInt(5))];
    }

    static std::uint64_t littleEndianAt(const std::string& bytes, size_t offset)
    {
        std::uint64_t value = 0;
        // Runs from byte 3 down to byte 0, testing before the decrement because size_t has no
        // negative values. The bytes 10 02 00 00 give 0x210, which is 528.
        for (size_t i = 4; i-- > 0;)
            value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
        return value;
    }

    std::string rf64Around(const std::string& body, GeneratedFile& file)
    {
        // The header takes 12 bytes and the ds64 chunk 8 + 28 = 36, so body starts at offset 48.
        // The data size is written as zero at first and filled in below.
        auto bytes =
            "RF64" + u32(0xffffffff) + "WAVE" +
            chunk("ds64", u64(riffSize(4 + 36 + body.size(), file)) + u64(0) + u64(0) + u32(0)) +
            body;
        // The data chunk's size moves into ds64.
        const auto data = bytes.find("data", 48);
        if (data != std::string::npos)
        {
            // Offset 28 is 12 for the header, 8 for the ds64 id and size, and 8 for the RIFF size.
            // A size falsified by lie is carried over as it is.
            bytes.replace(28, 8, u64(littleEndianAt(bytes, data + 4)));
            bytes.replace(data + 4, 4, u32(0xffffffff));
        }
        return bytes;
    }
};

// Damages a file the way a bad copy, a cut transfer or a hostile hand would.
std::string mutate(std::string bytes, juce::Random& random)
{
    // Makes one to four changes, each working on the result of the one before, so size and
    // position are drawn afresh every time.
    for (int n = 1 + random.nextInt(4); --n >= 0;)
    {
        const auto size = static_cast<int>(bytes.size());
        // nextInt needs a positive limit, hence the 1 for a file that an earlier change has
        // emptied; at is then 0, which the cases below must allow for.
        const auto at = static_cast<size_t>(random.nextInt(std::max(1, size)));
        switch (random.nextInt(5))
        {
        case 0:
            if (!bytes.empty())
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.nextInt(8)));
            break;
        case 1:
            // Cuts the file off at this point, possibly down to nothing.
            bytes.resize(at);
            break;
        case 2:
        {
            const std::array<std::uint32_t, 7> values{
                0, 1, 2, 0xffffffff, 0x7fffffff, 0xfffe, static_cast<std::uint32_t>(size)};
            // Overwrites four bytes wherever they all fit, without regard to field borders, so a
            // value may straddle two fields.
            if (at + 4 <= bytes.size())
                bytes.replace(at, 4, u32(values[static_cast<size_t>(random.nextInt(7))]));
            break;
        }
        case 3:
            // Inserts up to 8 copies of one byte, which moves all later chunks away from where the
            // sizes say they are.
            bytes.insert(at, static_cast<size_t>(1 + random.nextInt(8)),
                         static_cast<char>(random.nextInt(256)));
            break;
        default:
            // Removes up to 8 bytes; erase stops at the end of the string by itself, and at never
            // lies beyond it.
            bytes.erase(at, static_cast<size_t>(random.nextInt(9)));
            break;
        }
    }
    return bytes;
}

std::unique_ptr<juce::AudioFormatReader> openBytes(const std::string& bytes, juce::Result& result)
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The last stream argument makes it keep its own copy of the bytes, so the reader does not
    // depend on the caller's string.
    result = quillwave::render::openWavReader(
        std::make_unique<juce::MemoryInputStream>(bytes.data(), bytes.size(), true), reader);
    return reader;
}

// What holds for every file that opens: the reader's length lies within the bytes, it reads
// every sample, and reading past the end gives silence.
void expectReadableWithinItsBytes(juce::AudioFormatReader& reader, const std::string& bytes)
{
    ASSERT_GE(reader.numChannels, 1u);
    const auto bytesPerFrame = reader.numChannels * reader.bitsPerSample / 8;
    ASSERT_GT(bytesPerFrame, 0u);
    // The headers are not subtracted, so this is a loose upper bound, but it catches a length
    // taken from a lying size field. It also keeps the cast to int below in range.
    ASSERT_LE(reader.lengthInSamples * bytesPerFrame, static_cast<juce::int64>(bytes.size()));

    // Three frames past the end, which also gives an empty file something to read.
    const auto frames = static_cast<int>(reader.lengthInSamples) + 3;
    juce::AudioBuffer<float> audio(static_cast<int>(reader.numChannels), frames);
    ASSERT_TRUE(reader.read(&audio, 0, frames, 0, true, true));
    // JUCE leaves a new buffer's content undefined, so zeros here must have been written by the
    // reader.
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int frame = static_cast<int>(reader.lengthInSamples); frame < frames; ++frame)
            ASSERT_EQ(audio.getSample(channel, frame), 0.0f);
}

void expectWrittenSamples(juce::AudioFormatReader& reader, const GeneratedFile& file)
{
    ASSERT_EQ(static_cast<int>(reader.numChannels), file.encoding->channels);
    // frames leaves out a partial frame at the end, so a reader that counted it in would fail
    // here.
    ASSERT_EQ(reader.lengthInSamples, file.frames);
    juce::AudioBuffer<float> audio(file.encoding->channels, file.frames);
    ASSERT_TRUE(reader.read(&audio, 0, file.frames, 0, true, true));
    // Samples were written interleaved, so the index is frame * channels + channel: in stereo,
    // frame 2 of channel 1 is sample 5, which wraps round to the first value, 0.5.
    for (int frame = 0; frame < file.frames; ++frame)
        for (int channel = 0; channel < file.encoding->channels; ++channel)
            ASSERT_EQ(audio.getSample(channel, frame),
                      sampleValue(frame * file.encoding->channels + channel))
                << "frame " << frame << ", channel " << channel;
}

TEST(WavInputFuzz, GeneratedFilesReadBackOrAreRefused)
{
    int truthful = 0;
    for (int seed = 0; seed < 5000; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WavGenerator generator(seed);
        const auto file = generator.generate();
        auto result = juce::Result::ok();
        const auto reader = openBytes(file.bytes, result);

        if (file.truthful)
        {
            ++truthful;
            // Must come before the reader is used, because openBytes returns null for a refused
            // file.
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            expectWrittenSamples(*reader, file);
        }
        else if (reader != nullptr)
            expectReadableWithinItsBytes(*reader, file.bytes);
        else
            ASSERT_FALSE(result.getErrorMessage().containsAnyOf("\r\n"));
    }
    // Without a floor, a change to the generator that made nearly all files untrue would leave the
    // exact comparison unused and the test still passing.
    EXPECT_GT(truthful, 2000) << "the generator makes too few true files to test reading";
}

TEST(WavInputFuzz, MutatedFilesAreReadWithinTheirBytesOrRefused)
{
    int opened = 0;
    for (int seed = 0; seed < 20000; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WavGenerator generator(seed);
        // generate finishes before mutate starts drawing, so both parts of the damage follow from
        // the seed alone.
        const auto bytes = mutate(generator.generate().bytes, generator.random);
        auto result = juce::Result::ok();
        const auto reader = openBytes(bytes, result);
        if (reader != nullptr)
        {
            ++opened;
            expectReadableWithinItsBytes(*reader, bytes);
        }
        else
        {
            // A missing reader must come with a stated failure, and its message must fit on one
            // line, as the tool's refusals do.
            ASSERT_TRUE(result.failed());
            ASSERT_FALSE(result.getErrorMessage().containsAnyOf("\r\n"));
        }
    }
    // Makes sure that a fair share of the damaged files gets past the header checks, so that
    // reading samples is tested and not just refusing.
    EXPECT_GT(opened, 500) << "the mutations leave too few files that open";
}
} // namespace

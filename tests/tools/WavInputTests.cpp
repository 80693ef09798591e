/*
 * Drives openWavReader with WAV files built byte by byte in memory and checks either the decoded
 * samples or the words of the refusal. Two parameterised suites share one pair of outcomes: a case
 * with a null refusal must decode to the fixed test pattern, and a case with a refusal must fail
 * with that text and leave no reader. One suite varies the format chunk, the other the order,
 * sizes and contents of the chunks around it. A last suite feeds lengths of up to 6 GiB through a
 * synthetic stream, so that frame counts and seeks past 32 bits are exercised without the memory
 * or disk they would need.
 */
#include "tools/WavBuilder.h"
#include "tools/WavInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

// The render tool's WAV input, opened in memory: which formats and chunk structures it takes, and
// that what it takes reads back as the samples that were written.
namespace
{
using namespace wavbuilder;
using quillwave::render::openWavReader;

// Keeps the result beside the reader, so a test can check that the two agree: a failure must come
// with a null reader.
struct Opened
{
    juce::Result result = juce::Result::ok();
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// Opens a whole file given as a string. The reader may read from the stream long after this
// function returns, and callers pass temporaries.
Opened open(const std::string& bytes)
{
    Opened opened;
    // The final true makes the stream keep its own copy of the bytes; without it the reader would
    // point into a string that has already been destroyed. The reader comes back through the
    // second argument.
    opened.result = openWavReader(
        std::make_unique<juce::MemoryInputStream>(bytes.data(), bytes.size(), true), opened.reader);
    return opened;
}

// Each value is a multiple of 1/4, so it is exact in 8-bit samples and in each wider encoding used
// here. That is what lets the tests compare with EXPECT_EQ instead of a tolerance; a value such as
// 0.1 would round differently at each bit depth.
constexpr std::array<float, 4> pattern{0.5f, -0.25f, 0.75f, -0.5f};

// Shifts the pattern by one step per channel, so swapped or repeated channels show up: frame 0 is
// 0.5 in channel 0, -0.25 in channel 1 and 0.75 in channel 2. The shift wraps after four, so
// channels 0 and 4 would be identical. Both arguments must be non-negative, because the sum is
// cast to size_t.
float patternSample(int channel, int frame)
{
    return pattern[static_cast<size_t>(channel + frame) % pattern.size()];
}

// One sample in the file's encoding, written here independently of the framework's writer.
std::string encode(float value, int bits, bool floatingPoint)
{
    // Takes the float's 32 bits as they are and ignores the bits argument, so a case that sets
    // floatingPoint must describe 32-bit samples. For example, 0.5f becomes 0x3F000000. The memcpy
    // reads the bits without breaking the aliasing rules.
    if (floatingPoint)
    {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        return u32(raw);
    }
    // WAV stores 8-bit samples unsigned with silence at 128, unlike the wider signed sizes: 0.5
    // becomes 128 + 64 = 192 and -0.25 becomes 128 - 32 = 96.
    if (bits == 8)
        return std::string(1, static_cast<char>(128 + std::lround(value * 128.0f)));
    // Full scale is 2^(bits - 1), so at 16 bits 0.5 becomes 16384 and -0.25 becomes -8192. The
    // cast to unsigned keeps the two's complement pattern, whose low two bytes are 0xE000 for
    // -8192. A width that is no multiple of 8 is cut to whole bytes, 12 bits giving one byte, and
    // 0 bits gives none; the cases with such widths expect a refusal, so their samples are never
    // compared.
    const auto scaled = std::llround(static_cast<double>(value) * std::ldexp(1.0, bits - 1));
    return littleEndian(static_cast<std::uint64_t>(scaled), bits / 8);
}

// Interleaves the channels, with the channel loop innermost as WAV data requires: stereo comes out
// as left 0, right 0, left 1, right 1.
std::string encodeFrames(int channels, int frames, int bits, bool floatingPoint)
{
    std::string data;
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            data += encode(patternSample(channel, frame), bits, floatingPoint);
    return data;
}

// Compares the reader's shape first, since the sample loop relies on it. Zero frames is a valid
// request, used for the empty data chunk: the read must still succeed and the loops then compare
// nothing. An ASSERT here leaves this helper but not the test that called it, so callers make it
// their last step.
void expectPatternRead(juce::AudioFormatReader& reader, int channels, int frames)
{
    ASSERT_EQ(static_cast<int>(reader.numChannels), channels);
    ASSERT_EQ(reader.lengthInSamples, frames);
    juce::AudioBuffer<float> audio(channels, frames);
    ASSERT_TRUE(reader.read(&audio, 0, frames, 0, true, true));
    for (int channel = 0; channel < channels; ++channel)
        for (int frame = 0; frame < frames; ++frame)
            EXPECT_EQ(audio.getSample(channel, frame), patternSample(channel, frame))
                << "channel " << channel << ", frame " << frame;
}

// The words need to match just a part of the message, so a case can pin the reason without fixing
// the whole sentence. Beyond that, a refusal must leave the reader null and fit on a single line.
void expectRefusal(const Opened& opened, const char* words)
{
    ASSERT_TRUE(opened.result.failed());
    EXPECT_EQ(opened.reader, nullptr);
    const auto message = opened.result.getErrorMessage();
    EXPECT_TRUE(message.contains(words)) << message;
    EXPECT_FALSE(message.containsAnyOf("\r\n")) << message;
}

// A format chunk body and the samples that go with it; a null refusal means it is read.
struct FormatCase
{
    // Becomes part of the test's name through the lambda at the end of the instantiation, so it
    // must be unique within the suite and consist of letters, digits and underscores.
    const char* name;
    std::string formatBody;
    int channels;
    // With channels and sampleFloat, this sets how the sample bytes are written, apart from what
    // formatBody states. The two may disagree on purpose: ZeroChannels declares 0 channels, yet
    // its data is encoded for one.
    int sampleBits;
    bool sampleFloat;
    const char* refusal;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would be
// dumped as raw bytes.
std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    return out << c.name;
}

class SampleFormat : public testing::TestWithParam<FormatCase>
{
};

// Five frames are one more than the pattern's length, so its wrap-around is read too.
TEST_P(SampleFormat, IsReadExactlyOrRefusedWithItsReason)
{
    const auto& c = GetParam();
    constexpr int frames = 5;
    const auto samples = encodeFrames(c.channels, frames, c.sampleBits, c.sampleFloat);
    const auto opened = open(riff(chunk("fmt ", c.formatBody) + chunk("data", samples)));

    if (c.refusal != nullptr)
    {
        // The test must stop after this, because a refused file has no reader to dereference
        // below.
        expectRefusal(opened, c.refusal);
        return;
    }
    // ASSERT rather than EXPECT, since the lines below dereference the reader.
    ASSERT_TRUE(opened.result.wasOk()) << opened.result.getErrorMessage();
    EXPECT_EQ(opened.reader->usesFloatingPointData, c.sampleFloat);
    expectPatternRead(*opened.reader, c.channels, frames);
}

constexpr const char* unreadable = "vesperine-render reads 8-, 16-, 24- and 32-bit integer PCM";

// A stereo 48 kHz case with a 16-byte format body. The block alignment is 2 * b / 8, which gives 4
// bytes at 16 bits and 6 at 24, so the size or tag is the thing at fault in a refused case, not
// the alignment. isFloat steers only the encoding of the samples; the format itself comes from
// tag.
FormatCase plain(const char* name, std::uint32_t tag, int bits, bool isFloat, const char* refusal)
{
    const auto b = static_cast<std::uint32_t>(bits);
    return {name, formatFields(tag, 2, 48000, 2 * b / 8, b), 2, bits, isFloat, refusal};
}

// A stereo 44.1 kHz case whose sample type is named by a GUID rather than by the tag. Samples are
// encoded at the full container width, bits, whatever validBits says. In ExtensiblePcm24In32 that
// still yields proper 24-bit audio: 0.5 is 0x40000000, whose low 8 bits are zero.
FormatCase extensible(const char* name, int bits, int validBits, const char* guid, bool isFloat,
                      const char* refusal)
{
    const auto b = static_cast<std::uint32_t>(bits);
    return {name,    extensibleFields(2, 44100, b, static_cast<std::uint32_t>(validBits), guid),
            2,       bits,
            isFloat, refusal};
}

// Float16's words end in a semicolon and a space, so that case also requires the message to go on
// after the reason. ThreeChannels has 5 * 9 = 45 bytes of samples, an odd-sized data chunk. The
// last two cases miss the extension in different ways: ExtensibleCutShort keeps 24 bytes of the
// body, while ExtensibleWithoutItsExtraSize has the full 16 + 2 + 22 = 40 bytes but an extra-size
// field of 0, so the bytes being present is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, SampleFormat,
    testing::Values(
        plain("Pcm8", 1, 8, false, nullptr), plain("Pcm16", 1, 16, false, nullptr),
        plain("Pcm24", 1, 24, false, nullptr), plain("Pcm32", 1, 32, false, nullptr),
        plain("Float32", 3, 32, true, nullptr),
        plain("Float16", 3, 16, false, "16-bit float samples; "),
        plain("Float24", 3, 24, false, "24-bit float samples"),
        plain("Float64", 3, 64, false, "64-bit float samples"),
        plain("Float8", 3, 8, false, "8-bit float samples"),
        plain("Pcm12", 1, 12, false, "12-bit integer samples"),
        plain("Pcm20", 1, 20, false, "20-bit integer samples"),
        plain("Pcm64", 1, 64, false, "64-bit integer samples"),
        plain("PcmZeroBits", 1, 0, false, "0-bit integer samples"),
        plain("Adpcm", 2, 16, false, "format tag 0x0002"),
        plain("ALaw", 6, 8, false, "format tag 0x0006"),
        plain("MuLaw", 7, 8, false, "format tag 0x0007"),
        plain("Mp3", 0x55, 16, false, "format tag 0x0055"),
        plain("OggVorbis", 0x674f, 16, false, "format tag 0x674f"),
        plain("UnknownTagZero", 0, 16, false, "format tag 0x0000"),
        FormatCase{"Mono16", formatFields(1, 1, 8000, 2, 16), 1, 16, false, nullptr},
        FormatCase{"ThreeChannels", formatFields(1, 3, 48000, 9, 24), 3, 24, false, nullptr},
        FormatCase{"ZeroChannels", formatFields(1, 0, 48000, 0, 16), 1, 16, false,
                   "gives no channels"},
        FormatCase{"BlockAlignTooLarge", formatFields(1, 2, 48000, 6, 16), 2, 16, false,
                   "block alignment is 6 bytes, but 2 channels of 16-bit samples take 4"},
        FormatCase{"BlockAlignTooSmall", formatFields(1, 2, 48000, 3, 16), 2, 16, false,
                   "block alignment is 3 bytes"},
        FormatCase{"BlockAlignZero", formatFields(3, 1, 48000, 0, 32), 1, 32, true,
                   "block alignment is 0 bytes"},
        FormatCase{"FloatWithExtraBytes", formatFields(3, 2, 48000, 8, 32) + u16(0), 2, 32, true,
                   nullptr},
        extensible("ExtensiblePcm16", 16, 16, pcmGuid, false, nullptr),
        extensible("ExtensiblePcm24", 24, 24, pcmGuid, false, nullptr),
        extensible("ExtensiblePcm32", 32, 32, pcmGuid, false, nullptr),
        extensible("ExtensiblePcm24In32", 32, 24, pcmGuid, false, nullptr),
        extensible("ExtensiblePcm8", 8, 8, pcmGuid, false, nullptr),
        extensible("ExtensibleFloat32", 32, 32, floatGuid, true, nullptr),
        extensible("ExtensibleFloat64", 64, 64, floatGuid, false, "64-bit float samples"),
        extensible("ExtensibleFloat16", 16, 16, floatGuid, false, "16-bit float samples"),
        extensible("ExtensibleAmbisonicPcm", 16, 16, ambisonicGuid, false, nullptr),
        extensible("ExtensibleALaw", 8, 8, alawGuid, false, "sub-format other than PCM or float"),
        extensible("ExtensibleMoreValidBitsThanBits", 16, 24, pcmGuid, false,
                   "claims 24 valid bits in 16-bit samples"),
        FormatCase{"ExtensibleCutShort", extensibleFields(2, 44100, 16, 16, pcmGuid).substr(0, 24),
                   2, 16, false, "extensible format chunk is too short"},
        FormatCase{"ExtensibleWithoutItsExtraSize",
                   formatFields(0xfffe, 2, 44100, 4, 16) + u16(0) + std::string(22, '\0'), 2, 16,
                   false, "extensible format chunk is too short"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Mono 16-bit files of the test pattern, true or lying about their structure.
std::string monoFormat()
{
    return pcmFormat(1, 48000, 16);
}

std::string monoSamples(int frames)
{
    return encodeFrames(1, frames, 16, false);
}

// A file and how it must open: refused with these words, or read as `frames` of the pattern.
struct StructureCase
{
    // Also serves as the test's name, with the same limits as FormatCase::name.
    const char* name;
    std::string bytes;
    // Null means that the file must open.
    const char* refusal;
    // Read only when refusal is null.
    int frames;
};

std::ostream& operator<<(std::ostream& out, const StructureCase& c)
{
    return out << c.name;
}

class ChunkStructure : public testing::TestWithParam<StructureCase>
{
};

// Each readable case must be mono, because the channel count is fixed at 1 here.
TEST_P(ChunkStructure, IsReadExactlyOrRefusedWithItsReason)
{
    const auto& c = GetParam();
    const auto opened = open(c.bytes);

    if (c.refusal != nullptr)
    {
        expectRefusal(opened, c.refusal);
        return;
    }
    ASSERT_TRUE(opened.result.wasOk()) << opened.result.getErrorMessage();
    expectPatternRead(*opened.reader, 1, c.frames);
}

// The frame count of 0 is a filler; the test returns before it would look at it.
StructureCase refused(const char* name, std::string bytes, const char* words)
{
    return {name, std::move(bytes), words, 0};
}

StructureCase read(const char* name, std::string bytes, int frames)
{
    return {name, std::move(bytes), nullptr, frames};
}

// The byte positions expected below follow from these sizes. The first chunk starts at byte 12,
// format takes 8 + 16 = 24 bytes and tenFrames 8 + 20 = 28, so a data chunk after the format sits
// at byte 36 and whatever follows it at byte 64. A change to either chunk shifts those numbers in
// the expected messages. oddJunk has a 3-byte body, so it needs a pad byte.
const auto format = monoFormat();
const auto tenFrames = chunk("data", monoSamples(10));
const auto oddJunk = chunk("JUNK", "abc");

// A chunk can overrun the file or just the RIFF size. RiffEndsInsideTheData claims 4 + 24 + 8 + 10
// = 46 bytes, so the form ends at byte 54; the samples start at byte 44, which leaves 10 of the 20
// even though the file holds them all. In MissingPadByteBeforeTheData the next header is due at
// byte 48 but starts at 47, so its name is read one byte late. The RF64 cases overwrite 64-bit
// fields of the ds64 chunk: the RIFF size at byte 20 and the data size at byte 28.
INSTANTIATE_TEST_SUITE_P(
    Lies, ChunkStructure,
    testing::Values(
        // 144 bytes whose data chunk claims 4 GB.
        refused("DataClaimsFourGigabytes",
                riffClaiming(136, format + chunkClaiming("data", 0xffffffff, monoSamples(50))),
                "its 'data' chunk at byte 36 claims 4294967295 bytes, but only 100 follow"),
        refused("DataClaimsOneByteMore", riff(format + chunkClaiming("data", 21, monoSamples(10))),
                "claims 21 bytes, but only 20 follow"),
        refused("RiffClaimsMoreThanTheFile", riffClaiming(1000, format + tenFrames),
                "its RIFF header claims 1000 bytes, but the file holds only 56 after it"),
        refused("RiffClaimsFourGigabytes", riffClaiming(0xffffffff, format + tenFrames),
                "its RIFF header claims 4294967295 bytes"),
        refused("RiffEndsInsideTheData",
                riffClaiming(4 + format.size() + 8 + 10, format + tenFrames),
                "claims 20 bytes, but only 10 follow"),
        refused("RiffEndsInsideAChunkHeader",
                riffClaiming(4 + format.size() + tenFrames.size() + 4,
                             format + tenFrames + chunk("JUNK", "")),
                "a chunk header at byte 64 is cut off"),
        refused("ChunkHeaderCutOffAtTheEnd", riff(format + tenFrames + "LIS"),
                "a chunk header at byte 64 is cut off"),
        refused("MetadataClaimsPastTheEnd",
                riff(format + tenFrames + chunkClaiming("iXML", 5000, "<a/>")),
                "its 'iXML' chunk at byte 64 claims 5000 bytes, but only 4 follow"),
        refused("MissingPadByteBeforeTheData",
                riff(format + chunkClaiming("JUNK", 3, "abc") + tenFrames), "is damaged"),
        refused("NoFormatChunk", riff(tenFrames), "it has no format chunk"),
        refused("NoDataChunk", riff(format + oddJunk), "it has no data chunk"),
        refused("TwoFormatChunks", riff(format + format + tenFrames), "two format chunks"),
        refused("TwoDataChunks", riff(format + tenFrames + tenFrames), "two data chunks"),
        refused("FormatChunkTooShort",
                riff(chunk("fmt ", formatFields(1, 1, 48000, 2, 16).substr(0, 14)) + tenFrames),
                "its format chunk is 14 bytes"),
        refused("FormatChunkClaimsPastTheEnd", riff(chunkClaiming("fmt ", 4000, "")),
                "its 'fmt ' chunk at byte 12 claims 4000 bytes"),
        refused("EmptyFile", "", "is not a WAV file"),
        refused("ElevenBytes", "RIFF\x03\x00\x00\x00WAV", "is not a WAV file"),
        refused("NotRiff", "RIFX" + u32(4) + "WAVE", "is not a WAV file"),
        refused("RiffButNotWave", riff(format + tenFrames).replace(8, 4, "AVI "),
                "is not a WAV file"),
        refused("RiffSmallerThanItsForm", riffClaiming(2, format + tenFrames),
                "claims fewer bytes than its header"),
        refused("Rf64WithoutDs64", "RF64" + u32(0xffffffff) + "WAVE" + format + tenFrames,
                "has no ds64 chunk"),
        refused("Rf64DataClaimsMoreThanTheFile",
                rf64(format, monoSamples(10)).replace(28, 8, u64(std::uint64_t{1} << 40)),
                "claims"),
        refused("Rf64RiffClaimsMoreThanTheFile",
                rf64(format, monoSamples(10)).replace(20, 8, u64(9999)),
                "its RIFF header claims 9999 bytes")),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The odd data chunks hold 21 bytes, which is ten 2-byte frames and one byte over; the spare byte
// must not count as a frame, and at the end of the file the pad byte may be absent.
// BytesAfterTheRiffEnd has a tail outside the RIFF size, which must not be parsed as a chunk.
// Rf64DataChunkWithItsOwnSize patches byte 48 + 24 + 4 = 76, the data chunk's own 32-bit size, to
// 20, in agreement with the ds64 chunk.
INSTANTIATE_TEST_SUITE_P(
    TrueFiles, ChunkStructure,
    testing::Values(
        read("Plain", riff(format + tenFrames), 10),
        read("DataBeforeFormat", riff(tenFrames + format), 10),
        read("OddChunkWithItsPadByte", riff(format + oddJunk + tenFrames), 10),
        read("EmptyChunkBetweenFormatAndData", riff(format + chunk("JUNK", "") + tenFrames), 10),
        read("OddDataLastWithoutPadByte",
             riff(format + chunkClaiming("data", 21, monoSamples(10) + "x")), 10),
        read("OddDataLastWithPadByte", riff(format + chunk("data", monoSamples(10) + "x")), 10),
        read("BytesAfterTheRiffEnd", riff(format + tenFrames) + "ID3 tag of a music player", 10),
        read("EmptyData", riff(format + chunk("data", "")), 0),
        read("Rf64", rf64(format, monoSamples(10)), 10),
        read("Rf64DataChunkWithItsOwnSize",
             rf64(format, monoSamples(10)).replace(48 + format.size() + 4, 4, u32(20)), 10)),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Chunks whose contents the framework's reader parses. None of it matters to a render, and a
// hostile one can crash or hang the reader, so the render must read the samples all the same.
INSTANTIATE_TEST_SUITE_P(
    MetadataChunks, ChunkStructure,
    testing::Values(
        read("DeeplyNestedIxml",
             riff(format + chunk("iXML", nestedXml("<a>", "</a>", 200000)) + tenFrames), 10),
        read("DeeplyNestedAxml",
             riff(format + chunk("axml", nestedXml("<b x='1'>", "</b>", 100000)) + tenFrames), 10),
        read("IxmlThatHangsTheParser",
             riff(format + chunk("iXML", "<BWFXML><?x?>a</BWFXML>") + tenFrames), 10),
        read("IxmlCutInsideAUtf8Sequence", riff(format + chunk("iXML", "<a b=\"\xf4") + tenFrames),
             10),
        read("BextShorterThanItsFields", riff(format + chunk("bext", "x") + tenFrames), 10),
        read("CueWithAHugeCount", riff(format + chunk("cue ", u32(0x7fffffff)) + tenFrames), 10),
        read("SmplWithAHugeLoopCount",
             riff(format + chunk("smpl", std::string(28, '\0') + u32(0xffffffff)) + tenFrames), 10),
        read("InstTooShort", riff(format + chunk("inst", "") + tenFrames), 10),
        read("AcidTooShort", riff(format + chunk("acid", "\x01") + tenFrames), 10),
        read("ListInfoWithLyingLengths",
             riff(format + chunk("LIST", "INFO" + chunkClaiming("INAM", 0x7fffffff, "x")) +
                  tenFrames),
             10),
        read("ListAdtlWithLyingLengths",
             riff(format +
                  chunk("LIST",
                        "adtl" + chunkClaiming("labl", 2, "") + chunkClaiming("ltxt", 3, "")) +
                  tenFrames),
             10),
        read("TracktionChunk",
             riff(format + chunk("Trkn", nestedXml("<t>", "</t>", 50000)) + tenFrames), 10)),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A file of several gigabytes without the disk: its header, then zeros up to its length.
class HeaderThenSilence : public juce::InputStream
{
public:
    // totalLength counts the header too, so it must be at least the header's size for the header
    // to be read whole.
    HeaderThenSilence(std::string headerBytes, juce::int64 totalLength)
        : header(std::move(headerBytes)), length(totalLength)
    {
    }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    // Clamping keeps position between 0 and length, so the subtraction in read never goes
    // negative. A seek past the end lands on the end and still reports success.
    bool setPosition(juce::int64 newPosition) override
    {
        position = std::clamp<juce::int64>(newPosition, 0, length);
        return true;
    }

    int read(void* destination, int maxBytes) override
    {
        // The minimum is taken in 64 bits before the cast, because the bytes left can exceed an
        // int: with 6 GiB to go and a request for 4096, count is 4096. At the end of the stream it
        // is 0.
        const auto count = static_cast<int>(std::min<juce::int64>(maxBytes, length - position));
        auto* const out = static_cast<char*>(destination);
        // Chooses header or zero byte by byte, so a read may straddle the boundary: 100 bytes from
        // the start of an 80-byte header yield those 80 and then 20 zeros. position advances with
        // i and is left ready for the next read.
        for (int i = 0; i < count; ++i, ++position)
            out[i] = position < static_cast<juce::int64>(header.size())
                         ? header[static_cast<size_t>(position)]
                         : '\0';
        return count;
    }

private:
    const std::string header;
    const juce::int64 length;
    juce::int64 position = 0;
};

struct LargeCase
{
    const char* name;
    bool rf64;
    // In bytes, and a multiple of 4, the size of one 16-bit stereo frame, since the expected frame
    // count is this divided by 4.
    juce::int64 dataLength;
};

std::ostream& operator<<(std::ostream& out, const LargeCase& c)
{
    return out << c.name;
}

class LargeData : public testing::TestWithParam<LargeCase>
{
};

// Data lengths past what a RIFF header can state go to the reader through an RF64 header.
TEST_P(LargeData, ReportsEveryFrameAndReadsTheLastOne)
{
    const auto& c = GetParam();
    const auto stereoFormat = pcmFormat(2, 48000, 16);
    const auto dataLength = static_cast<std::uint64_t>(c.dataLength);
    std::string header;
    // Both branches state sizes that match the stream exactly. In the ds64 chunk, 4 is the WAVE
    // tag, 36 the chunk itself (8 + 8 + 8 + 8 + 4) and 8 the data header. For 4000 data bytes that
    // is 4 + 36 + 24 + 8 + 4000 = 4072, the 4080-byte file less its first 8. The 32-bit fields
    // hold 0xffffffff, which in RF64 sends the reader to ds64.
    if (c.rf64)
        header = "RF64" + u32(0xffffffff) + "WAVE" +
                 chunk("ds64", u64(4 + 36 + stereoFormat.size() + 8 + dataLength) +
                                   u64(dataLength) + u64(dataLength / 4) + u32(0)) +
                 stereoFormat + chunkClaiming("data", 0xffffffff, "");
    else
        header = riffClaiming(4 + stereoFormat.size() + 8 + dataLength,
                              stereoFormat + chunkClaiming("data", dataLength, ""));
    // The header string ends with the data chunk's header, so the zeros that follow it are the
    // samples.
    const auto length = static_cast<juce::int64>(header.size()) + c.dataLength;

    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto result = quillwave::render::openWavReader(
        std::make_unique<HeaderThenSilence>(header, length), reader);

    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(reader->lengthInSamples, c.dataLength / 4);
    juce::AudioBuffer<float> last(2, 1);
    // Starts from a non-zero sample, so a read that reports success without writing anything fails
    // the last check.
    last.setSample(0, 0, 1.0f);
    // Reading the last frame forces a seek close to the end, which in the 6 GiB case lies beyond a
    // 32-bit offset.
    ASSERT_TRUE(reader->read(&last, 0, 1, reader->lengthInSamples - 1, true, true));
    EXPECT_EQ(last.getSample(0, 0), 0.0f);
}

// The first case puts the RIFF size at 36 + (0xfffffff0 - 36) = 0xfffffff0, just under the 32-bit
// limit, and must report 1073741811 frames. The second holds 1610612736 frames. The third shows
// that RF64 is also accepted for a file small enough for plain RIFF.
INSTANTIATE_TEST_SUITE_P(Sizes, LargeData,
                         testing::Values(LargeCase{"RiffNearlyFourGigabytes", false,
                                                   0xfffffff0 - 36},
                                         LargeCase{"Rf64SixGigabytes", true, juce::int64{6} << 30},
                                         LargeCase{"Rf64Small", true, 4000}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

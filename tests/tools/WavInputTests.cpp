#include "tools/WavBuilder.h"
#include "tools/WavInput.h"

#include <gtest/gtest.h>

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

struct Opened
{
    juce::Result result = juce::Result::ok();
    std::unique_ptr<juce::AudioFormatReader> reader;
};

Opened open(const std::string& bytes)
{
    Opened opened;
    opened.result = openWavReader(
        std::make_unique<juce::MemoryInputStream>(bytes.data(), bytes.size(), true), opened.reader);
    return opened;
}

constexpr std::array<float, 4> pattern{0.5f, -0.25f, 0.75f, -0.5f};

float patternSample(int channel, int frame)
{
    return pattern[static_cast<size_t>(channel + frame) % pattern.size()];
}

// One sample in the file's encoding, written here independently of the framework's writer.
std::string encode(float value, int bits, bool floatingPoint)
{
    if (floatingPoint)
    {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        return u32(raw);
    }
    if (bits == 8)
        return std::string(1, static_cast<char>(128 + std::lround(value * 128.0f)));
    const auto scaled = std::llround(static_cast<double>(value) * std::ldexp(1.0, bits - 1));
    return littleEndian(static_cast<std::uint64_t>(scaled), bits / 8);
}

std::string encodeFrames(int channels, int frames, int bits, bool floatingPoint)
{
    std::string data;
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            data += encode(patternSample(channel, frame), bits, floatingPoint);
    return data;
}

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
    const char* name;
    std::string formatBody;
    int channels;
    int sampleBits;
    bool sampleFloat;
    const char* refusal;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    return out << c.name;
}

class SampleFormat : public testing::TestWithParam<FormatCase>
{
};

TEST_P(SampleFormat, IsReadExactlyOrRefusedWithItsReason)
{
    const auto& c = GetParam();
    constexpr int frames = 5;
    const auto samples = encodeFrames(c.channels, frames, c.sampleBits, c.sampleFloat);
    const auto opened = open(riff(chunk("fmt ", c.formatBody) + chunk("data", samples)));

    if (c.refusal != nullptr)
    {
        expectRefusal(opened, c.refusal);
        return;
    }
    ASSERT_TRUE(opened.result.wasOk()) << opened.result.getErrorMessage();
    EXPECT_EQ(opened.reader->usesFloatingPointData, c.sampleFloat);
    expectPatternRead(*opened.reader, c.channels, frames);
}

constexpr const char* unreadable = "vesperine-render reads 8-, 16-, 24- and 32-bit integer PCM";

FormatCase plain(const char* name, std::uint32_t tag, int bits, bool isFloat, const char* refusal)
{
    const auto b = static_cast<std::uint32_t>(bits);
    return {name, formatFields(tag, 2, 48000, 2 * b / 8, b), 2, bits, isFloat, refusal};
}

FormatCase extensible(const char* name, int bits, int validBits, const char* guid, bool isFloat,
                      const char* refusal)
{
    const auto b = static_cast<std::uint32_t>(bits);
    return {name,    extensibleFields(2, 44100, b, static_cast<std::uint32_t>(validBits), guid),
            2,       bits,
            isFloat, refusal};
}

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
} // namespace

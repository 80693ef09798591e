/*
 * Decodes the raw bytes of a WAV format chunk and lets through only sample encodings from a fixed
 * list. Sizes are checked before any field is read, then the format tag, or the sub-format of an
 * extensible chunk, decides between integer and float. Channel count, bit depth and block
 * alignment are then checked against each other. The result is filled in only after every check
 * has passed, and each failure is a phrase for the caller to put after the file's name.
 */
#include "tools/WavFormat.h"

#include <array>
#include <cstring>

namespace quillwave::render
{
namespace
{
constexpr std::uint16_t pcmTag = 0x0001;
constexpr std::uint16_t floatTag = 0x0003;
constexpr std::uint16_t extensibleTag = 0xfffe;
// The sub-format GUID starts at byte 24 and takes 16 bytes, so it ends exactly at 40.
constexpr size_t extensibleFormatSize = 40;
constexpr std::uint16_t extensibleExtraSize = 22;

using Guid = std::array<unsigned char, 16>;

// The sub-format GUIDs as stored in the file, little-endian fields first.
constexpr Guid pcmGuid{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                       0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
constexpr Guid floatGuid{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                         0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
// Ambisonic B-format PCM, which the framework reads as plain PCM.
constexpr Guid ambisonicPcmGuid{0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};

const char* const readableFormats =
    "vesperine-render reads 8-, 16-, 24- and 32-bit integer PCM and 32-bit float";

// Callers make sure that offset + count lies within the chunk; `count` is at most 4. The last byte
// is taken first: 80 bb 00 00 gives 0x0000bb80, or 48000. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended where char is signed.
std::uint32_t littleEndian(const std::vector<char>& bytes, size_t offset, size_t count)
{
    std::uint32_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

juce::Result refuse(const juce::String& what)
{
    return juce::Result::fail("has " + what + "; " + readableFormats);
}

juce::Result checkBits(bool floatingPoint, int bits)
{
    const bool readable =
        floatingPoint ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (readable)
        return juce::Result::ok();
    return refuse(juce::String(bits) + "-bit " + (floatingPoint ? "float" : "integer") +
                  " samples");
}

// Reads the sub-format of a WAVE_FORMAT_EXTENSIBLE chunk into `floatingPoint`.
juce::Result readExtensible(const WavLayout& layout, int bits, bool& floatingPoint)
{
    const auto& chunk = layout.formatChunk;
    // The chunk's size is tested first, since the extra size at byte 16 may lie beyond the end of
    // a plain 16-byte chunk.
    if (chunk.size() < extensibleFormatSize || littleEndian(chunk, 16, 2) < extensibleExtraSize)
        return juce::Result::fail("is damaged: its extensible format chunk is too short");
    const auto validBits = static_cast<int>(littleEndian(chunk, 18, 2));
    // Fewer valid bits than stored ones are accepted, such as 20 in 24-bit samples; the stored
    // width is what goes into the result.
    if (validBits > bits)
        return juce::Result::fail("is damaged: it claims " + juce::String(validBits) +
                                  " valid bits in " + juce::String(bits) + "-bit samples");

    Guid subFormat{};
    std::memcpy(subFormat.data(), chunk.data() + 24, subFormat.size());
    if (subFormat == pcmGuid || subFormat == ambisonicPcmGuid)
        floatingPoint = false;
    else if (subFormat == floatGuid)
        floatingPoint = true;
    else
        return refuse("an extensible format of a sub-format other than PCM or float");
    return juce::Result::ok();
}
} // namespace

juce::Result readSampleFormat(const WavLayout& layout, WavSampleFormat& format)
{
    // Cleared first, so after a failure the caller finds the defaults and not values from an
    // earlier file.
    format = {};
    const auto& chunk = layout.formatChunk;
    if (chunk.size() < 16)
        return juce::Result::fail("is damaged: its format chunk is too short");

    const auto tag = static_cast<std::uint16_t>(littleEndian(chunk, 0, 2));
    const auto channels = static_cast<int>(littleEndian(chunk, 2, 2));
    const auto blockAlign = static_cast<int>(littleEndian(chunk, 12, 2));
    const auto bits = static_cast<int>(littleEndian(chunk, 14, 2));

    // For an extensible chunk this is only a starting value, which readExtensible() replaces.
    bool floatingPoint = tag == floatTag;
    if (tag == extensibleTag)
    {
        if (auto result = readExtensible(layout, bits, floatingPoint); result.failed())
            return result;
    }
    else if (tag != pcmTag && tag != floatTag)
        return refuse("samples encoded with format tag 0x" +
                      juce::String::toHexString(static_cast<int>(tag)).paddedLeft('0', 4));

    // Without this test, zero channels with a block alignment of zero would pass the comparison
    // below, and openWavReader() later divides by the frame size.
    if (channels == 0)
        return juce::Result::fail("is damaged: its format chunk gives no channels");
    if (auto result = checkBits(floatingPoint, bits); result.failed())
        return result;
    // checkBits() has left only whole-byte widths, so the division is exact: two channels of 24
    // bits give 2 * 3 = 6 bytes. The largest product, 65535 * 4, fits an int.
    const auto bytesPerFrame = channels * (bits / 8);
    if (blockAlign != bytesPerFrame)
        return juce::Result::fail("is damaged: its block alignment is " + juce::String(blockAlign) +
                                  " bytes, but " + juce::String(channels) + " channels of " +
                                  juce::String(bits) + "-bit samples take " +
                                  juce::String(bytesPerFrame));

    format.channels = channels;
    format.sampleRate = littleEndian(chunk, 4, 4);
    format.bitsPerSample = bits;
    format.floatingPoint = floatingPoint;
    format.bytesPerFrame = bytesPerFrame;
    return juce::Result::ok();
}
} // namespace quillwave::render

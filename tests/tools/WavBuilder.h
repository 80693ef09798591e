#pragma once

#include <cstdint>
#include <string>

// Builds the bytes of RIFF WAVE files, true or lying, for the tests of the render tool's input.
namespace wavbuilder
{
inline std::string littleEndian(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return text;
}

inline std::string u16(std::uint32_t value)
{
    return littleEndian(value, 2);
}

inline std::string u32(std::uint64_t value)
{
    return littleEndian(value, 4);
}

inline std::string u64(std::uint64_t value)
{
    return littleEndian(value, 8);
}

/** `depth` opening tags, then as many closing ones: text the framework's XML parser recurses on. */
inline std::string nestedXml(const std::string& open, const std::string& close, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

/** A chunk that states `size` (whatever its body really holds), with no pad byte. */
inline std::string chunkClaiming(const std::string& id, std::uint64_t size, const std::string& body)
{
    return id + u32(size) + body;
}

/** A true chunk: its real size, and the pad byte after an odd-sized body. */
inline std::string chunk(const std::string& id, const std::string& body)
{
    return chunkClaiming(id, body.size(), body) +
           (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

/** A RIFF WAVE file whose header states `size`. */
inline std::string riffClaiming(std::uint64_t size, const std::string& chunks)
{
    return "RIFF" + u32(size) + "WAVE" + chunks;
}

/** A true RIFF WAVE file around these chunks. */
inline std::string riff(const std::string& chunks)
{
    return riffClaiming(4 + chunks.size(), chunks);
}

/** An RF64 file: the real RIFF and data sizes in the ds64 chunk, -1 in the 32-bit fields. */
inline std::string rf64(const std::string& format, const std::string& data)
{
    const auto ds64 = chunk("ds64", u64(4 + 36 + format.size() + 8 + data.size()) +
                                        u64(data.size()) + u64(0) + u32(0));
    return "RF64" + u32(0xffffffff) + "WAVE" + ds64 + format +
           chunkClaiming("data", 0xffffffff, data);
}

/** The 16 bytes every format chunk starts with. */
inline std::string formatFields(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                                std::uint32_t blockAlign, std::uint32_t bits)
{
    return u16(tag) + u16(channels) + u32(rate) + u32(std::uint64_t{rate} * blockAlign) +
           u16(blockAlign) + u16(bits);
}

inline std::string pcmFormat(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits)
{
    return chunk("fmt ", formatFields(1, channels, rate, channels * bits / 8, bits));
}

inline constexpr const char* pcmGuid =
    "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
inline constexpr const char* floatGuid =
    "\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
inline constexpr const char* alawGuid =
    "\x06\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
inline constexpr const char* ambisonicGuid =
    "\x01\x00\x00\x00\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\x00\x00\x00";

/** The body of a WAVE_FORMAT_EXTENSIBLE format chunk. */
inline std::string extensibleFields(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                                    std::uint32_t validBits, const char* guid)
{
    return formatFields(0xfffe, channels, rate, channels * bits / 8, bits) + u16(22) +
           u16(validBits) + u32(channels == 1 ? 0x4 : 0x3) + std::string(guid, 16);
}
} // namespace wavbuilder

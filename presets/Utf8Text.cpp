/*
 * Decides whether raw bytes may become a juce::String. textFromUtf8 looks for a zero byte first
 * and then has isValidUtf8 walk the block one sequence at a time. The walk stops at the first
 * malformed sequence, and the string is made only once the whole block has passed.
 */
#include "presets/Utf8Text.h"

#include <cstring>
#include <limits>

namespace quillwave
{
namespace
{
bool isContinuation(unsigned char byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}
} // namespace

bool isValidUtf8(const char* data, std::size_t size) noexcept
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass as
    // ASCII below.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length of the sequence and the range its second byte must lie in: the narrowed
        // ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and code points
        // above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        else
            return false;

        // The loop keeps i below size, so the subtraction cannot wrap; the reads up to i + length
        // - 1 rely on this test.
        if (size - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!isContinuation(bytes[i + k]))
                return false;
        i += length;
    }
    return true;
}

std::optional<juce::String> textFromUtf8(const void* data, std::size_t size)
{
    if (size == 0)
        return juce::String();
    const auto* text = static_cast<const char*>(data);
    if (std::memchr(text, 0, size) != nullptr || !isValidUtf8(text, size) ||
        size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return juce::String::fromUTF8(text, static_cast<int>(size));
}
} // namespace quillwave

#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace quillwave
{
/** True when the bytes are well-formed UTF-8: every sequence complete and in its shortest form,
    no surrogate halves, nothing above U+10FFFF. */
[[nodiscard]] bool isValidUtf8(const char* data, std::size_t size) noexcept;

/** The text the bytes hold, or nothing when they are not well-formed UTF-8 or hold a zero byte.
    The framework's strings end at the first zero byte and read a cut-off sequence past its end,
    so bytes from outside are checked here before any string is made from them. */
[[nodiscard]] std::optional<juce::String> textFromUtf8(const void* data, std::size_t size);
} // namespace quillwave

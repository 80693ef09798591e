#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quillwave
{
/** Reads a decimal number written the way the framework writes one ("0.5", "-12", "1e-05"),
    with well-defined arithmetic whatever the text. Surrounding white space is allowed; "inf",
    "infinity" and "nan" in any letter case, signed or not, read as themselves; a number beyond
    the range of a double reads as infinity of its sign and one too small for it as zero. Any
    other text (empty, a sign alone, hexadecimal, trailing characters) is not a number. */
[[nodiscard]] std::optional<double> parseNumberText(const juce::String& text);
} // namespace quillwave

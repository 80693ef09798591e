/*
 * Reads a file in stages, bounded bytes, then text, then XML, and a refusal at any stage ends as
 * nullopt or null.
 */
#include "presets/DocumentFile.h"

#include "presets/RegularFile.h"
#include "presets/Utf8Text.h"
#include "presets/XmlNestingLimit.h"

namespace quillwave
{
std::optional<juce::String> readDocumentText(const juce::File& file)
{
    const auto bytes = readRegularFile(file, maxDocumentFileBytes);
    if (!bytes)
        return std::nullopt;

    const auto* data = static_cast<const char*>(bytes->getData());
    auto size = bytes->getSize();
    // The size test must come first, since the mark check reads three bytes; a 3-byte file holding
    // only the mark goes on with size 0.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data))
    {
        data += 3;
        size -= 3;
    }
    return textFromUtf8(data, size);
}

std::unique_ptr<juce::XmlElement> parseDocumentFile(const juce::File& file)
{
    const auto text = readDocumentText(file);
    // Tests the optional, not the string, so empty text still reaches the parser.
    return text ? parseXmlWithinNestingLimit(*text) : nullptr;
}
} // namespace quillwave

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace quillwave
{
/** The text of a preset or settings file: a regular file of at most maxDocumentFileBytes that
    holds UTF-8 (a leading byte-order mark is dropped, as the framework's own file reading does).
    Nothing for any other file. */
[[nodiscard]] std::optional<juce::String> readDocumentText(const juce::File& file);

/** The XML document in such a file, parsed only when the text may be handed to the framework's
    parser (parseXmlWithinNestingLimit); null otherwise. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> parseDocumentFile(const juce::File& file);
} // namespace quillwave

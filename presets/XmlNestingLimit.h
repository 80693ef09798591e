#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillwave
{
/** The deepest element nesting accepted in a preset or state document. Real documents nest three
    levels (root, "Parameters", "PARAM"). The framework's XML parser recurses once per level with no
    limit of its own, so a document nested some thousands of levels deep would overflow the stack
    of whichever thread parses it. */
constexpr int maxXmlNestingDepth = 64;

/** Result of measureXmlNestingDepth for a text the framework's parser must not be given at all:
    one that declares a document type (its entities can expand into elements the text does not
    show) or one that makes the parser read past the end of the text. */
constexpr int unsafeXmlText = -1;

/** The deepest element nesting that the framework's parser (juce::XmlDocument) reaches on this
    text, found without recursion by following the parser's own reading rules. Counting stops
    once it exceeds the limit, so the result is at most limit + 1; unsafeXmlText for a text that
    must not be parsed. A text without any element gives 0. */
[[nodiscard]] int measureXmlNestingDepth(const juce::String& text, int limit = maxXmlNestingDepth);

/** True when the text may be handed to the framework's parser: nested no deeper than
    maxXmlNestingDepth and not unsafe. */
[[nodiscard]] bool isXmlNestingWithinLimit(const juce::String& text);

/** Parses the text with the framework's parser when its nesting is within the limit; null when
    it is not, or when the text is not well-formed XML. */
[[nodiscard]] std::unique_ptr<juce::XmlElement>
parseXmlWithinNestingLimit(const juce::String& text);

/** True when the XML text inside a block written by juce::AudioProcessor::copyXmlToBinary is
    within the limit, or when the block holds no XML text at all (the framework then parses
    nothing). Reads the block's framing exactly as juce::AudioProcessor::getXmlFromBinary does. */
[[nodiscard]] bool isStateChunkNestingWithinLimit(const void* data, int sizeInBytes);
} // namespace quillwave

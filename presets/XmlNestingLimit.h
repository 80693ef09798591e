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

/** Result of measureXmlNestingDepth for a text the framework's parser must not be given. */
constexpr int unsafeXmlText = -1;

/** Checks a text before the framework's parser (juce::XmlDocument) sees it, in one pass that
    takes time in proportion to the text's length, and gives the depth of its element nesting.

    A text with markup must be a well-formed XML document (elements, attributes, text, comments,
    processing instructions, CDATA sections, the five predefined entities and character
    references) that the parser reads exactly as written; anything else gives unsafeXmlText:
    text that is not UTF-8 or holds characters XML does not allow, a document type (its entities
    can expand into elements the text does not show), any other entity, a character reference
    that is not a character, unmatched or unclosed tags, names outside ASCII, and a processing
    instruction inside an element that is followed by text, on which the parser loops for ever.
    Counting stops once the nesting exceeds the limit, so the result is at most limit + 1. A
    text without any markup gives 0: the parser finds no element in it. */
[[nodiscard]] int measureXmlNestingDepth(const juce::String& text, int limit = maxXmlNestingDepth);

/** True when the text may be handed to the framework's parser: measureXmlNestingDepth finds it
    safe and nested no deeper than maxXmlNestingDepth. */
[[nodiscard]] bool isXmlNestingWithinLimit(const juce::String& text);

/** Parses the text with the framework's parser when it may be handed to it; null when it may
    not, or when it holds no element. */
[[nodiscard]] std::unique_ptr<juce::XmlElement>
parseXmlWithinNestingLimit(const juce::String& text);

/** Reads a block written by juce::AudioProcessor::copyXmlToBinary as
    juce::AudioProcessor::getXmlFromBinary frames it (magic number, length, text), but parses its
    text only when it is UTF-8 and may be handed to the parser; null otherwise. The zero bytes
    that end the text are not part of it; a zero byte before its end refuses the block. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> parseStateChunk(const void* data, int sizeInBytes);
} // namespace quillwave

#include "presets/XmlNestingLimit.h"

#include "presets/Utf8Text.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace quillwave
{
namespace
{
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c) noexcept
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isXmlChar(long code) noexcept
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

/** True when the UTF-8 bytes hold only characters XML allows: no control character but tab,
    line feed and carriage return, and neither U+FFFE nor U+FFFF. */
bool holdsOnlyXmlChars(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && !isSpace(text[i]))
            return false;
        if (byte == 0xEF && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

/** Reads a document by the XML grammar, restricted to what the framework's parser reads as
    written, with an explicit stack of open elements in place of recursion. Each byte is looked
    at a bounded number of times: every search for the end of a construct starts where the last
    one stopped. */
class DocumentChecker
{
public:
    DocumentChecker(std::string_view textIn, int limitIn) : text(textIn), limit(limitIn) {}

    int check()
    {
        if (!isValidUtf8(text.data(), text.size()) || !holdsOnlyXmlChars(text))
            return unsafeXmlText;
        if (text.find('<') == std::string_view::npos)
            return 0;

        if (!skipMisc() || !startsWith("<") || !readStartTag())
            return unsafeXmlText;
        while (!open.empty() && deepest <= limit)
            if (!readContent())
                return unsafeXmlText;
        if (deepest > limit)
            return deepest;
        if (!skipMisc() || position != text.size())
            return unsafeXmlText;
        return deepest;
    }

private:
    const std::string_view text;
    const int limit;
    std::size_t position = 0;
    int deepest = 0;
    std::vector<std::string_view> open;

    [[nodiscard]] bool atEnd() const noexcept { return position >= text.size(); }
    [[nodiscard]] char peek(std::size_t ahead = 0) const noexcept
    {
        return position + ahead < text.size() ? text[position + ahead] : '\0';
    }
    [[nodiscard]] bool startsWith(std::string_view prefix) const noexcept
    {
        return position <= text.size() && text.size() - position >= prefix.size() &&
               text.compare(position, prefix.size(), prefix) == 0;
    }

    bool skipSpace() noexcept
    {
        const auto before = position;
        while (!atEnd() && isSpace(text[position]))
            ++position;
        return position != before;
    }

    /** Moves past the terminator that ends the construct opened here; false without one. */
    bool skipPast(std::size_t openerLength, std::string_view terminator) noexcept
    {
        const auto found = text.find(terminator, position + openerLength);
        if (found == std::string_view::npos)
            return false;
        position = found + terminator.size();
        return true;
    }

    bool skipComment() noexcept { return skipPast(4, "-->"); }

    bool skipProcessingInstruction() noexcept
    {
        // A target must follow at once; "<?" alone is no instruction.
        return isNameStart(peek(2)) && skipPast(2, "?>");
    }

    /** White space, comments and processing instructions, as allowed around the root and between
        an instruction inside an element and the markup after it. */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                if (!skipComment())
                    return false;
            }
            else if (startsWith("<?"))
            {
                if (!skipProcessingInstruction())
                    return false;
            }
            else
                return true;
        }
    }

    bool readName(std::string_view& name) noexcept
    {
        const auto start = position;
        if (!isNameStart(peek()))
            return false;
        while (!atEnd() && isNameChar(text[position]))
            ++position;
        name = text.substr(start, position - start);
        return true;
    }

    /** One of the five predefined entities or a character reference naming a character. */
    bool readReference() noexcept
    {
        ++position;
        for (const std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            if (startsWith(entity))
            {
                position += entity.size();
                return true;
            }
        if (peek() != '#')
            return false;
        ++position;

        // The parser reads at most eight hexadecimal or twelve decimal digits; no character
        // needs more than six or seven.
        const bool hex = peek() == 'x';
        if (hex)
            ++position;
        const std::size_t maxDigits = hex ? 6 : 7;
        long code = 0;
        std::size_t digits = 0;
        for (; digits <= maxDigits && !atEnd() && text[position] != ';'; ++digits, ++position)
        {
            const auto digit =
                hex ? hexDigitValue(text[position])
                    : (text[position] >= '0' && text[position] <= '9' ? text[position] - '0' : -1);
            if (digit < 0)
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }
        if (digits == 0 || digits > maxDigits || peek() != ';')
            return false;
        ++position;
        return isXmlChar(code);
    }

    bool readAttributeValue() noexcept
    {
        const auto quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++position;
        for (;;)
        {
            if (atEnd())
                return false;
            const auto c = text[position];
            if (c == quote)
            {
                ++position;
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (!readReference())
                    return false;
            }
            else
                ++position;
        }
    }

    /** A start tag or an empty-element tag, from its '<'. */
    bool readStartTag()
    {
        ++position;
        std::string_view name;
        if (!readName(name))
            return false;
        deepest = std::max(deepest, static_cast<int>(open.size()) + 1);

        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith("/>"))
            {
                position += 2;
                return true;
            }
            if (peek() == '>')
            {
                ++position;
                open.push_back(name);
                return true;
            }
            std::string_view attribute;
            if (!spaced || !readName(attribute))
                return false;
            skipSpace();
            if (peek() != '=')
                return false;
            ++position;
            skipSpace();
            if (!readAttributeValue())
                return false;
        }
    }

    bool readEndTag()
    {
        position += 2;
        std::string_view name;
        if (!readName(name) || name != open.back())
            return false;
        skipSpace();
        if (peek() != '>')
            return false;
        ++position;
        open.pop_back();
        return true;
    }

    /** A processing instruction inside an element, and what follows it. The framework's parser
        loops for ever when text follows one (after any white space, comments and further
        instructions), so only markup may follow it here. What was looked at is consumed, so a
        run of instructions is read once. */
    bool readProcessingInstructionInContent() noexcept
    {
        return skipProcessingInstruction() && skipMisc() && peek() == '<';
    }

    /** The next piece of an open element's content. */
    bool readContent()
    {
        if (atEnd())
            return false;
        const auto c = text[position];
        if (c == '&')
            return readReference();
        if (c != '<')
        {
            ++position;
            return true;
        }
        if (peek(1) == '/')
            return readEndTag();
        if (startsWith("<!--"))
            return skipComment();
        if (startsWith("<![CDATA["))
            return skipPast(9, "]]>");
        if (startsWith("<?"))
            return readProcessingInstructionInContent();
        return readStartTag();
    }
};

// The framing of juce::AudioProcessor::copyXmlToBinary: this magic number, the text's length in
// bytes, then the text.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
} // namespace

int measureXmlNestingDepth(const juce::String& text, int limit)
{
    return DocumentChecker({text.toRawUTF8(), text.getNumBytesAsUTF8()}, limit).check();
}

bool isXmlNestingWithinLimit(const juce::String& text)
{
    const auto depth = measureXmlNestingDepth(text);
    // The first test is needed because unsafeXmlText is -1 and would pass the second.
    return depth != unsafeXmlText && depth <= maxXmlNestingDepth;
}

std::unique_ptr<juce::XmlElement> parseXmlWithinNestingLimit(const juce::String& text)
{
    if (!isXmlNestingWithinLimit(text))
        return {};
    // Null from here means malformed text; the caller cannot tell it from the refusal above.
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parseStateChunk(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 ||
        juce::ByteOrder::littleEndianInt(data) != binaryXmlMagic)
        return {};
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return {};

    const auto* bytes = static_cast<const char*>(data) + 8;
    auto size = static_cast<std::size_t>(juce::jmin(sizeInBytes - 8, length));
    while (size > 0 && bytes[size - 1] == 0)
        --size;
    const auto text = textFromUtf8(bytes, size);
    return text ? parseXmlWithinNestingLimit(*text) : nullptr;
}
} // namespace quillwave

/*
 * Measures how deeply the elements of an XML text would nest before the text reaches the
 * framework's recursive parser. The scanner works as a small state machine: run() reads a start
 * tag, then moves between child and text steps, each of which names the step to follow. Open
 * elements and entity texts lie in a vector of frames, so depth costs no thread stack. The public
 * functions turn the measured depth into a yes or no, guard the parse, and first unwrap the text
 * when it comes in a binary state block.
 */
#include "presets/XmlNestingLimit.h"

#include <cstring>
#include <vector>

namespace quillwave
{
namespace
{
using Pointer = juce::String::CharPointerType;

/** Follows juce::XmlDocument's reading of a text step by step, with an explicit stack in place of
    the parser's recursion, and records how deeply the elements it would build nest. Every move
    of the read position copies the parser's, so the two stay in step on any input, well-formed or
    not; only the building of elements and texts is left out. */
class NestingScanner
{
public:
    NestingScanner(const juce::String& textIn, int limitIn) : text(textIn), limit(limitIn) {}

    // Gives 0 where the parser would stop before building an element, as with an empty text. A
    // scanner serves one call only, because the flags and counters are not reset here.
    int scan()
    {
        input = text.getCharPointer();
        if (input.isEmpty())
            return 0;
        if (!skipHeader())
            return 0;
        if (input.compareUpTo(Pointer("<!DOCTYPE"), 9) == 0)
            return unsafeXmlText;
        return run();
    }

private:
    // The points in the parser's recursive code between which run() jumps: readElement stands for
    // entering a call, finishElement for returning from one.
    enum class Step
    {
        readElement,
        childLoop,
        textLoop,
        finishElement,
        done
    };

    // The result of reading a start tag: no element could be started, an element without children
    // to read, or one whose children follow.
    enum class Head
    {
        none,
        closed,
        open
    };

    /** An element whose children are being read, or the reading of elements out of an entity's
        text, which the parser does on the entity's own string and then returns to the text. */
    struct Frame
    {
        bool isEntity = false;
        // Owns the characters that input points into while the entity is read. They stay in place
        // when the vector grows, since a juce::String keeps them on the heap.
        juce::String entityText;
        Pointer savedInput{nullptr};
        bool savedOutOfData = false;
    };

    // A reference, so the caller's string must outlive the scanner.
    const juce::String& text;
    const int limit;
    Pointer input{nullptr};
    // Once set, it makes childLoop() finish the open element instead of looking for more children.
    bool outOfData = false;
    // Set when the parser would step beyond the terminating null. Scanning then stops, and
    // result() reports unsafeXmlText whatever depth was found.
    bool readPastEnd = false;
    // Counts element frames only. Entity frames add no nesting, so frames.size() could give too
    // large a depth.
    int openElements = 0;
    int deepest = 0;
    std::vector<Frame> frames;

    static bool isIdentifierChar(juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' ||
               c == '.';
    }

    static Pointer findEndOfToken(Pointer p) noexcept
    {
        while (isIdentifierChar(*p))
            ++p;
        return p;
    }

    // At the terminating null the position is put back, so repeated calls keep returning 0 without
    // moving on.
    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    bool skipHeader()
    {
        skipNextWhiteSpace();
        if (input.compareUpTo(Pointer("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find(input, Pointer("?>"));
            if (headerEnd.isEmpty())
                return false;
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        return true;
    }

    // Steps over the opening mark first, so that the dashes of a comment's start cannot serve as
    // its end. On failure the position stays just after that mark. indexOf counts characters and
    // the pointer moves by characters, so the two agree for non-ASCII text as well.
    bool skipPast(const char* terminator, int prefixLength)
    {
        input += prefixLength;
        const auto found = input.indexOf(Pointer(terminator));
        if (found < 0)
            return false;
        input += found + (int)std::strlen(terminator);
        return true;
    }

    // Comments and processing instructions count as white space here. The loop starts again after
    // each one because more may follow.
    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    if (!skipPast("-->", 4))
                    {
                        outOfData = true;
                        return;
                    }
                    continue;
                }
                if (input[1] == '?')
                {
                    if (!skipPast("?>", 2))
                    {
                        outOfData = true;
                        return;
                    }
                    continue;
                }
            }
            return;
        }
    }

    /** Moves past an entity as the parser does and returns its text where that text could
        start elements; for every other entity the empty text. */
    juce::String readEntity()
    {
        ++input;
        for (const auto* known : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const auto length = (int)std::strlen(known);
            if (input.compareIgnoreCaseUpTo(Pointer(known), length) == 0)
            {
                input += length;
                return {};
            }
        }

        if (*input == '#')
        {
            ++input;
            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int digits = 0;
                // Takes at most eight digits. For the hexadecimal entity 41 it passes 4 and 1 and
                // stops at the semicolon; a ninth digit would stop it too.
                while (input[0] != ';')
                {
                    if (juce::CharacterFunctions::getHexDigitValue(input[0]) < 0 || ++digits > 8)
                        break;
                    ++input;
                }
                // The parser steps over whatever ended the digits, even the end of the text.
                if (*input == 0)
                    readPastEnd = true;
                else
                    ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int digits = 0;
                for (;;)
                {
                    // Unlike the hexadecimal branch, this one returns at the end of the text
                    // without stepping over it.
                    const auto c = input[0];
                    if (c == 0)
                        return {};
                    if (c == ';' || ++digits > 12)
                        break;
                    ++input;
                }
                ++input;
            }
            // A numeric entity yields one character, never an element.
            return {};
        }

        const auto nameStart = input;
        const auto semicolon = input.indexOf((juce::juce_wchar)';');
        // The position stays just after the ampersand, so a caller that reads on takes the name as
        // plain characters.
        if (semicolon < 0)
        {
            outOfData = true;
            return {};
        }
        input += semicolon + 1;
        // Without a document type every other entity stands for its own name.
        return juce::String(nameStart, (size_t)semicolon);
    }

    // The opening quote decides which character ends the value; the other kind is plain text
    // inside it. The text of an entity is dropped, because no element can start within an
    // attribute.
    void skipQuotedString()
    {
        const auto quote = readNextChar();
        while (!outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                break;
            // Puts the character back, since readEntity() and the inner loop both expect to start
            // on it.
            --input;
            if (c == '&')
            {
                readEntity();
                if (readPastEnd)
                    return;
                continue;
            }
            for (;;)
            {
                const auto character = *input;
                if (character == quote)
                {
                    ++input;
                    return;
                }
                if (character == '&')
                    break;
                if (character == 0)
                {
                    outOfData = true;
                    break;
                }
                ++input;
            }
        }
    }

    /** The parser's reading of one element's start tag, up to its children. */
    Head readElementHead()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Head::none;

        ++input;
        auto endOfToken = findEndOfToken(input);
        // The parser accepts white space and comments between the opening bracket and the name,
        // hence the second attempt.
        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken(input);
            if (endOfToken == input)
                return Head::none;
        }
        input = endOfToken;
        // Recorded before the element is pushed, hence the one added: the root gives 1 and its
        // child 2. Elements without children count too.
        deepest = juce::jmax(deepest, openElements + 1);

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::closed;
            }
            if (c == '>')
            {
                ++input;
                return Head::open;
            }
            // A tag broken off here or in an attribute is still an element to the parser, so the
            // parent carries on from this position.
            if (!isIdentifierChar(c))
                return Head::closed;

            input = findEndOfToken(input);
            skipNextWhiteSpace();
            if (readNextChar() != '=')
                return Head::closed;
            skipNextWhiteSpace();
            if (*input != '"' && *input != '\'')
                return Head::closed;
            skipQuotedString();
            if (readPastEnd)
                return Head::closed;
        }
    }

    /** Where the parser goes once an element has been read (or none could be). */
    Step deliver(bool gotElement)
    {
        // With no frame left the root itself has been read, and whatever follows it is ignored.
        if (frames.empty())
            return Step::done;
        auto& top = frames.back();
        if (!top.isEntity)
            return gotElement ? Step::childLoop : Step::finishElement;
        // An entity's text may hold several elements in a row, so reading goes on until none can
        // be read.
        if (gotElement)
            return Step::readElement;
        // Restored before pop_back(), which destroys both the frame behind top and the entity text
        // that input may still point into.
        input = top.savedInput;
        outOfData = top.savedOutOfData;
        frames.pop_back();
        return Step::textLoop;
    }

    Step childLoop()
    {
        const auto beforeWhiteSpace = input;
        skipNextWhiteSpace();
        if (outOfData)
            return Step::finishElement;
        if (*input == '<')
        {
            const auto next = input[1];
            if (next == '/')
            {
                // The name in the end tag is not compared with the open element's. Without a
                // closing bracket the position does not move, so an enclosing element in the same
                // string meets this end tag again and finishes as well.
                const auto close = input.indexOf((juce::juce_wchar)'>');
                if (close >= 0)
                    input += close + 1;
                return Step::finishElement;
            }
            if (next == '!' &&
                juce::CharacterFunctions::compareUpTo(input + 2, Pointer("[CDATA["), 7) == 0)
            {
                // An unclosed section swallows the rest of the text; the next childLoop() then
                // sees the end and finishes the element.
                if (!skipPast("]]>", 9))
                {
                    while (!input.isEmpty())
                        ++input;
                    outOfData = true;
                }
                return Step::childLoop;
            }
            return Step::readElement;
        }
        input = beforeWhiteSpace;
        return Step::textLoop;
    }

    Step textLoop()
    {
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    if (!skipPast("-->", 4))
                    {
                        outOfData = true;
                        return Step::finishElement;
                    }
                    continue;
                }
                return Step::childLoop;
            }
            if (c == 0)
            {
                outOfData = true;
                return Step::finishElement;
            }
            if (c == '&')
            {
                auto entity = readEntity();
                if (readPastEnd)
                    return Step::done;
                // A bracket alone cannot start an element, so at least one more character is
                // required.
                if (entity.startsWithChar('<') && entity[1] != 0)
                {
                    Frame frame;
                    frame.isEntity = true;
                    frame.entityText = std::move(entity);
                    frame.savedInput = input;
                    frame.savedOutOfData = outOfData;
                    frames.push_back(std::move(frame));
                    // Taken from the frame on the stack, since the local string has been moved
                    // from.
                    input = frames.back().entityText.getCharPointer();
                    outOfData = false;
                    return Step::readElement;
                }
                continue;
            }
            while (*input != '<' && *input != '&' && *input != 0)
                ++input;
        }
    }

    // For a root with one empty child the steps are readElement (depth 1), childLoop, readElement
    // (depth 2), childLoop, finishElement and done, and the result is 2.
    int run()
    {
        auto step = Step::readElement;
        while (step != Step::done)
        {
            switch (step)
            {
            case Step::readElement:
            {
                const auto head = readElementHead();
                // Checked after each start tag, so a text that is too deep stops at limit + 1,
                // which is 65 by default, and the number of element frames stays bounded.
                if (readPastEnd || deepest > limit)
                    return result();
                if (head == Head::open)
                {
                    frames.push_back({});
                    ++openElements;
                    step = Step::childLoop;
                }
                else
                {
                    step = deliver(head == Head::closed);
                }
                break;
            }
            case Step::childLoop:
                step = childLoop();
                break;
            case Step::textLoop:
                step = textLoop();
                break;
            case Step::finishElement:
                // The top frame is an element here. Entity frames are removed in deliver() alone,
                // which then resumes the text of the element beneath.
                frames.pop_back();
                --openElements;
                step = deliver(true);
                break;
            case Step::done:
                break;
            }
        }
        return result();
    }

    int result() const noexcept { return readPastEnd ? unsafeXmlText : deepest; }
};

// The framing of juce::AudioProcessor::copyXmlToBinary: this magic number, the text's length in
// bytes, then the text.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
} // namespace

int measureXmlNestingDepth(const juce::String& text, int limit)
{
    return NestingScanner(text, limit).scan();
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

bool isStateChunkNestingWithinLimit(const void* data, int sizeInBytes)
{
    // Eight bytes are the framing alone. A shorter block, or one with another magic number, gives
    // the parser no text, so there is nothing to refuse.
    if (data == nullptr || sizeInBytes <= 8 ||
        juce::ByteOrder::littleEndianInt(data) != binaryXmlMagic)
        return true;
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return true;
    // The stored length is capped by what the block holds: with 20 bytes and a stored length of
    // 100, only 12 bytes are read.
    return isXmlNestingWithinLimit(juce::String::fromUTF8(static_cast<const char*>(data) + 8,
                                                          juce::jmin(sizeInBytes - 8, length)));
}
} // namespace quillwave

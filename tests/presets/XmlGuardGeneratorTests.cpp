#include "presets/Utf8Text.h"
#include "presets/XmlNestingLimit.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Documents built from every construct of XML, mixed at every position, some of them damaged
// afterwards. The guard must refuse each document the framework's parser would loop on or read
// differently from what it says; what it accepts must parse, in bounded time, into exactly the
// tree the document describes.
namespace
{
/** The tree a document describes, as the framework's parser should build it: per element its
    name, its attributes in order with their values decoded, all of its text in order, and its
    child elements. */
struct Element
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Element> children;
};

std::string describe(const Element& element)
{
    std::string out = element.name + "[";
    for (const auto& [name, value] : element.attributes)
        out += name + "=" + value + ";";
    out += "]{" + element.text + "}(";
    for (const auto& child : element.children)
        out += describe(child);
    return out + ")";
}

std::string describe(const juce::XmlElement& element)
{
    Element model;
    model.name = element.getTagName().toStdString();
    for (int i = 0; i < element.getNumAttributes(); ++i)
        model.attributes.emplace_back(element.getAttributeName(i).toStdString(),
                                      element.getAttributeValue(i).toStdString());
    std::string children;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            model.text += child->getText().toStdString();
        else
            children += describe(*child);
    }
    auto described = describe(model);
    described.insert(described.size() - 1, children);
    return described;
}

bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n") == std::string::npos;
}

/** A document with the tree it describes, and whether it holds an instruction inside an element
    followed by text, which the parser loops on. */
struct Generated
{
    std::string text;
    Element root;
    bool instructionBeforeText = false;
};

class DocumentGenerator
{
public:
    explicit DocumentGenerator(unsigned seed) : random(seed) {}

    Generated next()
    {
        Generated document;
        document.text = prolog();
        document.root = element(document, 0);
        document.text += misc();
        return document;
    }

    /** Damages a document once: a piece of markup inserted, a byte removed, or the end cut. */
    std::string damage(std::string text)
    {
        static const char* const pieces[] = {
            "<",   ">",     "/",      "\"",  "'",   "&",    ";",   "<!--",  "-->",          "<?",
            "?>",  "<?x?>", "<?x?>t", "]]>", "&#x", "&#0;", "&e;", "&<a>;", "<!DOCTYPE a>", "</a>",
            "<a>", " ",     "\xc3",   "\x01"};
        const auto at = pick(text.size() + 1);
        switch (pick(3))
        {
        case 0:
            text.insert(at, pieces[pick(std::size(pieces))]);
            break;
        case 1:
            if (at < text.size())
                text.erase(at, 1);
            break;
        default:
            text.resize(at);
            break;
        }
        return text;
    }

private:
    std::mt19937 random;

    size_t pick(size_t count)
    {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    }
    bool chance(int percent) { return (int)pick(100) < percent; }

    std::string space()
    {
        static const char* const spaces[] = {" ", "\n", "\t", "  ", "\r\n"};
        return spaces[pick(std::size(spaces))];
    }

    std::string comment()
    {
        static const char* const bodies[] = {"", " c ", "<a><b>", "&amp; &", "?>", "]]>", "- -"};
        return std::string("<!--") + bodies[pick(std::size(bodies))] + "-->";
    }

    std::string instruction()
    {
        static const char* const bodies[] = {"p", "p x", "x <a> &", "t -->", "q ]]>"};
        return std::string("<?") + bodies[pick(std::size(bodies))] + "?>";
    }

    std::string misc()
    {
        std::string out;
        for (auto count = pick(4); count > 0; --count)
        {
            const auto kind = pick(3);
            out += kind == 0 ? space() : kind == 1 ? comment() : instruction();
        }
        return out;
    }

    std::string prolog()
    {
        std::string out;
        if (chance(50))
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        return out + misc();
    }

    std::string name()
    {
        static const char* const names[] = {"a", "b", "Quillwave", "PARAM", "x:y", "n.1", "_u-v"};
        return names[pick(std::size(names))];
    }

    /** A piece of text or of an attribute value, raw and decoded. */
    std::pair<std::string, std::string> piece(char quote)
    {
        static const std::pair<const char*, const char*> pieces[] = {
            {"text", "text"},
            {"x y", "x y"},
            {"\xc3\xa9", "\xc3\xa9"},
            {"\xf0\x9d\x84\x9e", "\xf0\x9d\x84\x9e"},
            {">", ">"},
            {"/>", "/>"},
            {"&amp;", "&"},
            {"&lt;", "<"},
            {"&gt;", ">"},
            {"&quot;", "\""},
            {"&apos;", "'"},
            {"&#65;", "A"},
            {"&#x41;", "A"},
            {"&#x1D11E;", "\xf0\x9d\x84\x9e"},
            {"&#32;", " "},
            {"&#10;", "\n"},
        };
        auto chosen = pieces[pick(std::size(pieces))];
        // A literal quote ends the value only when it is the value's own.
        if (quote != 0 && chance(15))
            return quote == '"' ? std::pair<std::string, std::string>{"'", "'"}
                                : std::pair<std::string, std::string>{"\"", "\""};
        return {chosen.first, chosen.second};
    }

    Element element(Generated& document, int depth)
    {
        Element made;
        made.name = name();
        auto& out = document.text;
        out += "<" + made.name;
        for (auto count = pick(4); count > 0; --count)
        {
            const auto attribute = std::string("at") + std::to_string(pick(3));
            const char quote = chance(50) ? '"' : '\'';
            out += space() + attribute + (chance(30) ? " = " : "=") + quote;
            std::string value;
            for (auto pieces = pick(4); pieces > 0; --pieces)
            {
                const auto [raw, decoded] = piece(quote);
                out += raw;
                value += decoded;
            }
            out += quote;
            made.attributes.emplace_back(attribute, value);
        }
        if (chance(30))
            out += space();
        if (depth >= 6 || chance(20))
        {
            out += "/>";
            return made;
        }
        out += ">";
        content(document, made, depth);
        out += "</" + made.name + (chance(20) ? space() : "") + ">";
        return made;
    }

    void content(Generated& document, Element& parent, int depth)
    {
        auto& out = document.text;
        // Text runs until an element, a CDATA section or an instruction; comments do not end
        // it. A run of white space alone is dropped.
        std::string run;
        bool runHasReference = false;
        const auto endRun = [&]
        {
            if (!isBlank(run))
                parent.text += run;
            run.clear();
            runHasReference = false;
        };
        bool afterInstruction = false;
        for (auto count = pick(7); count > 0; --count)
        {
            switch (pick(6))
            {
            case 0:
            {
                const auto [raw, decoded] = piece(0);
                out += raw;
                run += decoded;
                runHasReference = runHasReference || raw[0] == '&';
                if (afterInstruction)
                    document.instructionBeforeText = true;
                break;
            }
            case 1:
            {
                const auto blank = space();
                out += blank;
                // White space stays part of a run of text, and normalised like it.
                for (const char c : blank)
                    if (c != '\r')
                        run += c;
                break;
            }
            case 2:
                out += comment();
                break;
            case 3:
                endRun();
                out += instruction();
                afterInstruction = true;
                break;
            case 4:
            {
                static const char* const bodies[] = {"", "raw <a> &amp;", " ", "]]"};
                const std::string body = bodies[pick(std::size(bodies))];
                endRun();
                out += "<![CDATA[" + body + "]]>";
                parent.text += body;
                afterInstruction = false;
                break;
            }
            default:
                endRun();
                parent.children.push_back(element(document, depth + 1));
                afterInstruction = false;
                break;
            }
        }
        endRun();
    }
};

/** Parses the text on a thread of its own and waits, with a generous limit, for it to finish;
    false when it never does. The thread is then left to run. */
bool parseFinishes(const std::string& text, std::string& described)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::string result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread parser{[shared, text]
                       {
                           const auto parsed = juce::parseXML(
                               juce::String::fromUTF8(text.data(), (int)text.size()));
                           const std::lock_guard<std::mutex> hold{shared->lock};
                           shared->result = parsed != nullptr ? describe(*parsed) : "(none)";
                           shared->done = true;
                           shared->finished.notify_all();
                       }};
    std::unique_lock<std::mutex> hold{shared->lock};
    const bool done =
        shared->finished.wait_for(hold, std::chrono::seconds(60), [&] { return shared->done; });
    hold.unlock();
    if (!done)
    {
        parser.detach();
        return false;
    }
    parser.join();
    described = shared->result;
    return true;
}

TEST(ParserFuzz, GeneratedDocumentsAreRefusedOrParseIntoTheTreeTheyDescribe)
{
    DocumentGenerator generator{20261229};
    int accepted = 0;
    int loopsRefused = 0;
    for (int round = 0; round < 4000; ++round)
    {
        SCOPED_TRACE(round);
        const auto document = generator.next();
        const auto text = juce::String::fromUTF8(document.text.data(), (int)document.text.size());
        const auto depth = quillwave::measureXmlNestingDepth(text, 1000);
        SCOPED_TRACE(document.text);

        if (document.instructionBeforeText)
        {
            ASSERT_EQ(depth, quillwave::unsafeXmlText);
            ++loopsRefused;
            continue;
        }
        ASSERT_GT(depth, 0);
        ++accepted;
        std::string described;
        ASSERT_TRUE(parseFinishes(document.text, described));
        ASSERT_EQ(described, describe(document.root));
    }
    // Both kinds came up often enough to mean something.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(loopsRefused, 100);
}

TEST(ParserFuzz, DamagedGeneratedDocumentsAreRefusedOrParseInBoundedTime)
{
    DocumentGenerator generator{29122026};
    for (int round = 0; round < 4000; ++round)
    {
        SCOPED_TRACE(round);
        auto damaged = generator.damage(generator.next().text);
        // The damage may leave bytes that are not UTF-8; those never become a string.
        const auto text = quillwave::textFromUtf8(damaged.data(), damaged.size());
        if (!text)
            continue;
        SCOPED_TRACE(damaged);
        if (quillwave::measureXmlNestingDepth(*text, 1000) <= 0)
            continue;
        std::string described;
        ASSERT_TRUE(parseFinishes(damaged, described));
        ASSERT_NE(described, "(none)");
    }
}
} // namespace

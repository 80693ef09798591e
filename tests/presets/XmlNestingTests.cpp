/*
 * Checks that XML nested too deep, or written too irregularly, is turned away before the
 * framework's parser sees it, first in the guard functions and then in the whole processor. One
 * table pairs texts with the depth that the guard and the parser's own tree must agree on; a
 * second lists texts that must be refused. Later tests wrap text in state chunks and hand very
 * deep documents to a processor on a thread with a small stack. The last test mutates a valid
 * preset and a valid state, and uses the guard plus the parser to decide which results may change
 * the processor.
 */
#include "PresetTestSupport.h"

#include "presets/RegularFile.h"
#include "presets/Utf8Text.h"
#include "presets/XmlNestingLimit.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace presettest;
using quillwave::maxXmlNestingDepth;
using quillwave::measureXmlNestingDepth;

// Far above the depth of any text measured with it, so the result is the true depth or a refusal.
// At 2^30 it also leaves room in an int for a result of limit + 1.
constexpr int noLimit = 1 << 30;

// Builds balanced tags around the innermost text: nested(2, "x") gives "<a><a>x</a></a>". Each
// level costs seven characters, so nested(3) is 21 characters long, a number the chunk tests rely
// on.
juce::String nested(int levels, const juce::String& innermost = {})
{
    return juce::String::repeatedString("<a>", levels) + innermost +
           juce::String::repeatedString("</a>", levels);
}

/** The depth of the element tree the framework's parser built, counted without recursion. */
int treeDepth(const juce::XmlElement& root)
{
    int deepest = 0;
    // An explicit stack takes the place of recursion, so a deep tree costs heap and not call
    // stack. The root counts as depth 1.
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.empty())
    {
        // The pair is copied before pop_back, since a reference into the vector would dangle once
        // the entry is gone.
        const auto [element, depth] = pending.back();
        pending.pop_back();
        // The parser stores text as child elements of its own. Skipping them keeps "<a>text</a>"
        // at depth 1, the way the guard counts it.
        if (element->isTextElement())
            continue;
        deepest = std::max(deepest, depth);
        for (const auto* child : element->getChildIterator())
            pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

juce::MemoryBlock chunkFromText(const juce::String& text)
{
    return stateChunk(text.toStdString());
}

// The name becomes part of the generated test's name, so it must be unique in its table and hold
// only letters and digits.
struct DepthCase
{
    const char* name;
    juce::String text;
    int depth;
};

// Lets the test framework print a failing case by its name and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const DepthCase& c)
{
    return out << c.name;
}

class NestingDepth : public testing::TestWithParam<DepthCase>
{
};

// The hand-written depth is held against both the guard and the parser, so neither can drift
// unnoticed. Depth 0 skips the second half, because a text without an element gives the parser no
// tree to build.
TEST_P(NestingDepth, IsTheDepthOfTheTreeTheParserBuilds)
{
    const auto& c = GetParam();
    ASSERT_EQ(measureXmlNestingDepth(c.text, noLimit), c.depth);
    if (c.depth > 0)
    {
        const auto parsed = juce::parseXML(c.text);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(treeDepth(*parsed), c.depth);
    }
}

// Several cases give another number if markup is misread. Counting the tags inside the CDATA case
// would give 5 and not 2. Ending the first tag at the quoted "/>" in
// SlashInAValueDoesNotCloseTheTag would leave a depth of 2 and not 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, NestingDepth,
    testing::Values(
        DepthCase{"Empty", "", 0}, DepthCase{"NoMarkup", "just text & more", 0},
        DepthCase{"OneEmptyElement", "<a/>", 1},
        DepthCase{"PresetShape",
                  "<?xml version=\"1.0\"?>\r\n<Quillwave product=\"x\"><Parameters><PARAM "
                  "id=\"Size\" value=\"1\"/></Parameters></Quillwave>\r\n",
                  3},
        DepthCase{"Siblings", "<a><b/><b/><b></b><b/></a>", 2}, DepthCase{"Deep", nested(50), 50},
        DepthCase{"CommentsAndProcessingInstructionsHideNothing",
                  "<!-- <a><a> --><?pi <a>?><a><!-- <a><a><a> --><b/></a>", 2},
        DepthCase{"CdataHidesTags", "<a><![CDATA[<a><a><a>]]><b/></a>", 2},
        DepthCase{"QuotedMarkupIsText", "<a x=\"a&gt;b\" y='/>'><b/></a>", 2},
        DepthCase{"SlashInAValueDoesNotCloseTheTag", "<a x=\"/>\"><a><a/></a></a>", 3},
        DepthCase{"InstructionBeforeMarkupInsideAnElement",
                  "<a>text<?p x?> <!--c--><?q?>\n<b/><?r?></a>", 2},
        DepthCase{"EntitiesAndCharacterReferences",
                  "<a x=\"&amp;&#x41;&#65;&quot;\">&lt;&gt;&apos;&#x10FFFF;&#9;</a>", 1},
        DepthCase{"SpacesInTags", "<a  x = \"1\"\n\ty='2' ><b\n/></a >", 2},
        DepthCase{"NonAsciiText", juce::String::fromUTF8("<a x=\"\xc3\xa9\">\xf0\x9d\x84\x9e</a>"),
                  1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct RefusedCase
{
    const char* name;
    juce::String text;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c)
{
    return out << c.name;
}

class RefusedText : public testing::TestWithParam<RefusedCase>
{
};

// Measuring with noLimit shows that the refusal comes from the form of the text and not from its
// depth. The null pointer then shows that the parsing entry point honours the refusal; for the
// instruction cases the framework's parser would not return at all.
TEST_P(RefusedText, NeverReachesTheParser)
{
    EXPECT_EQ(measureXmlNestingDepth(GetParam().text, noLimit), quillwave::unsafeXmlText);
    EXPECT_EQ(quillwave::parseXmlWithinNestingLimit(GetParam().text), nullptr);
}

// The unclosed case takes the first 15 characters of nested(5), which are its five start tags
// without an end tag.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedText,
    testing::Values(
        // The parser loops for ever on an instruction followed by text inside an element.
        RefusedCase{"InstructionFollowedByText", "<Quillwave><?x?>a</Quillwave>"},
        RefusedCase{"InstructionFollowedBySpaceCommentAndText", "<a><?x?> <!--c--> <?y?>b</a>"},
        RefusedCase{"InstructionBetweenTexts", "<a>b<!--c--><?x?>c</a>"},
        RefusedCase{"InstructionFollowedByAnEntity", "<a><?x?>&amp;</a>"},
        RefusedCase{"InstructionInsideANestedElement", "<a><b/><c><?x?>t</c></a>"},
        // A document type's entities may expand into elements the text does not show.
        RefusedCase{"DocumentType", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>"},
        // Entities the parser misreads: names that it parses as elements, unknown names it
        // keeps as text, letter case it ignores, references past the digits it reads.
        RefusedCase{"EntityNameParsedAsElements", "<r>&<a><a><a/></a></a>;</r>"},
        RefusedCase{"EntityNameSpanningAQuote", "<r x=\"&y\" z=\"w;\"><a/></r>"},
        RefusedCase{"UnknownEntity", "<a>&nbsp;</a>"},
        RefusedCase{"EntityInCapitals", "<a>&AMP;</a>"},
        RefusedCase{"AmpersandAlone", "<a>fish & chips</a>"},
        RefusedCase{"HexadecimalReferenceCutOffByTheEnd", "<a>&#x"},
        RefusedCase{"HexadecimalReferenceCutOffInAValue", "<a b=\"&#x12"},
        RefusedCase{"ReferenceToZero", "<a>&#0;</a>"},
        RefusedCase{"ReferenceToASurrogate", "<a>&#xD800;</a>"},
        RefusedCase{"ReferenceAboveUnicode", "<a>&#x110000;</a>"},
        RefusedCase{"ReferenceWithTooManyDigits", "<a>&#x000000041;</a>"},
        RefusedCase{"DecimalReferenceWithTooManyDigits", "<a>&#0000000000065;</a>"},
        RefusedCase{"ReferenceWithoutDigits", "<a>&#x;</a>"},
        RefusedCase{"UppercaseHexadecimalMarker", "<a>&#X41;</a>"},
        // Tags the parser reads leniently.
        RefusedCase{"UnquotedValue", "<r><a x=y><a><a/></a></r>"},
        RefusedCase{"ErrorInsideATag", "<r><a \"x><a><a><a/></a></a></r>"},
        RefusedCase{"AttributeWithoutValue", "<a x/>"},
        RefusedCase{"AttributesWithoutSpace", "<a x=\"1\"y=\"2\"/>"},
        RefusedCase{"LessThanInAValue", "<a x=\"<b/>\"/>"},
        RefusedCase{"CommentInsideATag", "<a <!--x--> y=\"1\"/>"},
        RefusedCase{"SpaceAfterTheLessThan", "< a/>"},
        RefusedCase{"NameStartingWithADigit", "<1a/>"},
        RefusedCase{"NameOutsideAscii", juce::String::fromUTF8("<a\xc3\xa9/>")},
        RefusedCase{"MismatchedTags", "<a><b></a></b>"},
        RefusedCase{"UnclosedTags", nested(5).substring(0, 15)},
        RefusedCase{"StrayEndTag", "<a></a></b>"}, RefusedCase{"TwoRoots", "<a/><b/>"},
        RefusedCase{"TextBeforeTheRoot", "x<a/>"}, RefusedCase{"TextAfterTheRoot", "<a/>x"},
        RefusedCase{"ByteOrderMarkInTheText", juce::String::fromUTF8("\xef\xbb\xbf<a/>")},
        RefusedCase{"UnterminatedComment", "<a><!-- x </a>"},
        RefusedCase{"UnterminatedCdata", "<a><![CDATA[ x </a>"},
        RefusedCase{"UnterminatedInstruction", "<a><?x </a>"},
        RefusedCase{"InstructionWithoutTarget", "<a><? ?></a>"},
        RefusedCase{"OtherDeclaration", "<a><!ELEMENT a ANY></a>"},
        RefusedCase{"ControlCharacter", "<a>\x01</a>"}, RefusedCase{"FormFeedAsSpace", "<a\x0c/>"},
        RefusedCase{"NonCharacterFFFE", juce::String::fromUTF8("<a>\xef\xbf\xbe</a>")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The limit is inclusive. Measured without an explicit limit, 100000 levels are reported as limit
// + 1, so a caller learns that a text is too deep but not how deep it is.
TEST(NestingLimit, AcceptsTheLimitAndRejectsOneLevelMore)
{
    EXPECT_TRUE(quillwave::isXmlNestingWithinLimit(nested(maxXmlNestingDepth)));
    EXPECT_FALSE(quillwave::isXmlNestingWithinLimit(nested(maxXmlNestingDepth + 1)));
    EXPECT_EQ(measureXmlNestingDepth(nested(100000)), maxXmlNestingDepth + 1);
    EXPECT_NE(quillwave::parseXmlWithinNestingLimit(nested(maxXmlNestingDepth)), nullptr);
    EXPECT_EQ(quillwave::parseXmlWithinNestingLimit(nested(maxXmlNestingDepth + 1)), nullptr);
}

TEST(NestingLimit, LongRunsOfEveryConstructAreReadToTheirEnd)
{
    // Long runs of the constructs whose ends are searched for; each must be read once, not once
    // per construct that follows.
    const auto runs = 20000;
    const auto instructions = juce::String::repeatedString("<?p?> ", runs);
    const auto comments = juce::String::repeatedString("<!--c-->", runs);
    const auto cdata = juce::String::repeatedString("<![CDATA[x]]>", runs);
    const auto siblings = juce::String::repeatedString("<b x=\"&amp;\"/>", runs);
    // The elements in the last run are siblings, so 20000 of them still give depth 2: the outer
    // element and one level below it.
    EXPECT_EQ(measureXmlNestingDepth("<a>" + instructions + comments + cdata + siblings + "</a>"),
              2);
    // The single letter at the end follows instructions inside an element, which is refused. It
    // can only be noticed by reading past both runs.
    EXPECT_EQ(measureXmlNestingDepth("<a>" + instructions + comments + "t</a>"),
              quillwave::unsafeXmlText);
    // No comment here is ever closed. Searching 80,003 characters to the end again from each of
    // the 20000 openings would take some 800 million steps.
    EXPECT_EQ(measureXmlNestingDepth("<a>" + juce::String::repeatedString("<!--", runs)),
              quillwave::unsafeXmlText);
}

TEST(StateChunk, FramingIsReadLikeTheFramework)
{
    const auto deep = chunkFromText(nested(1000));
    EXPECT_EQ(quillwave::parseStateChunk(deep.getData(), (int)deep.getSize()), nullptr);
    const auto shallow = chunkFromText(nested(3));
    EXPECT_NE(quillwave::parseStateChunk(shallow.getData(), (int)shallow.getSize()), nullptr);
    // Only the length the block declares is read, within the block.
    const auto padded = stateChunk(std::string("<a/>") + "\xff\xfe garbage");
    // A copy is changed so that the same bytes can be tried with both lengths. The second 32-bit
    // word of the header is the text length, stored little-endian; setting it to 4 covers just
    // "<a/>" and leaves the invalid bytes after it unread.
    auto declared = padded;
    reinterpret_cast<juce::uint32*>(declared.getData())[1] = juce::ByteOrder::swapIfBigEndian(4u);
    EXPECT_NE(quillwave::parseStateChunk(declared.getData(), (int)declared.getSize()), nullptr);
    EXPECT_EQ(quillwave::parseStateChunk(padded.getData(), (int)padded.getSize()), nullptr);
    // The header takes 8 bytes and nested(3) takes 21, so this block ends exactly with the text.
    // One byte less cuts off the last ">" and leaves the root unclosed.
    EXPECT_NE(quillwave::parseStateChunk(shallow.getData(), 8 + 21), nullptr);
    EXPECT_EQ(quillwave::parseStateChunk(shallow.getData(), 8 + 20), nullptr);
    EXPECT_EQ(quillwave::parseStateChunk(nullptr, 0), nullptr);
    // Starts with text where the chunk's header belongs, so it must be refused for its framing.
    const char noMagic[] = "<a><a><a>";
    EXPECT_EQ(quillwave::parseStateChunk(noMagic, (int)sizeof(noMagic)), nullptr);
}

TEST(StateChunk, ZeroBytesEndTheTextOnlyAtItsEnd)
{
    // The explicit length keeps the zero bytes; building the string from the literal alone would
    // stop at the first one.
    const auto ended = stateChunk(std::string("<a/>\0\0", 6));
    EXPECT_NE(quillwave::parseStateChunk(ended.getData(), (int)ended.getSize()), nullptr);
    // The framework's string would end at the zero byte and take "<a/>" for the whole text.
    const auto inside = stateChunk(std::string("<a/>\0<b>", 8));
    EXPECT_EQ(quillwave::parseStateChunk(inside.getData(), (int)inside.getSize()), nullptr);
}

TEST(StateChunk, TextCutInsideAMultiByteSequenceIsRefused)
{
    // 33 bytes of text ending in the first byte of a four-byte sequence.
    const std::string text = "<Quillwave presetPath=\"abcdefghi\xf4";
    ASSERT_EQ(text.size(), 33u);
    const auto chunk = stateChunk(text, false);
    EXPECT_EQ(quillwave::parseStateChunk(chunk.getData(), (int)chunk.getSize()), nullptr);
}

/** Runs one job on a thread with a small stack, as some hosts give their threads. */
class SmallStackThread : public juce::Thread
{
public:
    // The stack is 256 KiB. The job is moved in and kept by the thread object, which must
    // therefore outlive the run.
    explicit SmallStackThread(std::function<void()> jobIn)
        : juce::Thread("small stack", 256 * 1024), job(std::move(jobIn))
    {
    }
    void run() override { job(); }

private:
    std::function<void()> job;
};

// Blocks until the job is done, for up to 60 seconds. The jobs capture locals of the calling test
// by reference, so the caller must not go on while one is running. The ASSERT macros require the
// function to return void.
void runOnSmallStack(std::function<void()> job)
{
    SmallStackThread thread{std::move(job)};
    ASSERT_TRUE(thread.startThread());
    ASSERT_TRUE(thread.waitForThreadToExit(60000));
}

TEST(DeepNesting, StateAndPresetNestedFarTooDeepAreRejectedOnASmallStack)
{
    QuillwaveTemplateAudioProcessor processor;
    setValues(processor, nonDefaultValues());
    auto& presets = processor.getPresetManager();
    const auto pathBefore = presets.getCurrentPresetPath();
    AlertRecorder alerts{presets};
    TemporaryFolder folder;

    const auto hidden = record("Size", "1");
    // An ordinary record stands before the deep part here and below it in the preset. Reading
    // either document in part could therefore apply a value, which the unchanged parameters rule
    // out.
    const auto deepState = chunkFromText("<Quillwave presetPath=\"/x/Deep.qw\"><Parameters>" +
                                         hidden + nested(100000) + "</Parameters></Quillwave>");
    const auto deepPreset = folder.write(
        "Deep.qw", "<Quillwave product=\"Vesperine v2\">" +
                       nested(100000, "<Parameters>" + hidden + "</Parameters>") + "</Quillwave>");

    // With 256 KiB for 100000 levels there are under three bytes of stack per level, so any
    // recursion over the nesting would overflow.
    runOnSmallStack(
        [&]
        {
            processor.setStateInformation(deepState.getData(), (int)deepState.getSize());
            presets.loadPreset(deepPreset);
        });
    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(presets.getCurrentPresetPath(), pathBefore);
    // Rejection must also be silent: no alert is recorded, while the values and the preset path
    // stay as they were.
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST(DeepNesting, DocumentsJustWithinTheLimitStillApplyOnASmallStack)
{
    QuillwaveTemplateAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    TemporaryFolder folder;
    // Root, "Parameters" and "PARAM" plus nesting inside the record up to the limit.
    const auto filler = nested(maxXmlNestingDepth - 3);
    const auto state = chunkFromText("<Quillwave presetPath=\"/x/Edge.qw\"><Parameters><PARAM "
                                     "id=\"Size\" value=\"7\">" +
                                     filler + "</PARAM></Parameters></Quillwave>");
    const auto preset = folder.write(
        "Edge.qw", presetText("<PARAM id=\"Decay\" value=\"9\">" + filler + "</PARAM>"));

    runOnSmallStack(
        [&]
        {
            processor.setStateInformation(state.getData(), (int)state.getSize());
            presets.loadPreset(preset);
        });
    // The state is applied first and the preset second. Size still reads 7 afterwards, so loading
    // the preset kept the value from the state, while the path is now that of the preset file.
    EXPECT_FLOAT_EQ(value(processor, "Size"), 7.0f);
    EXPECT_FLOAT_EQ(value(processor, "Decay"), 9.0f);
    EXPECT_EQ(presets.getCurrentPresetPath(), preset.getFullPathName());
}

/** Mutates a document the ways damaged or hostile files come: cut off, bits flipped, bytes
    inserted or removed, deep nesting spliced in, a huge attribute value. */
class Mutator
{
public:
    // A fixed seed repeats the same mutations on each run with the same standard library, so a
    // round number from a failure is enough to find its document again.
    explicit Mutator(unsigned seed) : random(seed) {}

    std::string mutate(std::string text)
    {
        const auto kind = pick(6);
        // Gives the index of an existing byte, or 0 for an empty text. It never gives size(), so
        // insertions into a text land before its last byte.
        const auto at = [&] { return text.empty() ? 0 : pick(text.size()); };
        switch (kind)
        {
        case 0:
            // The index is below the size, so a text that is not empty always gets shorter,
            // possibly down to nothing.
            text.resize(at());
            break;
        case 1:
            // Flips one to eight bits at independent positions. The same bit can be hit twice and
            // return to its old value.
            for (auto flips = 1 + pick(8); flips > 0 && !text.empty(); --flips)
                text[at()] ^= (char)(1u << pick(8));
            break;
        case 2:
        {
            static const char* const pieces[] = {"<",   ">",   "/",     "\"",  "'",
                                                 "&",   ";",   "<!--",  "-->", "<![CDATA[",
                                                 "]]>", "&#x", "&<a>;", "\0"};
            // Each position is drawn anew from the grown text, so a later piece can split an
            // earlier one.
            for (auto inserts = 1 + pick(4); inserts > 0; --inserts)
                text.insert(at(), pieces[pick(std::size(pieces))]);
            break;
        }
        case 3:
            // The count of 1 to 16 may run past the end; erase stops there by itself.
            if (!text.empty())
                text.erase(at(), 1 + pick(16));
            break;
        case 4:
            // Only start tags go in, up to 50000 of them, so the result can be both far too deep
            // and unbalanced.
            text.insert(at(),
                        juce::String::repeatedString("<a>", 1 + (int)pick(50000)).toStdString());
            break;
        default:
            // Inside a tag this reads as an attribute of up to 1048576 characters; anywhere else
            // it is plain text.
            text.insert(at(), " huge=\"" + std::string(1 + pick(1 << 20), 'x') + "\" ");
            break;
        }
        return text;
    }

private:
    // Returns 0 to count - 1. The count must not be 0, as the subtraction would wrap around to the
    // largest size_t; this is why at() tests for an empty text first.
    size_t pick(size_t count)
    {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    }
    std::mt19937 random;
};

/** Whether a document may change the parameters and the path under the rules of its kind. Text
    that is not UTF-8, or that the guard refuses, may not; what it lets through is worked out with
    the framework's parser. */
std::unique_ptr<juce::XmlElement> parseIfSafe(const std::string& bytes)
{
    const auto text = quillwave::textFromUtf8(bytes.data(), bytes.size());
    // The checks must come before the parse, since the parser can loop for ever on a refused text.
    // The test for a missing text comes first because the others dereference it.
    if (!text || measureXmlNestingDepth(*text, noLimit) == quillwave::unsafeXmlText ||
        measureXmlNestingDepth(*text, noLimit) > maxXmlNestingDepth)
        return {};
    return juce::parseXML(*text);
}

// For a state the root's name decides; a preset must also carry the expected product and have a
// "Parameters" child.
bool acceptedAsState(const std::string& bytes)
{
    const auto document = parseIfSafe(bytes);
    return document != nullptr && document->getTagName() == "Quillwave";
}

bool acceptedAsPreset(const std::string& bytes)
{
    const auto document = parseIfSafe(bytes);
    return document != nullptr && document->getTagName() == "Quillwave" &&
           document->getStringAttribute("product") == "Vesperine v2" &&
           document->getChildByName("Parameters") != nullptr;
}

// The check runs one way: a rejected document must change nothing, while an accepted one only has
// to leave finite values, since what it should change depends on the mutation.
TEST(ParserFuzz, MutatedPresetAndStateDocumentsNeverCrashHangOrChangeAnythingWhenRejected)
{
    QuillwaveTemplateAudioProcessor source;
    setValue(source, "Size", 1.0f);
    TemporaryFolder folder;
    const auto presetFile = folder.child("Source.qw");
    source.getPresetManager().savePreset(presetFile);
    source.getPresetManager().setCurrentPresetPath("/x/Source.qw");
    const auto preset = presetFile.loadFileAsString().toStdString();
    const auto state = source.getPresetManager().getStateXml().toString().toStdString();

    QuillwaveTemplateAudioProcessor target;
    auto& presets = target.getPresetManager();
    AlertRecorder alerts{presets};
    Mutator mutator{20261226};
    const auto mutatedFile = folder.child("Mutated.qw");

    for (int round = 0; round < 3000; ++round)
    {
        const bool asPreset = round % 2 == 0;
        const auto mutated = mutator.mutate(asPreset ? preset : state);
        SCOPED_TRACE(round);

        // Values and path are put back before each round, or an accepted document would spoil the
        // comparison for the next rejected one.
        setValues(target, nonDefaultValues());
        presets.setCurrentPresetPath("/x/Before.qw");
        bool accepted = false;
        if (asPreset)
        {
            // Written as raw bytes, because a mutated document need not be valid text.
            mutatedFile.replaceWithData(mutated.data(), mutated.size());
            presets.loadPreset(mutatedFile);
            // Files also have a size limit, which the state path of this test does not apply. It
            // is checked first, so an oversized document is not parsed.
            accepted =
                mutated.size() <= quillwave::maxDocumentFileBytes && acceptedAsPreset(mutated);
        }
        else
        {
            const auto chunk = stateChunk(mutated);
            target.setStateInformation(chunk.getData(), (int)chunk.getSize());
            accepted = acceptedAsState(mutated);
        }

        for (const auto& [id, plain] : values(target))
            ASSERT_TRUE(std::isfinite(plain)) << id;
        if (!accepted)
        {
            expectValues(target, nonDefaultValues());
            ASSERT_EQ(presets.getCurrentPresetPath(), "/x/Before.qw");
        }
    }
}
} // namespace

/*
 * Checks the scan that measures XML nesting before text reaches the framework's recursive parser,
 * and the state and preset loading built on it. Small texts compare the measured depth with a
 * hand-counted number and with the tree the parser builds. Further tests try the limit from both
 * sides, the binary state framing, and very deep documents on a thread with a small stack. A fuzz
 * loop finally sends mutated documents through both loading routes and checks that rejected ones
 * change nothing.
 */
#include "PresetTestSupport.h"

#include "presets/XmlNestingLimit.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace presettest;
using quillwave::maxXmlNestingDepth;
using quillwave::measureXmlNestingDepth;

// Far above any depth used here, so measuring does not stop early, while one more level still fits
// in an int.
constexpr int noLimit = 1 << 30;

// The depth equals the number of levels when the innermost text has no elements: nested(2, "x")
// gives <a><a>x</a></a>.
juce::String nested(int levels, const juce::String& innermost = {})
{
    return juce::String::repeatedString("<a>", levels) + innermost +
           juce::String::repeatedString("</a>", levels);
}

/** The depth of the element tree the framework's parser built, counted without recursion. */
int treeDepth(const juce::XmlElement& root)
{
    int deepest = 0;
    // Uses its own list of pending elements instead of recursion, so the helper cannot exhaust the
    // stack on deep trees. The root counts as depth 1.
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        // The parser stores text as child nodes. Skipping them keeps <a>text</a> at depth 1
        // instead of 2.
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
    // The framing that juce::AudioProcessor::copyXmlToBinary writes around its text.
    juce::MemoryOutputStream out;
    // A marker and a length, four bytes each, come before the text and its closing zero. The
    // length counts that zero: for <a/> it is 5 and the whole block is 13 bytes.
    out.writeInt(0x21324356);
    out.writeInt((int)text.getNumBytesAsUTF8() + 1);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

struct DepthCase
{
    const char* name;
    juce::String text;
    int depth;
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c)
{
    return out << c.name;
}

class NestingDepth : public testing::TestWithParam<DepthCase>
{
};

TEST_P(NestingDepth, FollowsTheParserAndAgreesWithTheTreeItBuilds)
{
    const auto& c = GetParam();
    EXPECT_EQ(measureXmlNestingDepth(c.text, noLimit), c.depth);
    // Some of the broken texts give no tree. For those only the expected number above is checked.
    if (const auto parsed = juce::parseXML(c.text))
    {
        EXPECT_EQ(treeDepth(*parsed), c.depth);
    }
}

// The odd cases follow how the parser reads malformed text, not what the standard allows. After
// the bare "&" in EntityNameParsedAsElements the three nested elements still count, so with the
// root the depth is 4. UnterminatedTags keeps 15 characters, exactly five opening tags of three
// characters each.
INSTANTIATE_TEST_SUITE_P(
    Texts, NestingDepth,
    testing::Values(DepthCase{"Empty", "", 0}, DepthCase{"NoElement", "just text", 0},
                    DepthCase{"OneEmptyElement", "<a/>", 1},
                    DepthCase{
                        "PresetShape",
                        "<?xml version=\"1.0\"?>\r\n<Quillwave product=\"x\"><Parameters><PARAM "
                        "id=\"Size\" value=\"1\"/></Parameters></Quillwave>",
                        3},
                    DepthCase{"Siblings", "<a><b/><b/><b></b><b/></a>", 2},
                    DepthCase{"Deep", nested(50), 50},
                    DepthCase{"CommentsAndProcessingInstructionsHideNothing",
                              "<!-- <a><a> --><?pi <a>?><a><!-- <a><a><a> --><b/></a>", 2},
                    DepthCase{"CdataHidesTags", "<a><![CDATA[<a><a><a>]]><b/></a>", 2},
                    DepthCase{"QuotedTagsAreText", "<a x=\"<a><a>\" y='</a>'><b/></a>", 2},
                    DepthCase{"SlashInAValueDoesNotCloseTheTag", "<a x=\"/>\"><a><a/></a></a>", 3},
                    DepthCase{"EntityNameParsedAsElements", "<r>&<a><a><a/></a></a>;</r>", 4},
                    DepthCase{"EntityNameSpanningAQuote", "<r x=\"&y\" z=\"w;\"><a/></r>", 2},
                    DepthCase{"UnquotedValueEndsTheElement", "<r><a x=y><a><a/></a></r>", 3},
                    DepthCase{"ErrorInsideATagStillReadsOn", "<r><a \"x><a><a><a/></a></a></r>", 4},
                    DepthCase{"UnterminatedTags", nested(5).substring(0, 15), 5}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(NestingLimit, AcceptsTheLimitAndRejectsOneLevelMore)
{
    EXPECT_TRUE(quillwave::isXmlNestingWithinLimit(nested(maxXmlNestingDepth)));
    EXPECT_FALSE(quillwave::isXmlNestingWithinLimit(nested(maxXmlNestingDepth + 1)));
    // Measuring stops one level past the limit, so 100000 levels report the limit plus one and not
    // the true depth.
    EXPECT_EQ(measureXmlNestingDepth(nested(100000)), maxXmlNestingDepth + 1);
    EXPECT_NE(quillwave::parseXmlWithinNestingLimit(nested(maxXmlNestingDepth)), nullptr);
    EXPECT_EQ(quillwave::parseXmlWithinNestingLimit(nested(maxXmlNestingDepth + 1)), nullptr);
}

TEST(NestingLimit, RejectsTextsThatMustNotReachTheParser)
{
    // A document type's entities may expand into elements the text does not show.
    EXPECT_EQ(measureXmlNestingDepth("<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>"),
              quillwave::unsafeXmlText);
    // A hexadecimal entity cut off by the end of the text makes the parser step past its end.
    EXPECT_EQ(measureXmlNestingDepth("<a>&#x"), quillwave::unsafeXmlText);
    // The same cut inside an attribute value, where entities are read as well. The complete entity
    // on the next line is accepted, so it is the missing end that matters.
    EXPECT_EQ(measureXmlNestingDepth("<a b=\"&#x12"), quillwave::unsafeXmlText);
    EXPECT_EQ(measureXmlNestingDepth("<a>&#x41;</a>"), 1);
}

TEST(NestingLimit, StateChunkFramingIsReadLikeTheFramework)
{
    // The text is 7000 bytes long. The later call that passes only 8 + 3 * 10 bytes leaves the
    // header and ten opening tags, which is within the limit although the header declares far
    // more.
    const auto deep = chunkFromText(nested(1000));
    EXPECT_FALSE(quillwave::isStateChunkNestingWithinLimit(deep.getData(), (int)deep.getSize()));
    const auto shallow = chunkFromText(nested(3));
    EXPECT_TRUE(
        quillwave::isStateChunkNestingWithinLimit(shallow.getData(), (int)shallow.getSize()));
    // The framework only parses the length the block declares, within the block.
    EXPECT_TRUE(quillwave::isStateChunkNestingWithinLimit(deep.getData(), 8 + 3 * 10));
    // An empty block and one without the marker both pass, since the framework finds no XML to
    // parse in them.
    EXPECT_TRUE(quillwave::isStateChunkNestingWithinLimit(nullptr, 0));
    const char noMagic[] = "<a><a><a>";
    EXPECT_TRUE(quillwave::isStateChunkNestingWithinLimit(noMagic, (int)sizeof(noMagic)));
}

/** Runs one job on a thread with a small stack, as some hosts give their threads. */
class SmallStackThread : public juce::Thread
{
public:
    // The second argument is the stack size in bytes, 256 KB here.
    explicit SmallStackThread(std::function<void()> jobIn)
        : juce::Thread("small stack", 256 * 1024), job(std::move(jobIn))
    {
    }
    void run() override { job(); }

private:
    std::function<void()> job;
};

// Waits for the job to end, so callers can capture locals by reference. A failed assertion only
// leaves this function, and the calling test carries on.
void runOnSmallStack(std::function<void()> job)
{
    SmallStackThread thread{std::move(job)};
    ASSERT_TRUE(thread.startThread());
    // The limit is one minute in milliseconds, which turns a hang into a failed test.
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

    // Size would become 1 instead of 64 if either document were applied. The state has the record
    // before the deep part and the preset has it inside, so neither position may let it through.
    const auto hidden = record("Size", "1");
    const auto deepState = chunkFromText("<Quillwave presetPath=\"/x/Deep.qw\"><Parameters>" +
                                         hidden + nested(200000) + "</Parameters></Quillwave>");
    const auto deepPreset = folder.write(
        "Deep.qw", "<Quillwave product=\"Vesperine v2\">" +
                       nested(200000, "<Parameters>" + hidden + "</Parameters>") + "</Quillwave>");

    // Both calls run where recursion over 200000 levels would overflow the stack, so the depth
    // must be known before parsing begins.
    runOnSmallStack(
        [&]
        {
            processor.setStateInformation(deepState.getData(), (int)deepState.getSize());
            presets.loadPreset(deepPreset);
        });
    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(presets.getCurrentPresetPath(), pathBefore);
    // A preset that is too deep is treated like unreadable text, not like one from another
    // product, so no alert appears.
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST(DeepNesting, DocumentsJustWithinTheLimitStillApplyOnASmallStack)
{
    QuillwaveTemplateAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    TemporaryFolder folder;
    // Root, "Parameters" and "PARAM" plus nesting inside the record up to the limit.
    const auto filler = nested(maxXmlNestingDepth - 3);
    // The state sets only Size and the preset only Decay, so each result below belongs to one
    // document.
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
    EXPECT_FLOAT_EQ(value(processor, "Size"), 7.0f);
    EXPECT_FLOAT_EQ(value(processor, "Decay"), 9.0f);
    // The preset is loaded second, so its path replaces the one carried in the state.
    EXPECT_EQ(presets.getCurrentPresetPath(), preset.getFullPathName());
}

/** Mutates a document the ways damaged or hostile files come: cut off, bits flipped, bytes
    inserted or removed, deep nesting spliced in, a huge attribute value. */
class Mutator
{
public:
    // A fixed seed repeats the same mutations from run to run. Standard libraries may implement
    // the distribution differently, so the sequence can differ between platforms.
    explicit Mutator(unsigned seed) : random(seed) {}

    std::string mutate(std::string text)
    {
        const auto kind = pick(6);
        // Gives 0 for empty text, because pick(0) would wrap round to the largest size. Otherwise
        // the position lies below the size, so inserted text lands before the last character.
        const auto at = [&] { return text.empty() ? 0 : pick(text.size()); };
        switch (kind)
        {
        case 0:
            text.resize(at());
            break;
        case 1:
            // Flips one to eight single bits, which can also produce bytes that are not valid
            // UTF-8.
            for (auto flips = 1 + pick(8); flips > 0 && !text.empty(); --flips)
                text[at()] ^= (char)(1u << pick(8));
            break;
        case 2:
        {
            static const char* const pieces[] = {"<",   ">",   "/",     "\"",  "'",
                                                 "&",   ";",   "<!--",  "-->", "<![CDATA[",
                                                 "]]>", "&#x", "&<a>;", "\0"};
            for (auto inserts = 1 + pick(4); inserts > 0; --inserts)
                text.insert(at(), pieces[pick(std::size(pieces))]);
            break;
        }
        case 3:
            // Removes up to 16 bytes. Erasing stops at the end of the text, so a count that
            // reaches past it is harmless.
            if (!text.empty())
                text.erase(at(), 1 + pick(16));
            break;
        case 4:
            // Adds up to 50000 opening tags without closing them, so many of these results exceed
            // the nesting limit.
            text.insert(at(),
                        juce::String::repeatedString("<a>", 1 + (int)pick(50000)).toStdString());
            break;
        default:
            // The value is up to 1048576 characters long, and it may land inside a tag or in plain
            // text.
            text.insert(at(), " huge=\"" + std::string(1 + pick(1 << 20), 'x') + "\" ");
            break;
        }
        return text;
    }

private:
    size_t pick(size_t count)
    {
        // Both ends are included, so pick(6) gives 0 to 5. The count must be at least 1.
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    }
    std::mt19937 random;
};

/** What a document must do to the parameters and the path under the rules of its kind, worked
    out with the framework's parser alone. */
bool acceptedAsState(const juce::String& text)
{
    // Both checks come before parsing, so the parser is not given text that is too deep or marked
    // unsafe. The unsafe result has its own test instead of relying on how it compares with the
    // limit.
    if (measureXmlNestingDepth(text, noLimit) > maxXmlNestingDepth ||
        measureXmlNestingDepth(text, noLimit) == quillwave::unsafeXmlText)
        return false;
    const auto document = juce::parseXML(text);
    return document != nullptr && document->getTagName() == "Quillwave";
}

bool acceptedAsPreset(const juce::String& text)
{
    // A preset must meet the state rules first and then also match the product and contain the
    // parameter element.
    if (!acceptedAsState(text))
        return false;
    const auto document = juce::parseXML(text);
    return document->getStringAttribute("product") == "Vesperine v2" &&
           document->getChildByName("Parameters") != nullptr;
}

TEST(ParserFuzz, MutatedPresetAndStateDocumentsNeverCrashHangOrChangeAnythingWhenRejected)
{
    QuillwaveTemplateAudioProcessor source;
    setValue(source, "Size", 1.0f);
    TemporaryFolder folder;
    const auto presetFile = folder.child("Source.qw");
    source.getPresetManager().savePreset(presetFile);
    // Set after saving, so the state text carries a path that differs from the one each round
    // starts with.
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
        // Even rounds go through a preset file and odd rounds through a state block, 1500 of each.
        const bool asPreset = round % 2 == 0;
        const auto mutated = mutator.mutate(asPreset ? preset : state);
        const auto text = juce::String::fromUTF8(mutated.data(), (int)mutated.size());
        SCOPED_TRACE(round);

        // Every round starts again from known values and a known path, so an accepted document
        // cannot affect the next round.
        setValues(target, nonDefaultValues());
        presets.setCurrentPresetPath("/x/Before.qw");
        bool accepted = false;
        if (asPreset)
        {
            // Writes the raw bytes, so invalid UTF-8 reaches the loader as it was mutated.
            mutatedFile.replaceWithData(mutated.data(), mutated.size());
            presets.loadPreset(mutatedFile);
            // Read as the preset manager reads it: text that is not UTF-8 is taken as Windows-1252.
            accepted = acceptedAsPreset(mutatedFile.loadFileAsString());
        }
        else
        {
            const auto chunk = chunkFromText(text);
            target.setStateInformation(chunk.getData(), (int)chunk.getSize());
            accepted = acceptedAsState(text);
        }

        // Holds for accepted documents too, as a mutation may have damaged a number.
        for (const auto& [id, plain] : values(target))
            ASSERT_TRUE(std::isfinite(plain)) << id;
        // Exact results are checked only for rejected documents. An accepted one may carry changed
        // numbers or lack records, so its values cannot be predicted here.
        if (!accepted)
        {
            expectValues(target, nonDefaultValues());
            ASSERT_EQ(presets.getCurrentPresetPath(), "/x/Before.qw");
        }
    }
}
} // namespace

/*
 * Checks how the processor saves and restores its state in process, without a plug-in wrapper.
 * Most tests start from a fixture whose parameter values and preset path are known, feed it a
 * block and then check either that nothing changed or that exactly the expected parts did. Blocks
 * come from a real save, from XML text, or from hand-framed bytes cut at chosen positions. The
 * last tests restore or replace the path from a second thread.
 */
#include "PresetTestSupport.h"
#include "TestMessageLoop.h"

#include "processor/ProductConstants.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
using namespace presettest;

juce::MemoryBlock stateOf(QuillwaveTemplateAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Turns XML text into the binary form a host would hand back. Malformed text fails the test, since
// the empty block returned would otherwise look like a state that is rightly ignored.
juce::MemoryBlock chunkOf(const juce::String& documentText)
{
    juce::MemoryBlock block;
    const auto document = juce::parseXML(documentText);
    if (document == nullptr)
        ADD_FAILURE() << "not XML: " << documentText;
    else
        juce::AudioProcessor::copyXmlToBinary(*document, block);
    return block;
}

void restore(QuillwaveTemplateAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), (int)block.getSize());
}

class HostState : public testing::Test
{
protected:
    // The body runs after all member initialisers, so the path is already set when the values are.
    HostState() { setValues(processor, nonDefaultValues()); }

    // Holds only while the processor has the fixture's starting values and path; a test that
    // restored something must reset them first.
    void expectUnchanged()
    {
        expectValues(processor, nonDefaultValues());
        EXPECT_EQ(presets.getCurrentPresetPath(), pathBefore);
    }

    // Declaration order matters from here on: presets refers into processor, and setPath uses both
    // presets and pathBefore.
    QuillwaveTemplateAudioProcessor processor;
    quillwave::PresetManager& presets = processor.getPresetManager();
    const juce::String pathBefore = "/somewhere/User/Before.qw";
    // Exists only for its initialiser, which sets the path while the fixture is built; the comma
    // operator then supplies the 0.
    const int setPath = (presets.setCurrentPresetPath(pathBefore), 0);
};

TEST_F(HostState, RoundTripIntoAFreshInstanceGivesValuesAndPathAndTheSameBytes)
{
    const auto saved = stateOf(processor);
    QuillwaveTemplateAudioProcessor fresh;
    restore(fresh, saved);
    expectValues(fresh, nonDefaultValues());
    EXPECT_EQ(fresh.getPresetManager().getCurrentPresetPath(), pathBefore);
    EXPECT_EQ(fresh.getPresetManager().getCurrentPresetName(), "Before");
    // Equal bytes show that a restore loses nothing that a save writes.
    EXPECT_EQ(stateOf(fresh), saved);
}

// Stands outside the fixture, which would already have changed the values and the path.
TEST(HostStateStart, UntouchedInstanceSavesTheFactoryDefaultPathWithForwardSlashes)
{
    QuillwaveTemplateAudioProcessor original;
    const auto saved = stateOf(original);
    const auto document =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "Quillwave");
    // Exactly one attribute and one child: anything added to the saved document has to be
    // reflected here.
    ASSERT_EQ(document->getNumAttributes(), 1);
    EXPECT_EQ(document->getStringAttribute("presetPath"), quillwave::defaultPresetPath);
    ASSERT_EQ(document->getNumChildElements(), 1);
    EXPECT_EQ(document->getChildElement(0)->getTagName(), "Parameters");

    QuillwaveTemplateAudioProcessor fresh;
    // Moves the new instance off its starting path, so that the default seen afterwards must have
    // come from the state.
    fresh.getPresetManager().setCurrentPresetPath("/elsewhere/Other.qw");
    restore(fresh, saved);
    EXPECT_EQ(fresh.getPresetManager().getCurrentPresetPath(), quillwave::defaultPresetPath);
    EXPECT_EQ(fresh.getPresetManager().getCurrentPresetName(), "Default");
}

TEST_F(HostState, EmptyRandomAndTruncatedBytesChangeNothing)
{
    processor.setStateInformation(nullptr, 0);
    expectUnchanged();

    // A fixed seed makes each run use the same bytes.
    std::mt19937 random{5};
    // Lengths 8 and 9 lie on either side of the point where the binary header ends and text could
    // begin.
    for (int length : {1, 8, 9, 64, 4096})
    {
        juce::MemoryBlock noise((size_t)length);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char)random();
        restore(processor, noise);
        expectUnchanged();
    }

    QuillwaveTemplateAudioProcessor other;
    setValue(other, "Size", 1.0f);
    const auto good = stateOf(other);
    // A few cuts inside the parameter records and the header; every position is covered below.
    const auto size = good.getSize();
    // The last three cuts keep 12 bytes of text, one byte of text, and only the first header
    // integer.
    for (size_t cut : {size / 3, size / 2, 2 * size / 3, (size_t)20, (size_t)9, (size_t)4})
    {
        SCOPED_TRACE(cut);
        processor.setStateInformation(good.getData(), (int)cut);
        expectUnchanged();
    }
}

/** How a saved block reaches the restore cut off: the host lost its tail, so the stated text
    length exceeds the bytes that follow; or the text itself ends early, framed afresh with a
    length that matches it. */
enum class Cut
{
    blockTail,
    textRestated
};

// The text becomes part of the test names through PrintToString, so it may hold only letters,
// digits and underscores.
std::ostream& operator<<(std::ostream& out, Cut cut)
{
    return out << (cut == Cut::blockTail ? "blockTail" : "textRestated");
}

// Builds the binary XML layout by hand: two four-byte integers, the second being the text length,
// then the text and a zero byte. Five bytes of text make a block of 14. The text is not checked,
// so it may end inside a character or a tag.
juce::MemoryBlock framedText(const void* text, size_t length)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)length);
    out.write(text, length);
    out.writeByte(0);
    return out.getMemoryBlock();
}

class CutStates : public HostState, public testing::WithParamInterface<Cut>
{
protected:
    // Undoes a restore that took effect, so that each position starts from the state
    // expectUnchanged compares with.
    void resetTarget()
    {
        setValues(processor, nonDefaultValues());
        presets.setCurrentPresetPath(pathBefore);
    }

    // Compares with the source's live values and path rather than constants, so the source must
    // not change after its state was saved.
    void expectRestoredFrom(QuillwaveTemplateAudioProcessor& source)
    {
        expectValues(processor, values(source));
        EXPECT_EQ(presets.getCurrentPresetPath(), source.getPresetManager().getCurrentPresetPath());
    }
};

// Tries every prefix of a saved block, or of its text. The processor must restore everything once
// the last byte of text is there and nothing before that, so a partly read document never shows.
TEST_P(CutStates, AtEveryBytePositionRestoreNothingUnlessTheWholeTextArrived)
{
    // A real saved state whose path holds multi-byte characters and escaped XML characters, so
    // that cuts also fall inside a character and inside an entity.
    QuillwaveTemplateAudioProcessor source;
    source.getPresetManager().setCurrentPresetPath(
        juce::String::fromUTF8("/home/s\xc3\xb8"
                               "ren/\xe2\x99\xaa & \"Co\"/Saved <1>.qw"));
    const auto saved = stateOf(source);
    const auto* const bytes = static_cast<const char*>(saved.getData());
    // Nine bytes are not text: eight of header and the closing zero, which the next line confirms.
    const auto textLength = saved.getSize() - 9;
    ASSERT_EQ(bytes[saved.getSize() - 1], 0);

    // With 200 bytes of text the block has 209. Cutting the block runs up to 209 and restores at
    // 208 and 209, as the closing zero is not needed; cutting the text runs up to 200 and restores
    // only there.
    const auto lastPosition = GetParam() == Cut::blockTail ? saved.getSize() : textLength;
    for (size_t position = 0; position <= lastPosition; ++position)
    {
        SCOPED_TRACE(testing::Message() << "cut at byte " << position);
        resetTarget();
        auto wholeTextArrived = false;
        if (GetParam() == Cut::blockTail)
        {
            processor.setStateInformation(saved.getData(), (int)position);
            wholeTextArrived = position >= 8 + textLength;
        }
        else
        {
            // The header now agrees with the shortened text, so a length check cannot reveal the
            // cut; only the incomplete XML can.
            restore(processor, framedText(bytes + 8, position));
            wholeTextArrived = position >= textLength;
        }

        if (wholeTextArrived)
            expectRestoredFrom(source);
        else
            expectUnchanged();
        // Stops at the first bad position, as a single fault could otherwise repeat its messages
        // for hundreds of positions.
        if (testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutStates, testing::Values(Cut::blockTail, Cut::textRestated),
                         [](const auto& c) { return testing::PrintToString(c.param); });

// One document and what restoring it may change.
struct StateCase
{
    // Used as the test's name suffix: unique, with letters, digits and underscores only.
    const char* name;
    const char* document;
    // When true, Size must become 5 while the other parameters keep the fixture's values.
    bool parametersApplied;
    // Null means that the path from before the restore must remain.
    const char* expectedPath;
};

std::ostream& operator<<(std::ostream& out, const StateCase& c)
{
    return out << c.name;
}

class StateDocuments : public HostState, public testing::WithParamInterface<StateCase>
{
};

// Values and path are checked separately, because a document may set one without the other.
TEST_P(StateDocuments, ApplyOnlyWhatTheRulesAllow)
{
    const auto& c = GetParam();
    restore(processor, chunkOf(c.document));
    auto expected = nonDefaultValues();
    if (c.parametersApplied)
        expected["Size"] = 5.0f;
    expectValues(processor, expected);
    EXPECT_EQ(presets.getCurrentPresetPath(),
              c.expectedPath == nullptr ? pathBefore : juce::String(c.expectedPath));
}

// Taken together, the cases require the root tag and the path attribute to match in case, while
// the Parameters tag may differ in it. In the case with two Parameters elements, a Size of 9 would
// mean that the second one had been applied.
INSTANTIATE_TEST_SUITE_P(
    Rules, StateDocuments,
    testing::Values(
        StateCase{"RootInOtherCaseIsIgnored",
                  "<quillwave presetPath=\"/x/New.qw\"><Parameters><PARAM id=\"Size\" "
                  "value=\"5\"/></Parameters></quillwave>",
                  false, nullptr},
        StateCase{"OtherRootIsIgnored",
                  "<Other presetPath=\"/x/New.qw\"><Parameters><PARAM id=\"Size\" "
                  "value=\"5\"/></Parameters></Other>",
                  false, nullptr},
        StateCase{"ParametersInOtherCaseAreFound",
                  "<Quillwave presetPath=\"/x/New.qw\"><PARAMETERS><PARAM id=\"Size\" "
                  "value=\"5\"/></PARAMETERS></Quillwave>",
                  true, "/x/New.qw"},
        StateCase{"MissingPathKeepsThePath",
                  "<Quillwave><Parameters><PARAM id=\"Size\" value=\"5\"/></Parameters>"
                  "</Quillwave>",
                  true, nullptr},
        StateCase{"EmptyPathKeepsThePath",
                  "<Quillwave presetPath=\"\"><Parameters><PARAM id=\"Size\" "
                  "value=\"5\"/></Parameters></Quillwave>",
                  true, nullptr},
        StateCase{"PathAttributeInOtherCaseIsNotRead",
                  "<Quillwave PRESETPATH=\"/x/New.qw\"><Parameters><PARAM id=\"Size\" "
                  "value=\"5\"/></Parameters></Quillwave>",
                  true, nullptr},
        StateCase{"PathWithoutParametersSetsOnlyThePath",
                  "<Quillwave presetPath=\"/x/Gone/New.qw\"/>", false, "/x/Gone/New.qw"},
        StateCase{"NeitherChangesNothing", "<Quillwave><Other/></Quillwave>", false, nullptr},
        StateCase{"FirstMatchingChildIsUsed",
                  "<Quillwave presetPath=\"/x/New.qw\"><Parameters><PARAM id=\"Size\" "
                  "value=\"5\"/></Parameters><Parameters><PARAM id=\"Size\" "
                  "value=\"9\"/></Parameters></Quillwave>",
                  true, "/x/New.qw"},
        StateCase{"ProductAndVersionAreNotLookedAt",
                  "<Quillwave product=\"Another\" version=\"0\" presetPath=\"/x/New.qw\">"
                  "<Parameters><PARAM id=\"Size\" value=\"5\"/></Parameters></Quillwave>",
                  true, "/x/New.qw"},
        StateCase{"WindowsPathIsStoredUnchanged",
                  "<Quillwave presetPath=\"C:\\Presets\\User\\New.qw\"/>", false,
                  "C:\\Presets\\User\\New.qw"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HostState, ChangeMessageReachesAListenerOnTheMessageThreadWhenSetFromAnotherThread)
{
    // Must be listening before the restore starts, or the message could be missed.
    ChangeCounter changes{presets};
    const auto chunk = chunkOf("<Quillwave presetPath=\"/x/Threaded.qw\"><Parameters><PARAM "
                               "id=\"Size\" value=\"5\"/></Parameters></Quillwave>");
    std::thread host{[&] { restore(processor, chunk); }};
    // After the join, path and values must already be in place; only the change message still
    // needs the message loop.
    host.join();

    EXPECT_EQ(presets.getCurrentPresetPath(), "/x/Threaded.qw");
    EXPECT_FLOAT_EQ(value(processor, "Size"), 5.0f);
    ASSERT_TRUE(testloop::runUntil([&] { return changes.count > 0; }));
    // Setting the path and the values in one restore must reach the listener as a single message.
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(changes.onMessageThread);
}

// Reads the path directly and through the state document while a writer keeps swapping two
// strings. They differ in every letter of the long run and in length, 210 against 311 characters,
// so a mixed copy would equal neither.
TEST_F(HostState, PathCopiesStayWholeWhileAnotherThreadReplacesIt)
{
    const juce::String first = "/first/" + juce::String::repeatedString("a", 200) + ".qw";
    const juce::String second = "/second/" + juce::String::repeatedString("b", 300) + ".qw";
    std::atomic<bool> stop{false};
    std::thread writer{[&]
                       {
                           for (int i = 0; !stop; ++i)
                               presets.setCurrentPresetPath(i % 2 == 0 ? first : second);
                       }};
    for (int i = 0; i < 20000; ++i)
    {
        const auto copy = presets.getCurrentPresetPath();
        // The starting path is allowed because the reader may get here before the writer's first
        // change.
        ASSERT_TRUE(copy == first || copy == second || copy == pathBefore) << copy;
        const auto document = presets.getStateXml();
        const auto saved = document.getStringAttribute("presetPath");
        ASSERT_TRUE(saved == first || saved == second || saved == pathBefore);
    }
    stop = true;
    writer.join();
    // Delivers change messages left over from the writer while the fixture's processor still
    // exists.
    testloop::deliverPendingMessages();
}
} // namespace

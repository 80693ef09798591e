/*
 * Drives the built VST3 through the hosting code and checks that a saved state carries parameter
 * values and the preset path, and that damaged states are ignored. The helpers peel a host state
 * down to the plug-in's own XML document and wrap an edited document up again, so a test can
 * change one field and hand the result to an instance. Each test runs the message loop between a
 * restore and the comparison, so that queued changes are in before values are read.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using hosttest::Format;

juce::MemoryBlock hostStateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation(block);
    return block;
}

/** The plug-in's own state document inside the state the hosting code keeps for a VST3: the
    component's state holds the plug-in's binary XML block first. */
std::unique_ptr<juce::XmlElement> pluginDocumentIn(const juce::MemoryBlock& hostState)
{
    // The host state is itself a binary XML block, so the same reader serves the outer layer here
    // and the inner one below.
    const auto head =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
    if (head == nullptr)
        return {};
    const auto* component = head->getChildByName("IComponent");
    juce::MemoryBlock componentState;
    // This is JUCE's own Base64 form with the size in front, the counterpart of toBase64Encoding
    // in hostStateWithComponent. Text that does not decode gives null, just like a missing
    // component.
    if (component == nullptr || !componentState.fromBase64Encoding(component->getAllSubText()))
        return {};
    // The block's header states its text length, so bytes that follow the document in the
    // component state are not parsed.
    return juce::AudioProcessor::getXmlFromBinary(componentState.getData(),
                                                  (int)componentState.getSize());
}

/** A host state in the hosting code's own form, holding the given component state. */
juce::MemoryBlock hostStateWithComponent(const juce::MemoryBlock& componentState)
{
    juce::XmlElement head{"VST3PluginState"};
    // The new child belongs to head, which deletes it.
    head.createNewChildElement("IComponent")->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(head, hostState);
    return hostState;
}

/** A host state whose component state is the given plug-in document alone. */
juce::MemoryBlock hostStateWith(const juce::XmlElement& pluginDocument)
{
    juce::MemoryBlock componentState;
    juce::AudioProcessor::copyXmlToBinary(pluginDocument, componentState);
    return hostStateWithComponent(componentState);
}

/** A copy of a plug-in document with another preset path and Size value; null when the document
    has no Size record. */
std::unique_ptr<juce::XmlElement> withPathAndSize(const juce::XmlElement& document,
                                                  const juce::String& path, double sizeValue)
{
    // Edits go to a deep copy, so the caller can still compare against the untouched document.
    auto edited = std::make_unique<juce::XmlElement>(document);
    edited->setAttribute("presetPath", path);
    auto* parameters = edited->getChildByName("Parameters");
    auto* size = parameters == nullptr ? nullptr : parameters->getChildByAttribute("id", "Size");
    if (size == nullptr)
        return {};
    // The document holds plain values, not normalised ones: 75 here reads back as 0.75 from the
    // hosted parameter.
    size->setAttribute("value", sizeValue);
    return edited;
}

// Sets parameters by index from the host's side. There must be at least as many parameters as
// values; parameters beyond the last value stay as they are.
void setNormalised(juce::AudioPluginInstance& instance, const std::vector<float>& values)
{
    const auto& parameters = instance.getParameters();
    for (size_t i = 0; i < values.size(); ++i)
        parameters[(int)i]->setValueNotifyingHost(values[i]);
}

// Reads indexes 0 to 9 only, matching the ten values a test sets; the instance must have that many
// parameters.
std::vector<float> normalisedValues(juce::AudioPluginInstance& instance)
{
    std::vector<float> result;
    for (int i = 0; i < 10; ++i)
        result.push_back(instance.getParameters()[i]->getValue());
    return result;
}

// Condition for runUntil: index 1 is Size, and the tolerance absorbs float rounding in the
// mapping.
bool sizeIsThreeQuarters(juce::AudioPluginInstance& instance)
{
    return std::abs(instance.getParameters()[1]->getValue() - 0.75f) <= 1.0e-5f;
}

// A size mismatch ends only this helper, before an index could run past the shorter vector; the
// calling test goes on.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1.0e-5f) << "parameter " << i;
}

/** Two instances of the built VST3, as a host holds them: one saves, the other restores. */
class Vst3State : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // both instances unchecked.
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        testloop::deliverPendingMessages();
    }

    // Must stay ahead of the instances: their initialisers call it, and members are destroyed in
    // reverse order, so it outlives both.
    hosttest::HostedPlugin plugin{Format::vst3};
    std::unique_ptr<juce::AudioPluginInstance> first = plugin.createInstance();
    std::unique_ptr<juce::AudioPluginInstance> second = plugin.createInstance();
};

TEST_F(Vst3State, StateSavedByOneInstanceRestoresIntoASecond)
{
    // Pitch (index 2) takes whole semitones only: 0.25 of its range is -6.
    const std::vector<float> chosen{0.2f, 0.9f, 0.25f, 0.1f, 0.35f, 0.6f, 0.45f, 0.5f, 0.15f, 0.8f};
    setNormalised(*first, chosen);
    testloop::deliverPendingMessages();
    const auto saved = hostStateOf(*first);

    const auto document = pluginDocumentIn(saved);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "Quillwave");
    EXPECT_TRUE(document->getStringAttribute("presetPath").endsWith("/Factory/Default.qw"));
    ASSERT_NE(document->getChildByName("Parameters"), nullptr);

    second->setStateInformation(saved.getData(), (int)saved.getSize());
    // The wait stops as soon as the values match. If it times out, the comparisons below name the
    // parameters that differ.
    EXPECT_TRUE(testloop::runUntil(
        [&] { return hosttest::isNear(normalisedValues(*second), chosen, 1.0e-5f); }));
    expectNear(normalisedValues(*second), normalisedValues(*first));
    expectNear(normalisedValues(*second), chosen);

    const auto restored = pluginDocumentIn(hostStateOf(*second));
    ASSERT_NE(restored, nullptr);
    // With false, the order of attributes counts as well, so the second instance has to write the
    // same document, preset path included.
    EXPECT_TRUE(restored->isEquivalentTo(document.get(), false));
}

// Plants a path in the first instance through an edited state, then passes on what that instance
// saves itself. The second instance never sees the edited block, so the path must survive a
// restore and a save.
TEST_F(Vst3State, PresetPathTravelsWithTheStateIntoASecondInstance)
{
    const auto original = pluginDocumentIn(hostStateOf(*first));
    ASSERT_NE(original, nullptr);
    const auto edited = withPathAndSize(*original, "/presets/User/Hall.qw", 75.0);
    ASSERT_NE(edited, nullptr);

    const auto crafted = hostStateWith(*edited);
    first->setStateInformation(crafted.getData(), (int)crafted.getSize());
    EXPECT_TRUE(testloop::runUntil([&] { return sizeIsThreeQuarters(*first); }));
    // Repeats the awaited condition to print the actual value when the wait has timed out.
    EXPECT_NEAR(first->getParameters()[1]->getValue(), 0.75f, 1.0e-5f);

    const auto saved = hostStateOf(*first);
    second->setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_TRUE(testloop::runUntil([&] { return sizeIsThreeQuarters(*second); }));
    EXPECT_NEAR(second->getParameters()[1]->getValue(), 0.75f, 1.0e-5f);
    const auto restored = pluginDocumentIn(hostStateOf(*second));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getStringAttribute("presetPath"), "/presets/User/Hall.qw");
}

TEST_F(Vst3State, StateCutOffBeforeItsEndChangesNeitherValuesNorPresetPath)
{
    const auto original = pluginDocumentIn(hostStateOf(*first));
    ASSERT_NE(original, nullptr);
    const auto edited = withPathAndSize(*original, "/presets/User/Cut.qw", 75.0);
    ASSERT_NE(edited, nullptr);
    juce::MemoryBlock whole;
    juce::AudioProcessor::copyXmlToBinary(*edited, whole);
    // Skips the header of two four-byte integers. The positions found in this text count
    // characters but are used as byte counts below, which agree while the document is plain ASCII.
    const auto text = juce::String::fromUTF8(static_cast<const char*>(whole.getData()) + 8);

    // Taken once for all cuts: the same instance receives each of them, so a change left by one
    // also fails the next.
    const auto before = normalisedValues(*first);
    const auto pathBefore = original->getStringAttribute("presetPath");
    // Cut right after the root's attributes, inside the closing tags, and halfway.
    for (const auto textBytes :
         {text.indexOf("><Parameters") + 1, text.indexOf("</Quillwave>") + 5, text.length() / 2})
    {
        // The first cut ends with the root's opening tag complete, path included; the second keeps
        // five characters of the closing root tag.
        SCOPED_TRACE(text.substring(0, textBytes));
        // The header still states the length of the whole text, so the block ends before the text
        // it announces. For a text of 900 characters, the halfway cut passes on 8 + 450 bytes.
        const auto hostState =
            hostStateWithComponent(juce::MemoryBlock(whole.getData(), (size_t)(8 + textBytes)));
        first->setStateInformation(hostState.getData(), (int)hostState.getSize());
        testloop::deliverPendingMessages();
        expectNear(normalisedValues(*first), before);
        const auto after = pluginDocumentIn(hostStateOf(*first));
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->getStringAttribute("presetPath"), pathBefore);
    }
}

TEST_F(Vst3State, DeeplyNestedStateIsIgnoredAndTheInstanceKeepsWorking)
{
    auto& instance = first;
    const auto before = normalisedValues(*instance);

    // Size and path stand ahead of the nesting, so a reader that kept what it had met before
    // giving up would show them in the checks below.
    juce::String deep = "<Quillwave presetPath=\"/x/Deep.qw\"><Parameters><PARAM id=\"Size\" "
                        "value=\"1\"/></Parameters>";
    deep << juce::String::repeatedString("<a>", 100000) << "</Quillwave>";
    // The framing of juce::AudioProcessor::copyXmlToBinary around a text too deep to parse.
    juce::MemoryOutputStream componentState;
    componentState.writeInt(0x21324356);
    componentState.writeInt((int)deep.getNumBytesAsUTF8() + 1);
    // Streaming a string writes no terminator, hence the separate zero byte.
    componentState << deep;
    componentState.writeByte(0);
    const auto hostState = hostStateWithComponent(componentState.getMemoryBlock());

    instance->setStateInformation(hostState.getData(), (int)hostState.getSize());
    testloop::deliverPendingMessages();
    expectNear(normalisedValues(*instance), before);
    const auto after = pluginDocumentIn(hostStateOf(*instance));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->getStringAttribute("presetPath"), "/x/Deep.qw");
}
} // namespace

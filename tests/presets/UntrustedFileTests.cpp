/*
 * Feeds the preset manager and the host state entry point with input they must turn away: paths
 * that are not regular files, files over the size limit, and documents on which the parser would
 * loop. Each test first gives the processor known values and a known preset path, then offers the
 * bad input and checks that both are as before. A refusal that blocked or looped would hang the
 * test instead of failing a check. One test covers the other side, that a file exactly at the
 * limit and a link to it still load.
 */
#include "PresetTestSupport.h"

#include "SpecialFiles.h"
#include "presets/RegularFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace presettest;
using namespace specialtest;

/** A well-formed preset setting Size to 7, padded with white space to the given size. */
std::string presetOfSize(size_t size)
{
    auto text = presetText(record("Size", "7")).toStdString();
    // White space after the root element keeps the document well-formed, so size alone decides
    // whether it is refused. A size below the text's own length would cut the document instead of
    // padding it.
    text.resize(size, ' ');
    return text;
}

class SpecialPresetFiles : public testing::TestWithParam<SpecialCase>
{
protected:
    SpecialPresetFiles()
    {
        current = folder.write("A.qw", presetText(record("Depth", "75")));
        setValues(processor, nonDefaultValues());
        presets.loadPreset(current);
    }

    void expectUnchanged()
    {
        expectValues(processor, nonDefaultValues());
        EXPECT_EQ(presets.getCurrentPresetPath(), current.getFullPathName());
        EXPECT_TRUE(alerts.alerts.empty());
    }

    TemporaryFolder folder;
    QuillwaveTemplateAudioProcessor processor;
    // Declared after processor, which it refers into, and before alerts, which is built from it.
    // Members are constructed in this order and destroyed in reverse, so the order must stay.
    quillwave::PresetManager& presets = processor.getPresetManager();
    AlertRecorder alerts{presets};
    juce::File current;
};

TEST_P(SpecialPresetFiles, AreRefusedWithoutBlockingFromTheDialog)
{
    const auto special = folder.child("B.qw");
    makeSpecial(special, GetParam().kind, presetOfSize(quillwave::maxDocumentFileBytes + 1));
    presets.loadPreset(special);
    expectUnchanged();
}

TEST_P(SpecialPresetFiles, AreRefusedWithoutBlockingWhenSteppedTo)
{
    makeSpecial(folder.child("B.qw"), GetParam().kind,
                presetOfSize(quillwave::maxDocumentFileBytes + 1));
    // B.qw comes after the current A.qw, both ways round; a folder is not listed at all.
    presets.loadNextPreset();
    // Checked after each step, so that a wrong move forward cannot be undone by the step back and
    // go unnoticed.
    expectUnchanged();
    presets.loadPreviousPreset();
    expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialPresetFiles, specialtest::allKinds(),
                         specialtest::caseName());

TEST(PresetFileSize, AFileAtTheLimitAndALinkToARegularFileStillLoad)
{
    TemporaryFolder folder;
    QuillwaveTemplateAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    const auto atLimit = folder.child("Limit.qw");
    const auto text = presetOfSize(quillwave::maxDocumentFileBytes);
    ASSERT_TRUE(atLimit.replaceWithData(text.data(), text.size()));
    presets.loadPreset(atLimit);
    EXPECT_FLOAT_EQ(value(processor, "Size"), 7.0f);
    EXPECT_EQ(presets.getCurrentPresetPath(), atLimit.getFullPathName());

    // Moves Size away from 7, so that the 7 expected below can only come from loading through the
    // link.
    setValue(processor, "Size", 50.0f);
    const auto link = folder.child("Link.qw");
    ASSERT_EQ(::symlink(atLimit.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()),
              0);
    presets.loadPreset(link);
    EXPECT_FLOAT_EQ(value(processor, "Size"), 7.0f);
}

// The framework's parser loops for ever on an instruction followed by text inside an element:
// every way in refuses such a document and returns.
TEST(LoopingDocument, AsAHostStateChangesNothing)
{
    QuillwaveTemplateAudioProcessor processor;
    setValues(processor, nonDefaultValues());
    processor.getPresetManager().setCurrentPresetPath("/x/Before.qw");
    const auto chunk = stateChunk("<Quillwave><?x?>a</Quillwave>");
    // The text is 29 bytes long, so the chunk has 9 bytes more, added by stateChunk.
    ASSERT_EQ(chunk.getSize(), 38u);
    processor.setStateInformation(chunk.getData(), (int)chunk.getSize());

    // A path and a Size record come before the looping part, so a state applied piece by piece
    // before the refusal would show in the path or in the values.
    const auto withParameters = stateChunk(("<Quillwave presetPath=\"/x/Loop.qw\"><Parameters>" +
                                            record("Size", "7") + "<?x?>a</Parameters></Quillwave>")
                                               .toStdString());
    processor.setStateInformation(withParameters.getData(), (int)withParameters.getSize());
    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(processor.getPresetManager().getCurrentPresetPath(), "/x/Before.qw");
}

TEST(LoopingDocument, AsAPresetChangesNothingFromTheDialogOrWhenSteppedTo)
{
    TemporaryFolder folder;
    QuillwaveTemplateAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    AlertRecorder alerts{presets};
    const auto current = folder.write("A.qw", presetText(record("Depth", "75")));
    setValues(processor, nonDefaultValues());
    presets.loadPreset(current);
    const auto looping = folder.write("B.qw", presetText(record("Size", "7") + "<?x?>a"));

    // A.qw stays the current preset after each refusal, so with only two presets in the folder the
    // steps forward and back both lead to B.qw again. Its Size record stands before the looping
    // part and must not be applied.
    presets.loadPreset(looping);
    presets.loadNextPreset();
    presets.loadPreviousPreset();
    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(presets.getCurrentPresetPath(), current.getFullPathName());
    EXPECT_TRUE(alerts.alerts.empty());
}
} // namespace

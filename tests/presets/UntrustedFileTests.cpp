#include "PresetTestSupport.h"

#include "presets/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace presettest;

/** What a preset path names instead of a preset file. */
enum class Special
{
    fifo,
    linkToDevZero,
    folder,
    linkToFolder,
    linkToFifo,
    oneByteTooLarge
};

struct SpecialCase
{
    const char* name;
    Special kind;
};

std::ostream& operator<<(std::ostream& out, const SpecialCase& c)
{
    return out << c.name;
}

/** A well-formed preset setting Size to 7, padded with white space to the given size. */
std::string presetOfSize(size_t size)
{
    auto text = presetText(record("Size", "7")).toStdString();
    text.resize(size, ' ');
    return text;
}

void makeSpecial(const juce::File& file, Special kind)
{
    const auto path = file.getFullPathName().toStdString();
    const auto beside = file.getSiblingFile("target-of-" + file.getFileName());
    switch (kind)
    {
    case Special::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case Special::linkToDevZero:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
    case Special::folder:
        ASSERT_TRUE(file.createDirectory().wasOk());
        break;
    case Special::linkToFolder:
        ASSERT_TRUE(beside.createDirectory().wasOk());
        ASSERT_EQ(::symlink(beside.getFullPathName().toRawUTF8(), path.c_str()), 0);
        break;
    case Special::linkToFifo:
        ASSERT_EQ(::mkfifo(beside.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_EQ(::symlink(beside.getFullPathName().toRawUTF8(), path.c_str()), 0);
        break;
    case Special::oneByteTooLarge:
    {
        const auto text = presetOfSize(quillwave::maxDocumentFileBytes + 1);
        ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
        break;
    }
    }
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
    quillwave::PresetManager& presets = processor.getPresetManager();
    AlertRecorder alerts{presets};
    juce::File current;
};

TEST_P(SpecialPresetFiles, AreRefusedWithoutBlockingFromTheDialog)
{
    const auto special = folder.child("B.qw");
    makeSpecial(special, GetParam().kind);
    presets.loadPreset(special);
    expectUnchanged();
}

TEST_P(SpecialPresetFiles, AreRefusedWithoutBlockingWhenSteppedTo)
{
    makeSpecial(folder.child("B.qw"), GetParam().kind);
    if (!folder.child("B.qw").isDirectory())
    {
        presets.loadNextPreset();
        expectUnchanged();
        presets.loadPreviousPreset();
        expectUnchanged();
    }
    EXPECT_FALSE(quillwave::isRegularFile(folder.child("B.qw")) &&
                 GetParam().kind != Special::oneByteTooLarge);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialPresetFiles,
                         testing::Values(SpecialCase{"Fifo", Special::fifo},
                                         SpecialCase{"LinkToDevZero", Special::linkToDevZero},
                                         SpecialCase{"Folder", Special::folder},
                                         SpecialCase{"LinkToFolder", Special::linkToFolder},
                                         SpecialCase{"LinkToFifo", Special::linkToFifo},
                                         SpecialCase{"OneByteTooLarge", Special::oneByteTooLarge}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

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
    ASSERT_EQ(chunk.getSize(), 38u);
    processor.setStateInformation(chunk.getData(), (int)chunk.getSize());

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

    presets.loadPreset(looping);
    presets.loadNextPreset();
    presets.loadPreviousPreset();
    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(presets.getCurrentPresetPath(), current.getFullPathName());
    EXPECT_TRUE(alerts.alerts.empty());
}
} // namespace

/*
 * Checks the settings store against a real file under a temporary home folder. A store reads the
 * file into its own copy when it is created, answers reads from that copy, and writes the file
 * during setValue when a value changes. Tests observe this by inspecting or deleting the file and
 * by opening further stores over it.
 */
#include "PresetTestSupport.h"
#include "TemporaryHome.h"

#include "presets/SettingsManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{

/** Each test has a temporary HOME of its own. */
class Settings : public testing::Test
{
protected:
    [[nodiscard]] juce::File settingsFile() const { return home.settingsFile(); }

    // As a fixture member this is set up before any store in a test body is created and outlives
    // it, so no store touches the real home folder.
    testsupport::TemporaryHome home;
};

TEST_F(Settings, ReadsTheDefaultWithoutAFileAndCreatesNothing)
{
    SettingsManager settings;
    EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
    EXPECT_FALSE(home.child(".config").exists());
}

TEST_F(Settings, FirstWriteCreatesTheFoldersAndAnXmlFileAtOnce)
{
    SettingsManager settings;
    settings.setValue("EditorScale", 1.4);

    // The store is still alive here, so the write came from setValue itself and not from its
    // destructor.
    ASSERT_TRUE(settingsFile().existsAsFile()) << settingsFile().getFullPathName();
    const auto document = juce::parseXML(settingsFile());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "PROPERTIES");
    const auto* entry = document->getChildByAttribute("name", "EditorScale");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getTagName(), "VALUE");
    EXPECT_DOUBLE_EQ(entry->getDoubleAttribute("val"), 1.4);
    EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.4);
}

TEST_F(Settings, ValueSurvivesIntoTheNextInstance)
{
    {
        // The inner scope destroys the first store before the next one opens the file.
        SettingsManager settings;
        settings.setValue("EditorScale", 1.8);
    }
    SettingsManager later;
    EXPECT_DOUBLE_EQ(later.getDoubleValue("EditorScale", 1.0), 1.8);
}

TEST_F(Settings, SameValueTwiceWritesTheFileOnce)
{
    SettingsManager settings;
    settings.setValue("EditorScale", 1.2);
    // Deleting the file turns it into a probe: if it comes back, a write happened. The repeated
    // 1.2 must not bring it back, while the new 1.6 must.
    ASSERT_TRUE(settingsFile().deleteFile());
    settings.setValue("EditorScale", 1.2);
    EXPECT_FALSE(settingsFile().exists());
    settings.setValue("EditorScale", 1.6);
    EXPECT_TRUE(settingsFile().existsAsFile());
}

TEST_F(Settings, DamagedFileIsNeverOverwrittenAndReadsTheDefault)
{
    // The text stops inside a tag, so it cannot be parsed even though 1.6 is readable in it.
    const juce::String damaged = "<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"";
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(settingsFile().replaceWithText(damaged));
    {
        SettingsManager settings;
        EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
        settings.setValue("EditorScale", 2.0);
        // The new value is not kept in memory either, so reads still give the default.
        EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
        EXPECT_EQ(settingsFile().loadFileAsString(), damaged);
    }
    // Repeated after the store is gone, because its destructor could also have written the file.
    EXPECT_EQ(settingsFile().loadFileAsString(), damaged);
}

TEST_F(Settings, SecondInstanceKeepsItsOwnCopyAndTheLastSaveWins)
{
    SettingsManager first;
    first.setValue("EditorScale", 1.2);
    SettingsManager second;
    EXPECT_DOUBLE_EQ(second.getDoubleValue("EditorScale", 1.0), 1.2);

    // The second store still answers 1.2, since it does not read the file again after it was
    // created.
    first.setValue("EditorScale", 1.4);
    EXPECT_DOUBLE_EQ(second.getDoubleValue("EditorScale", 1.0), 1.2);

    second.setValue("EditorScale", 1.8);
    EXPECT_DOUBLE_EQ(first.getDoubleValue("EditorScale", 1.0), 1.4);
    // A new store reads what was saved last, 1.8, while the first keeps its own 1.4.
    SettingsManager third;
    EXPECT_DOUBLE_EQ(third.getDoubleValue("EditorScale", 1.0), 1.8);
}

TEST_F(Settings, KeysAreMatchedWithTheirLetterCase)
{
    SettingsManager settings;
    settings.setValue("EditorScale", 1.6);
    EXPECT_DOUBLE_EQ(settings.getDoubleValue("editorscale", 1.0), 1.0);
    settings.setValue("editorscale", 0.8);
    EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.6);
}

TEST_F(Settings, ProcessorOwnsAStoreOverTheSameFile)
{
    QuillwaveTemplateAudioProcessor processor;
    processor.getSettings().setValue("EditorScale", 0.8);
    EXPECT_TRUE(settingsFile().existsAsFile());
}
} // namespace

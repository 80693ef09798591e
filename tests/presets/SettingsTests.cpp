/*
 * Runs the settings store against a real file under a temporary HOME and checks both what it
 * answers and what lands on disk. A SettingsManager is given no path, so it has to arrive at the
 * same file as the fixture's settingsFile(). Tests end one instance, or build another beside it,
 * to see what was really saved. Refused documents carry a readable EditorScale of 1.6 while the
 * tests ask with a default of 1.0, so the answer shows whether the file was used. The last tests
 * change the file's mode to see when a write is held back and when it is made good.
 */
#include "PresetTestSupport.h"
#include "SpecialFiles.h"
#include "TemporaryHome.h"

#include "presets/RegularFile.h"
#include "presets/SettingsManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace
{

/** Each test has a temporary HOME of its own. */
class Settings : public testing::Test
{
protected:
    [[nodiscard]] juce::File settingsFile() const { return home.settingsFile(); }

    // A fixture member, so it exists before the test body runs and outlives every SettingsManager
    // built there, including whatever their destructors do to the file.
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

    // The file is examined while settings is still alive, so it must have been written by setValue
    // itself and not by the destructor.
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
    // With the file gone, a write becomes visible: a second setValue of 1.2 would bring the file
    // back if it saved again. The change to 1.6 afterwards shows that saving still works after the
    // deletion.
    ASSERT_TRUE(settingsFile().deleteFile());
    settings.setValue("EditorScale", 1.2);
    EXPECT_FALSE(settingsFile().exists());
    settings.setValue("EditorScale", 1.6);
    EXPECT_TRUE(settingsFile().existsAsFile());
}

TEST_F(Settings, DamagedFileIsNeverOverwrittenAndReadsTheDefault)
{
    // The text stops before the tag is closed. The value 1.6 can already be made out in it, so a
    // store that salvaged part of the file would answer 1.6 instead of the default 1.0.
    const juce::String damaged = "<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"";
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(settingsFile().replaceWithText(damaged));
    {
        SettingsManager settings;
        EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
        settings.setValue("EditorScale", 2.0);
        EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
        EXPECT_EQ(settingsFile().loadFileAsString(), damaged);
    }
    // Compared again once the store is gone, because a destructor that flushed unsaved values
    // could still replace the text.
    EXPECT_EQ(settingsFile().loadFileAsString(), damaged);
}

TEST_F(Settings, SecondInstanceKeepsItsOwnCopyAndTheLastSaveWins)
{
    SettingsManager first;
    first.setValue("EditorScale", 1.2);
    SettingsManager second;
    EXPECT_DOUBLE_EQ(second.getDoubleValue("EditorScale", 1.0), 1.2);

    first.setValue("EditorScale", 1.4);
    EXPECT_DOUBLE_EQ(second.getDoubleValue("EditorScale", 1.0), 1.2);

    second.setValue("EditorScale", 1.8);
    EXPECT_DOUBLE_EQ(first.getDoubleValue("EditorScale", 1.0), 1.4);
    SettingsManager third;
    EXPECT_DOUBLE_EQ(third.getDoubleValue("EditorScale", 1.0), 1.8);
}

TEST_F(Settings, KeysAreMatchedWithTheirLetterCase)
{
    SettingsManager settings;
    settings.setValue("EditorScale", 1.6);
    EXPECT_DOUBLE_EQ(settings.getDoubleValue("editorscale", 1.0), 1.0);
    // Writing the lower-case key must add an entry of its own; if it replaced the other, the next
    // read would give 0.8 instead of 1.6.
    settings.setValue("editorscale", 0.8);
    EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.6);
}

TEST_F(Settings, ProcessorOwnsAStoreOverTheSameFile)
{
    QuillwaveTemplateAudioProcessor processor;
    processor.getSettings().setValue("EditorScale", 0.8);
    EXPECT_TRUE(settingsFile().existsAsFile());
}
/** A settings file with the given text, and what a store over it must do: read the default,
    drop every write and never touch the file. */
class RefusedSettings : public Settings
{
protected:
    void writeFile(const std::string& bytes)
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE(settingsFile().replaceWithData(bytes.data(), bytes.size()));
    }

    // Compares the file's identity string, which covers inode, size and modification time down to
    // nanoseconds, so even a rewrite with the same bytes would show. It is compared once while the
    // store lives and once after its destructor. The second read expects 1.0, not 2.0: a refused
    // store does not keep the new value in memory either. The file must be in place before the
    // call.
    void expectRefused()
    {
        const auto before = specialtest::identity(settingsFile());
        {
            SettingsManager settings;
            EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
            settings.setValue("EditorScale", 2.0);
            EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.0);
            EXPECT_EQ(specialtest::identity(settingsFile()), before);
        }
        EXPECT_EQ(specialtest::identity(settingsFile()), before);
    }
};

TEST_F(RefusedSettings, InstructionFollowedByTextOnWhichTheParserLoops)
{
    writeFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE "
              "name=\"EditorScale\" val=\"1.6\"/><?x?>a</PROPERTIES>\n");
    expectRefused();
}

// Once its entities are decoded, the value of Other is an element holding an instruction followed
// by text. The looping pattern is therefore hidden in an attribute and would come to light only at
// a save.
TEST_F(RefusedSettings, StoredValueOnWhichTheParserWouldLoopWhenSaving)
{
    // The framework parses every stored value as XML again when it saves the file.
    writeFile("<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"/><VALUE name=\"Other\" "
              "val=\"&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/></PROPERTIES>");
    expectRefused();
}

TEST_F(RefusedSettings, TextThatIsNotUtf8)
{
    writeFile("<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"/><VALUE name=\"Other\" "
              "val=\"caf\xe9\"/></PROPERTIES>");
    expectRefused();
}

TEST_F(RefusedSettings, NestedDeeperThanTheLimit)
{
    writeFile("<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"/>" +
              juce::String::repeatedString("<a>", 5000).toStdString() + "</PROPERTIES>");
    expectRefused();
}

// The first string is built with an explicit length of 8, since it contains zero bytes and would
// otherwise end at the first of them.
TEST_F(RefusedSettings, BinaryPropertiesFile)
{
    // The framework would read this as its binary format; the store keeps to XML.
    writeFile(std::string("PROP\x01\x00\x00\x00", 8) + "EditorScale" + std::string(1, '\0') +
              "1.6" + std::string(1, '\0'));
    expectRefused();
}

class SpecialSettingsFiles : public RefusedSettings,
                             public testing::WithParamInterface<specialtest::SpecialCase>
{
};

TEST_P(SpecialSettingsFiles, AreRefusedWithoutBlocking)
{
    settingsFile().getParentDirectory().createDirectory();
    // A complete document followed by spaces, which XML allows after the root element. Its size,
    // one byte over the limit, is the only thing to refuse it for; if it were read, the store
    // would answer 1.6.
    std::string tooLarge = "<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.6\"/></PROPERTIES>";
    tooLarge.resize(quillwave::maxDocumentFileBytes + 1, ' ');
    specialtest::makeSpecial(settingsFile(), GetParam().kind, tooLarge);
    expectRefused();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFiles, specialtest::allKinds(),
                         specialtest::caseName());

// Masks off the file type bits and keeps the permissions with the set-id and sticky bits, so the
// result compares directly with a chmod argument. Unlike identity(), it follows a symbolic link.
mode_t modeOf(const juce::File& file)
{
    struct stat status
    {
    };
    EXPECT_EQ(::stat(file.getFullPathName().toRawUTF8(), &status), 0);
    return status.st_mode & 07777;
}

TEST_F(Settings, ReadOnlyFileIsKeptAsItIsAndWrittenOnceItIsWritableAgain)
{
    {
        SettingsManager settings;
        settings.setValue("EditorScale", 1.2);
    }
    ASSERT_EQ(::chmod(settingsFile().getFullPathName().toRawUTF8(), 0444), 0);
    const auto before = specialtest::identity(settingsFile());
    {
        SettingsManager settings;
        // A file that cannot be written is still read: 1.2 comes from disk. This is what sets it
        // apart from a refused file, which gives the default.
        EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.2);
        // A failed write: the value stays in memory, the file and its permissions stay.
        settings.setValue("EditorScale", 1.6);
        EXPECT_DOUBLE_EQ(settings.getDoubleValue("EditorScale", 1.0), 1.6);
        EXPECT_EQ(specialtest::identity(settingsFile()), before);
        EXPECT_EQ(modeOf(settingsFile()), 0444u);

        // Writable again: the next write, whatever its value, saves what is unsaved.
        ASSERT_EQ(::chmod(settingsFile().getFullPathName().toRawUTF8(), 0644), 0);
        // The value equals the one in memory, and a saved value set again is not written. It has
        // to be written here because the earlier save of 1.6 failed and is still outstanding.
        settings.setValue("EditorScale", 1.6);
        // Built while settings is still alive, so 1.6 must have reached the file through setValue
        // and not at destruction.
        SettingsManager reader;
        EXPECT_DOUBLE_EQ(reader.getDoubleValue("EditorScale", 1.0), 1.6);
    }
}

// The store is destroyed with 1.8 unsaved. Its destructor must not force the value out by
// replacing the file or changing its mode, so the identity and the mode are compared only after
// the scope has ended.
TEST_F(Settings, ReadOnlyFileIsNotWrittenWhenTheStoreGoes)
{
    {
        SettingsManager settings;
        settings.setValue("EditorScale", 1.2);
    }
    ASSERT_EQ(::chmod(settingsFile().getFullPathName().toRawUTF8(), 0444), 0);
    const auto before = specialtest::identity(settingsFile());
    {
        SettingsManager settings;
        settings.setValue("EditorScale", 1.8);
    }
    EXPECT_EQ(specialtest::identity(settingsFile()), before);
    EXPECT_EQ(modeOf(settingsFile()), 0444u);
}

TEST_F(Settings, AWrittenFileKeepsItsPermissions)
{
    {
        SettingsManager settings;
        settings.setValue("EditorScale", 1.2);
    }
    ASSERT_EQ(::chmod(settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    SettingsManager settings;
    settings.setValue("EditorScale", 1.4);
    // A save that put a newly created file in place of the old one without copying its mode would
    // show here. The reader then confirms that a save did take place.
    EXPECT_EQ(modeOf(settingsFile()), 0600u);
    SettingsManager reader;
    EXPECT_DOUBLE_EQ(reader.getDoubleValue("EditorScale", 1.0), 1.4);
}
} // namespace

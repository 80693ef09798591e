/*
 * Steps a preset manager forwards and backwards through the preset files of the current folder and
 * checks which file ends up loaded. Order ignores letter case and wraps at both ends, and the
 * current path is the only position the steps start from. When that path no longer matches a
 * listed file, stepping goes to the factory default the manager was constructed with. The second
 * half repeats full rounds over folders whose names differ mainly in case, to show that the order
 * is complete and reversible.
 */
#include "PresetTestSupport.h"
#include "TestMessageLoop.h"

#include "processor/ProductConstants.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using namespace presettest;

/** A factory folder holding b.qw, Default.qw and A.qw, each setting Size to its own value, and a
    preset manager whose factory default is that folder's Default.qw. */
class PresetStepping : public testing::Test
{
protected:
    // Runs after all members are constructed, so the manager is created while its default file
    // does not exist yet.
    PresetStepping()
    {
        for (const auto& [name, size] : sizes)
            folder.write("Factory/" + name + ".qw", presetText(record("Size", juce::String(size))));
    }

    [[nodiscard]] juce::String currentName() const { return presets.getCurrentPresetName(); }
    [[nodiscard]] juce::File factoryFile(const juce::String& name) const
    {
        return folder.child("Factory/" + name);
    }

    // The different sizes reveal which file was really loaded, apart from the name the manager
    // reports. The names are chosen so that byte order (A, Default, b) differs from the expected
    // order (A, b, Default).
    const std::map<juce::String, float> sizes{{"b", 20.0f}, {"Default", 30.0f}, {"A", 10.0f}};
    TemporaryFolder folder;
    QuillwaveTemplateAudioProcessor processor;
    // A manager separate from the processor's own, working on the same parameter state. Its
    // initialiser uses processor and folder, so both must stay declared above it.
    quillwave::PresetManager presets{processor.getValueTreeState(),
                                     folder.child("Factory/Default.qw").getFullPathName()};
};

// Naming the default must not load it: the path is set although every parameter simply has its
// default value.
TEST(PresetManagerStart, NewInstanceNamesTheFactoryDefaultAndReadsNoFile)
{
    QuillwaveTemplateAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    EXPECT_EQ(presets.getCurrentPresetPath(), quillwave::defaultPresetPath);
    EXPECT_FALSE(presets.getCurrentPresetPath().containsChar('\\'));
    EXPECT_EQ(presets.getCurrentPresetName(), "Default");
    for (auto* p : processor.getParameters())
        EXPECT_FLOAT_EQ(p->getValue(), p->getDefaultValue());
}

// Adds four things that must not be listed: another extension, a preset in a subfolder, a name
// that merely contains .qw, and a folder whose name ends in .qw.
TEST_F(PresetStepping, ListsOnlyMatchingFilesDirectlyInTheCurrentFolder)
{
    folder.write("Factory/notes.txt", "not a preset");
    folder.write("Factory/Deeper/Hidden.qw", presetText(record("Size", "99")));
    folder.write("Factory/Old.qw.bak", presetText(record("Size", "98")));
    folder.child("Factory/Folder.qw").createDirectory();

    juce::StringArray names;
    for (const auto& file : presets.getPresetFiles())
        names.add(file.getFileName());
    // Sorted here because this test is about which files are listed, not in what order
    // getPresetFiles returns them.
    names.sort(true);
    EXPECT_EQ(names.joinIntoString(","), "A.qw,b.qw,Default.qw");
}

// The manager starts at Default, the last of the three, so the very first step already wraps round
// to A.
TEST_F(PresetStepping, NextAndPreviousFollowTheOrderIgnoringCaseAndWrap)
{
    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "A");
    EXPECT_FLOAT_EQ(value(processor, "Size"), 10.0f);
    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "b");
    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "Default");
    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "A");

    presets.loadPreviousPreset();
    EXPECT_EQ(currentName(), "Default");
    EXPECT_FLOAT_EQ(value(processor, "Size"), 30.0f);
    presets.loadPreviousPreset();
    EXPECT_EQ(currentName(), "b");
    EXPECT_FLOAT_EQ(value(processor, "Size"), 20.0f);
}

TEST_F(PresetStepping, PreviousFromTheStartUpDefaultLoadsB)
{
    presets.loadPreviousPreset();
    EXPECT_EQ(currentName(), "b");
    EXPECT_EQ(presets.getCurrentPresetPath(), factoryFile("b.qw").getFullPathName());
}

TEST_F(PresetStepping, CurrentPathDifferingInLetterCaseOrSeparatorsIsFound)
{
    const auto factory = folder.child("Factory").getFullPathName();
    for (const auto& spelling : {factory + "/DEFAULT.QW", factory + "//Default.qw",
                                 factory + "/./Default.qw", factory + "/../Factory/default.qw"})
    {
        SCOPED_TRACE(spelling);
        presets.setCurrentPresetPath(spelling);
        // From Default the next file is A. If the spelling were not recognised, the fallback would
        // load Default instead, so reaching A proves the match.
        presets.loadNextPreset();
        EXPECT_EQ(currentName(), "A");
    }
#if JUCE_WINDOWS
    presets.setCurrentPresetPath(factory.replaceCharacter('\\', '/') + "/b.qw");
    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "Default");
#endif
}

TEST_F(PresetStepping, StaysInsideTheUserFolder)
{
    folder.write("User/Mine.qw", presetText(record("Size", "55")));
    folder.write("User/Yours.qw", presetText(record("Size", "66")));
    presets.loadPreset(folder.child("User/Mine.qw"));
    // Four steps through two files make two full rounds and end on Mine again; a step back then
    // wraps to Yours.
    for (int step = 0; step < 4; ++step)
    {
        presets.loadNextPreset();
        EXPECT_EQ(presets.getCurrentPresetFolder(), folder.child("User"));
    }
    EXPECT_EQ(currentName(), "Mine");
    presets.loadPreviousPreset();
    EXPECT_EQ(currentName(), "Yours");
}

// Other presets remain in the user folder, yet stepping does not pick a neighbour of the deleted
// file: both directions go to the factory default, whose Size is 30.
TEST_F(PresetStepping, DeletedCurrentFileFallsBackToTheFactoryDefault)
{
    folder.write("User/One.qw", presetText(record("Size", "55")));
    folder.write("User/Two.qw", presetText(record("Size", "66")));
    folder.write("User/Three.qw", presetText(record("Size", "77")));
    presets.loadPreset(folder.child("User/Two.qw"));
    ASSERT_TRUE(folder.child("User/Two.qw").deleteFile());

    presets.loadNextPreset();
    EXPECT_EQ(presets.getCurrentPresetPath(), factoryFile("Default.qw").getFullPathName());
    EXPECT_FLOAT_EQ(value(processor, "Size"), 30.0f);

    presets.loadPreset(folder.child("User/One.qw"));
    ASSERT_TRUE(folder.child("User/One.qw").deleteFile());
    presets.loadPreviousPreset();
    EXPECT_EQ(currentName(), "Default");
}

// With the fallback file gone too, a step has nothing to load, so the name stays "Gone" and Size
// stays 55.
TEST_F(PresetStepping, MissingFactoryDefaultLeavesEverythingAsItWas)
{
    folder.write("User/Gone.qw", presetText(record("Size", "55")));
    presets.loadPreset(folder.child("User/Gone.qw"));
    ASSERT_TRUE(factoryFile("Default.qw").deleteFile());
    ASSERT_TRUE(folder.child("User/Gone.qw").deleteFile());

    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "Gone");
    EXPECT_FLOAT_EQ(value(processor, "Size"), 55.0f);
}

// Loose.xml exists and holds a valid preset, but its extension keeps it out of the listing, so it
// counts as not found even with Other.qw beside it.
TEST_F(PresetStepping, NonMatchingCurrentNameFallsBackToTheFactoryDefault)
{
    folder.write("User/Loose.xml", presetText(record("Size", "55")));
    folder.write("User/Other.qw", presetText(record("Size", "66")));
    presets.setCurrentPresetPath(folder.child("User/Loose.xml").getFullPathName());
    presets.loadNextPreset();
    EXPECT_EQ(presets.getCurrentPresetPath(), factoryFile("Default.qw").getFullPathName());
}

TEST_F(PresetStepping, SingleFileIsReloadedWithOneChangeMessageEachStep)
{
    folder.write("Solo/Only.qw", presetText(record("Size", "55")));
    presets.loadPreset(folder.child("Solo/Only.qw"));
    ChangeCounter changes{presets};

    // Moving Size away first makes the reload visible: only reading the file again brings back 55.
    setValue(processor, "Size", 1.0f);
    presets.loadNextPreset();
    EXPECT_FLOAT_EQ(value(processor, "Size"), 55.0f);
    // Each message is awaited before the next step, because a ChangeBroadcaster merges changes
    // that are still undelivered into one callback; two quick steps could count as one.
    EXPECT_TRUE(testloop::runUntil([&] { return changes.count == 1; }));

    setValue(processor, "Size", 2.0f);
    presets.loadPreviousPreset();
    EXPECT_FLOAT_EQ(value(processor, "Size"), 55.0f);
    EXPECT_TRUE(testloop::runUntil([&] { return changes.count == 2; }));
    EXPECT_EQ(currentName(), "Only");
}

// Loading by full path works in such a folder, but listing it gives no files, so the current
// preset is not found and a step leads to the factory default.
TEST_F(PresetStepping, FolderNameWithASemicolonIsSplitAndFallsBack)
{
    folder.write("a;b/First.qw", presetText(record("Size", "55")));
    folder.write("a;b/Second.qw", presetText(record("Size", "66")));
    presets.loadPreset(folder.child("a;b/First.qw"));
    ASSERT_EQ(currentName(), "First");
    EXPECT_TRUE(presets.getPresetFiles().isEmpty());
    presets.loadNextPreset();
    EXPECT_EQ(currentName(), "Default");
}
} // namespace

namespace
{
using namespace presettest;

/** Names of the preset files in one folder, some differing only in letter case. */
struct NameSet
{
    // Also becomes the test name, so it may hold only letters and digits.
    const char* label;
    std::vector<const char*> names;
};

std::ostream& operator<<(std::ostream& out, const NameSet& set)
{
    return out << set.label;
}

class SteppingRounds : public testing::TestWithParam<NameSet>
{
protected:
    // The names are UTF-8 bytes, some beyond ASCII, hence fromUTF8. Every file sets the same Size
    // because these tests compare paths only.
    SteppingRounds()
    {
        for (const auto* name : GetParam().names)
            files.push_back(folder.write("Presets/" + juce::String::fromUTF8(name) + ".qw",
                                         presetText(record("Size", "50"))));
    }

    /** The paths one round of steps visits from the file, the start not counted. */
    std::vector<juce::String> roundFrom(const juce::File& start, int step)
    {
        presets.loadPreset(start);
        EXPECT_EQ(presets.getCurrentPresetPath(), start.getFullPathName());
        std::vector<juce::String> visited;
        // Takes as many steps as there are files, so a correct round ends on the start file
        // itself.
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (step > 0)
                presets.loadNextPreset();
            else
                presets.loadPreviousPreset();
            visited.push_back(presets.getCurrentPresetPath());
        }
        return visited;
    }

    TemporaryFolder folder;
    std::vector<juce::File> files;
    QuillwaveTemplateAudioProcessor processor;
    // No file is written at this default path. If a step failed to find the current file, the path
    // would stay put and the round would show a repeated entry.
    quillwave::PresetManager presets{processor.getValueTreeState(),
                                     folder.child("Factory/Default.qw").getFullPathName()};
};

TEST_P(SteppingRounds, EveryFileOnceARoundInBothDirectionsFromEveryStart)
{
    // The folder must really hold every name, letter case included.
    presets.loadPreset(files.front());
    // Where the file system ignores case, names such as "a" and "A" share one file, the listing
    // comes out shorter than the set, and the test stops here.
    ASSERT_EQ((size_t)presets.getPresetFiles().size(), files.size());

    std::set<juce::String> all;
    for (const auto& file : files)
        all.insert(file.getFullPathName());

    for (const auto& start : files)
    {
        SCOPED_TRACE(start.getFileName());
        const auto forward = roundFrom(start, 1);
        const auto backward = roundFrom(start, -1);

        // The round has as many entries as there are files, so equal sets mean that each file was
        // visited exactly once.
        EXPECT_EQ(std::set<juce::String>(forward.begin(), forward.end()), all);
        EXPECT_EQ(forward.back(), start.getFullPathName());
        // Backward visits the same files in the opposite order and also ends at the start.
        std::vector<juce::String> reversed(forward.rbegin() + 1, forward.rend());
        // The start file, last in forward, was skipped by rbegin() + 1 and is put back at the end.
        // For files a, b, c started at a, forward is b, c, a and the expected backward round is c,
        // b, a.
        reversed.push_back(start.getFullPathName());
        EXPECT_EQ(backward, reversed);
    }
}

// The underscore lies between the upper and lower case letters in ASCII, so its place depends on
// which case a comparison folds to. In the last set one literal is split because a b directly
// after \xa4 would be read as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    NamesDifferingInCase, SteppingRounds,
    testing::Values(NameSet{"CaseOrderDiffersFromByteOrder", {"B", "a", "_c", "C1", "b2"}},
                    NameSet{"OnlyCase", {"a", "A"}},
                    NameSet{"PairsOfTwoLetters", {"b", "a", "B", "A"}},
                    NameSet{"CaseAtEachPosition", {"Ab", "aB", "ab", "AB", "a"}},
                    NameSet{"UnderscoreBetweenTheCases", {"a_b", "A_B", "aB", "_a", "a"}},
                    NameSet{"SpacesAndLongerNames", {"x x", "X X", "x", "X", "xx", "XX x"}},
                    NameSet{"BeyondAscii",
                            {"\xc3\xa4", "\xc3\x84", "a", "A",
                             "\xc3\xa4"
                             "b"}}),
    [](const auto& set) { return std::string(set.param.label); });
} // namespace

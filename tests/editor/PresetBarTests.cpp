/*
 * Drives the preset bar through real mouse events on the editor window and checks what it loads,
 * saves, reveals and displays. The fixture builds a small preset tree and gives the bar a chooser
 * factory and a file revealer that record their calls. The factory's dialogs open inside the
 * editor window, where helpers find them as the current modal component, type a path and press a
 * button. Loads take effect at once, but the displayed name follows by message, so tests run the
 * message loop before they expect a new name. Parameterised tests cover abandoned dialogs, the
 * start file for saving and the modifier keys.
 */
#include "EditorTestSupport.h"

#include "processor/ProductConstants.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
using presettest::presetText;
using presettest::record;

/** Depth-first search for a descendant of the given type that satisfies the condition. */
template <typename Wanted>
Wanted* findDescendant(
    juce::Component& root,
    const std::function<bool(Wanted&)>& condition = [](Wanted&) { return true; })
{
    // A child is tested before its own descendants, and the root itself is not tested. The result
    // is null when nothing matches.
    for (auto* child : root.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*>(child); wanted != nullptr && condition(*wanted))
            return wanted;
        if (auto* deeper = findDescendant<Wanted>(*child, condition))
            return deeper;
    }
    return nullptr;
}

/** The file dialog open at the moment: the framework's own, which the tests ask for in place of
    the operating system's so they can answer it as a user would; it lies in the editor window. */
juce::FileChooserDialogBox* openDialog()
{
    // Null both when nothing is modal and when the modal component is of another type, so callers
    // can use it to ask whether a dialog is open.
    return dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
}

// The reference lives only as long as the dialog. A dialog without a browser throws, which fails
// the test rather than handing back a null reference.
juce::FileBrowserComponent& browserOf(juce::FileChooserDialogBox& dialog)
{
    auto* browser = findDescendant<juce::FileBrowserComponent>(dialog);
    if (browser == nullptr)
        throw std::runtime_error("the dialog has no file browser");
    return *browser;
}

// Presses the button with exactly this text and waits until the dialog is gone; the dialog
// reference must not be used after that. A failed ASSERT leaves only this helper, not the test
// that called it.
void pressDialogButton(juce::FileChooserDialogBox& dialog, const juce::String& text)
{
    auto* button = findDescendant<juce::TextButton>(dialog, [&text](juce::TextButton& b)
                                                    { return b.getButtonText() == text; });
    ASSERT_NE(button, nullptr) << text;
    // The click is posted as a message, not carried out here, so nothing happens until the loop
    // runs on the next line.
    button->triggerClick();
    ASSERT_TRUE(testloop::runUntil([] { return openDialog() == nullptr; })) << "still open";
    // Gives messages still queued when the dialog closed time to be handled before the caller
    // looks at the result.
    testloop::runFor(50);
}

/** Types the file into the open dialog (as a full path) without confirming it. */
void typeFile(const juce::File& file)
{
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    browserOf(*dialog).setFileName(file.getFullPathName());
    testloop::runFor(50);
}

/** Types the file into the open dialog and confirms it with the dialog's action button. */
void choose(const juce::File& file)
{
    typeFile(file);
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Asking the browser for the button's text lets one helper confirm both load and save dialogs,
    // whose buttons are labelled differently.
    pressDialogButton(*dialog, browserOf(*dialog).getActionVerb());
}

void cancelDialog()
{
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    pressDialogButton(*dialog, "Cancel");
}

/** A preset tree of the test's own: Factory A and B, User U and one file elsewhere, each with its
    own Size. */
class PresetBar : public editortest::DesktopEditorFixture
{
protected:
    // What the bar asked the chooser factory for, kept so that tests can check it after the dialog
    // has opened or closed.
    struct DialogRequest
    {
        juce::String title;
        juce::File startFile;
    };

    void SetUp() override
    {
        DesktopEditorFixture::SetUp();
        // A skip in the base class returns only from the base class's SetUp. Without this check
        // the code below would go on to open a window with no display.
        if (IsSkipped())
            return;

        // The four sizes differ, so the Size parameter alone tells which file was loaded: 10 for
        // A, 20 for B, 40 for U and 60 for E.
        factoryA = presets.write("Presets/Factory/A.qw", presetText(record("Size", "10")));
        factoryB = presets.write("Presets/Factory/B.qw", presetText(record("Size", "20")));
        userU = presets.write("Presets/User/U.qw", presetText(record("Size", "40")));
        elsewhere = presets.write("Elsewhere/E.qw", presetText(record("Size", "60")));

        // Opens the editor, which must exist before its bar can be fetched. The two hooks below
        // are set on this editor's bar only; an editor that a test opens later is not given them
        // here.
        showEditor();
        auto& bar = content().getPresetController();
        bar.setChooserFactory(
            [this](const juce::String& title, const juce::File& startFile)
            {
                // Recorded before the chooser is built, so a request counts even if no dialog
                // appears.
                requests.push_back({title, startFile});
                // Inside the editor window rather than a window of its own: the window manager
                // would wait for a click to place a new window of a fixed size.
                return std::make_unique<juce::FileChooser>(title, startFile, "*.qw", false, false,
                                                           editor.get());
            });
        // Only notes the file, so no file manager starts during the tests.
        bar.setFileRevealer([this](const juce::File& file) { revealed.push_back(file); });
    }

    /** Makes the file the current preset as a load from elsewhere would, and lets the bar hear
        of it. */
    void makeCurrent(const juce::File& file)
    {
        processor->getPresetManager().loadPreset(file);
        testloop::runFor(50);
    }

    // Compares the drawing of the name button, child 0 of the content, so it tells what the window
    // shows at this moment and not what the preset manager holds.
    [[nodiscard]] bool showsName(const juce::String& expected)
    {
        return editortest::showsText(child(0), expected);
    }
    [[nodiscard]] float size() { return presettest::value(*processor, "Size"); }
    [[nodiscard]] juce::String currentPath()
    {
        return processor->getPresetManager().getCurrentPresetPath();
    }

    // Centres of the bar's buttons in the content.
    static constexpr juce::Point<float> name{227.0f, 25.0f};
    // Derived from the buttons' bounds: this one starts at (343, 16) and is 20 by 20, so its
    // centre is (353, 26). The points must move along with the layout.
    static constexpr juce::Point<float> previous{353.0f, 26.0f};
    static constexpr juce::Point<float> next{378.0f, 26.0f};
    static constexpr juce::Point<float> load{403.0f, 26.0f};
    static constexpr juce::Point<float> save{430.0f, 26.0f};

    // Holds the preset files of one test; paths given to write and child are relative to it.
    presettest::TemporaryFolder presets;
    juce::File factoryA, factoryB, userU, elsewhere;
    std::vector<DialogRequest> requests;
    std::vector<juce::File> revealed;
};

// Separates the two effects of a press: the parameters change within the click, while the name is
// redrawn only after the message loop has run. The name checks placed before runFor therefore
// expect the old name on purpose.
TEST_F(PresetBar, NextAndPreviousShowTheNewNameOnlyWhenTheChangeMessageArrives)
{
    EXPECT_TRUE(showsName("Default"));
    makeCurrent(factoryA);
    EXPECT_TRUE(showsName("A"));

    click(next);
    EXPECT_EQ(size(), 20.0f) << "B is loaded on the press";
    EXPECT_TRUE(showsName("A"));
    testloop::runFor(50);
    EXPECT_TRUE(showsName("B"));

    click(previous);
    EXPECT_EQ(size(), 10.0f);
    EXPECT_TRUE(showsName("B"));
    testloop::runFor(50);
    EXPECT_TRUE(showsName("A"));
    EXPECT_TRUE(requests.empty());
}

TEST_F(PresetBar, LoadButtonOpensTheLoadDialogAtThePresetFolderAndLoadsTheChoice)
{
    click(load);
    // No loop run is needed first, because the bar calls the factory during the click itself.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Load Preset");
    // The load button starts at the preset folder, whereas a plain press on the name starts at the
    // current preset.
    EXPECT_EQ(requests[0].startFile, juce::File(quillwave::presetFolderPath));
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->getName(), "Load Preset");
    EXPECT_FALSE(browserOf(*openDialog()).isSaveMode());

    choose(userU);
    EXPECT_EQ(size(), 40.0f);
    EXPECT_EQ(juce::File(currentPath()), userU);
    EXPECT_TRUE(showsName("U"));
}

TEST_F(PresetBar, SaveButtonOpensTheSaveDialogAndSavesToTheChoice)
{
    makeCurrent(factoryA);
    // Leaves the processor with a value that none of the files holds, so only saving the present
    // state can put 77 into the new file.
    presettest::setValue(*processor, "Size", 77.0f);

    click(save);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save Preset");
    // The current preset is Factory/A.qw, but the dialog proposes the same file name under User.
    // No such file exists yet; only the proposed path is checked.
    EXPECT_EQ(requests[0].startFile, presets.child("Presets/User/A.qw"));
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_TRUE(browserOf(*openDialog()).isSaveMode());

    const auto mine = presets.child("Presets/User/Mine.qw");
    choose(mine);
    ASSERT_TRUE(mine.existsAsFile());
    EXPECT_EQ(juce::File(currentPath()), mine);
    EXPECT_TRUE(showsName("Mine"));

    // What was saved loads back.
    presettest::setValue(*processor, "Size", 5.0f);
    // Size was set to 5 just before, so reading 77 afterwards proves that it came from the file.
    processor->getPresetManager().loadPreset(mine);
    EXPECT_EQ(size(), 77.0f);
}

TEST_F(PresetBar, AStateRestoredOnAnotherThreadShowsItsPresetOnceTheMessageArrives)
{
    // A second processor serves only to produce a state that names B as its preset.
    QuillwaveTemplateAudioProcessor other;
    other.getPresetManager().setCurrentPresetPath(factoryB.getFullPathName());
    juce::MemoryBlock state;
    other.getStateInformation(state);

    std::thread host([&]
                     { processor->setStateInformation(state.getData(), (int)state.getSize()); });
    // The join ends the other thread before the checks, so they read a finished restore. The path
    // is already B's, while the name still says Default because the message loop has not run
    // since.
    host.join();
    EXPECT_EQ(juce::File(currentPath()), factoryB);
    EXPECT_TRUE(showsName("Default"));

    testloop::runFor(50);
    EXPECT_TRUE(showsName("B"));
}

struct Opening
{
    const char* name;
    juce::Point<float> where;
};

// Starts its tests with a dialog open and a file typed but not confirmed, so anything that changes
// afterwards came from a dialog that was never accepted.
class DialogLeftOpen : public PresetBar, public testing::WithParamInterface<Opening>
{
protected:
    void SetUp() override
    {
        PresetBar::SetUp();
        if (IsSkipped())
            return;
        makeCurrent(factoryA);
        // No preset file holds 33, so an unwanted load of any of them would show in Size.
        presettest::setValue(*processor, "Size", 33.0f);
        click(GetParam().where);
        ASSERT_NE(openDialog(), nullptr);
        // What a user would choose: a preset to load or a new file to save.
        typeFile(GetParam().where == save ? presets.child("Presets/User/New.qw") : userU);
    }

    // Needs an open editor, because it also checks the drawn name.
    void expectNothingChanged()
    {
        EXPECT_EQ(size(), 33.0f);
        EXPECT_EQ(juce::File(currentPath()), factoryA);
        EXPECT_TRUE(showsName("A"));
        EXPECT_FALSE(presets.child("Presets/User/New.qw").exists());
    }
};

TEST_P(DialogLeftOpen, CancellingChangesNothing)
{
    cancelDialog();
    expectNothingChanged();
}

// The dialog has the editor as its parent, so it must vanish with it. Running the loop afterwards
// gives a late result the chance to arrive, and it must neither load U nor create New.qw.
TEST_P(DialogLeftOpen, ClosingTheEditorLosesTheDialogAndItsResult)
{
    closeEditor();
    EXPECT_EQ(openDialog(), nullptr);
    testloop::runFor(100);
    // The values are checked one by one here, since expectNothingChanged would draw the name
    // button of an editor that is closed.
    EXPECT_EQ(size(), 33.0f);
    EXPECT_EQ(juce::File(currentPath()), factoryA);
    EXPECT_FALSE(presets.child("Presets/User/New.qw").exists());

    // A new window shows the same preset.
    openEditor();
    EXPECT_TRUE(showsName("A"));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogLeftOpen,
                         testing::Values(Opening{"LoadButton", {403.0f, 26.0f}},
                                         Opening{"SaveButton", {430.0f, 26.0f}},
                                         Opening{"Name", {227.0f, 25.0f}}),
                         editortest::CaseName());

// One case of the rule that a factory preset is saved to the matching path under User, while other
// files keep their own path.
struct SaveStart
{
    const char* name;
    // The current preset, below the test's folder; empty for a fresh instance's default.
    const char* current;
    // The expected start file, below the test's folder; empty for the default's User twin.
    const char* expected;
};

class SaveDialogStart : public PresetBar, public testing::WithParamInterface<SaveStart>
{
};

TEST_P(SaveDialogStart, IsTheCurrentPresetOrItsTwinInTheUserFolder)
{
    if (juce::String(GetParam().current).isNotEmpty())
    {
        // Sets only the path and loads nothing, so the cases may name files that do not exist,
        // such as Factory/x/Factory/A.qw.
        processor->getPresetManager().setCurrentPresetPath(
            presets.child(GetParam().current).getFullPathName());
        testloop::runFor(50);
    }

    click(save);
    ASSERT_EQ(requests.size(), 1u);
    const auto expected = juce::String(GetParam().expected).isEmpty()
                              ? juce::File(quillwave::presetFolderPath + "/User/Default.qw")
                              : presets.child(GetParam().expected);
    // Compared as path text, so a difference in letter case alone counts as a mismatch.
    EXPECT_EQ(requests[0].startFile.getFullPathName(), expected.getFullPathName());
    cancelDialog();
}

INSTANTIATE_TEST_SUITE_P(
    CurrentPresets, SaveDialogStart,
    testing::Values(SaveStart{"FreshInstance", "", ""},
                    SaveStart{"FactoryPreset", "Presets/Factory/A.qw", "Presets/User/A.qw"},
                    SaveStart{"UserPreset", "Presets/User/U.qw", "Presets/User/U.qw"},
                    SaveStart{"AnyOtherFile", "Elsewhere/E.qw", "Elsewhere/E.qw"},
                    // The swap minds letter case, and swaps every occurrence.
                    SaveStart{"OtherLetterCase", "Presets/factory/A.qw", "Presets/factory/A.qw"},
                    SaveStart{"TwoFactoryFolders", "Factory/x/Factory/A.qw", "User/x/User/A.qw"}),
    editortest::CaseName());

// What a press on the name should lead to. The two load outcomes open the same dialog and differ
// only in where it starts.
enum class Outcome
{
    reveal,
    loadAtCurrent,
    loadAtFolder
};

struct NamePress
{
    const char* name;
    // Plain ints, so that JUCE's modifier flags can be combined with | in the list of cases.
    int keys;
    int buttons;
    Outcome outcome;
};

class PressOnTheName : public PresetBar, public testing::WithParamInterface<NamePress>
{
};

TEST_P(PressOnTheName, RevealsOrOpensTheLoadDialog)
{
    // With A current, its file and the preset folder are different start points, which keeps
    // loadAtCurrent and loadAtFolder apart.
    makeCurrent(factoryA);
    // The first argument is the fixture's point on the name button, not the name of the test case.
    click(name, juce::ModifierKeys(GetParam().keys), juce::ModifierKeys(GetParam().buttons));

    if (GetParam().outcome == Outcome::reveal)
    {
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(openDialog(), nullptr);
        ASSERT_EQ(revealed.size(), 1u);
        EXPECT_EQ(revealed[0], factoryA);
        // Returns early because no dialog is open in this outcome, and cancelDialog would fail
        // without one.
        return;
    }

    EXPECT_TRUE(revealed.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Load Preset");
    EXPECT_EQ(requests[0].startFile, GetParam().outcome == Outcome::loadAtCurrent
                                         ? factoryA
                                         : juce::File(quillwave::presetFolderPath));
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_FALSE(browserOf(*openDialog()).isSaveMode());
    cancelDialog();
}

constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// Shift and the right button change nothing compared with a plain press. With Ctrl and Alt held
// together the file is revealed, so a bar that tested Alt first would fail the last case.
INSTANTIATE_TEST_SUITE_P(Modifiers, PressOnTheName,
                         testing::Values(NamePress{"Plain", 0, left, Outcome::loadAtCurrent},
                                         NamePress{"Shift", shift, left, Outcome::loadAtCurrent},
                                         NamePress{"RightButton", 0, right, Outcome::loadAtCurrent},
                                         NamePress{"Alt", alt, left, Outcome::loadAtFolder},
                                         NamePress{"Ctrl", ctrl, left, Outcome::reveal},
                                         NamePress{"CtrlWinsOverAlt", ctrl | alt, left,
                                                   Outcome::reveal}),
                         editortest::CaseName());
} // namespace

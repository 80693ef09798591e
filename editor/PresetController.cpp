/*
 * Connects five buttons and a set of file dialogs to the preset manager. Clicks and name presses
 * either call the manager directly or open a dialog, whose callback passes the chosen file to the
 * manager later. The name on display takes the way back: the manager sends a change message, and
 * the handler reads the name anew. Dialogs share one chooser slot, so at most one is pending at a
 * time. The manager and the parent are held or used by reference and have to outlive this object's
 * registrations.
 */
#include "editor/PresetController.h"

#include "processor/ProductConstants.h"

namespace quillwave
{
namespace
{
const juce::Colour lightGrey{0xFFDCDCDC};
const juce::Colour midGrey{0xFF808080};

// The last three arguments ask for the operating system's dialog, keep file packages closed, and
// name no parent component.
std::unique_ptr<juce::FileChooser> makeNativeChooser(const juce::String& title,
                                                     const juce::File& startFile)
{
    return std::make_unique<juce::FileChooser>(title, startFile, presetWildcard, true, false,
                                               nullptr);
}

void revealInFileManager(const juce::File& file)
{
    file.revealToUser();
}

/** A completion callback that hands the chosen file, if any, to the given operation. */
PresetController::ChooserCallback forChosenFile(PresetManager& manager,
                                                void (PresetManager::*operation)(juce::File))
{
    // The manager is captured by reference, so it has to live as long as a dialog can finish. A
    // cancelled dialog has no results, which becomes an empty file and calls nothing.
    return [&manager, operation](const juce::FileChooser& finished)
    {
        const auto chosen =
            finished.getResults().isEmpty() ? juce::File() : finished.getResults().getFirst();
        if (chosen != juce::File())
            (manager.*operation)(chosen);
    };
}
} // namespace

// With the editor's width of 454 the name is 154 pixels wide and the four buttons start at x 343,
// 368, 393 and 420.
PresetController::PresetController(juce::Component& parent, PresetManager& manager, int width)
    : presetManager(manager), makeChooser(makeNativeChooser), reveal(revealInFileManager)
{
    nameButton.setBounds(150, 15, width - 300, 20);
    // Change messages report later changes only, so the first name has to be fetched here.
    nameButton.setText(presetManager.getCurrentPresetName());
    parent.addAndMakeVisible(nameButton);

    const struct
    {
        Quillwave_ShapeButton& button;
        int x;
        int shape;
    } shapeButtons[] = {{previousButton, width - 111, 2},
                        {nextButton, width - 86, 3},
                        {loadButton, width - 61, 5},
                        // The plus is drawn 2 pixels left of centre, so this button sits 2 pixels
                        // further right to keep the four figures evenly spaced.
                        {saveButton, width - 34, 4}};
    for (const auto& entry : shapeButtons)
    {
        entry.button.setBounds(entry.x, 16, 20, 20);
        entry.button.setShape(entry.shape);
        entry.button.setColour(Quillwave_ShapeButton::foregroundColourId, lightGrey);
        entry.button.setColour(Quillwave_ShapeButton::foregroundDownColourId, midGrey);
        entry.button.addListener(this);
        parent.addAndMakeVisible(entry.button);
    }

    presetManager.addChangeListener(this);
    // The name has no button listener: its presses arrive here with their modifier keys.
    nameButton.addMouseListener(this, false);

    // Built once and reused for every dialog of the same kind; only the manager's method differs.
    loadChooserCallback = forChosenFile(presetManager, &PresetManager::loadPreset);
    saveChooserCallback = forChosenFile(presetManager, &PresetManager::savePreset);
}

PresetController::~PresetController()
{
    // Without this a later change message would be sent to an object that no longer exists.
    presetManager.removeChangeListener(this);
    nameButton.removeMouseListener(this);
}

void PresetController::buttonClicked(juce::Button* button)
{
    if (button == &saveButton)
        openSaveDialog();
    else if (button == &previousButton)
        presetManager.loadPreviousPreset();
    else if (button == &nextButton)
        presetManager.loadNextPreset();
    else if (button == &loadButton)
        openLoadDialog(false);
}

void PresetController::changeListenerCallback(juce::ChangeBroadcaster*)
{
    nameButton.setText(presetManager.getCurrentPresetName());
}

// Ctrl is tested first, so Ctrl and Alt together reveal the file and open no dialog.
void PresetController::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isCtrlDown())
        reveal(juce::File(presetManager.getCurrentPresetPath()));
    else if (event.mods.isAltDown())
        openLoadDialog(false);
    else
        openLoadDialog(true);
}

// launchDialog uses the result at once, so the factory must be callable and return a chooser, not
// null.
void PresetController::setChooserFactory(ChooserFactory factory)
{
    makeChooser = std::move(factory);
}

void PresetController::setFileRevealer(FileRevealer revealer)
{
    reveal = std::move(revealer);
}

juce::File PresetController::saveStartFile() const
{
    // The path in the platform's own form, so the folder names are framed by its separator.
    const auto separator = juce::File::getSeparatorString();
    // With "/" as separator, "/Presets/Factory/Keys/Bell" becomes "/Presets/User/Keys/Bell", while
    // "/Presets/FactoryOld/Bell" stays as it is. The result is only the dialog's starting point;
    // no folder is created here.
    const auto path = juce::File(presetManager.getCurrentPresetPath()).getFullPathName();
    return juce::File(
        path.replace(separator + "Factory" + separator, separator + "User" + separator));
}

void PresetController::openSaveDialog()
{
    // No overwrite warning: choosing an existing file replaces it.
    launchDialog("Save Preset", saveStartFile(),
                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                 saveChooserCallback);
}

void PresetController::openLoadDialog(bool startAtCurrentPreset)
{
    // The previous, next and name logic all depend on a current preset, but the folder start does
    // not: it uses the fixed presets path.
    const auto startFile = startAtCurrentPreset ? juce::File(presetManager.getCurrentPresetPath())
                                                : juce::File(presetFolderPath);
    launchDialog("Load Preset", startFile,
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                 loadChooserCallback);
}

void PresetController::launchDialog(const juce::String& title, const juce::File& startFile,
                                    int flags, const ChooserCallback& callback)
{
    // Replacing the chooser ends a dialog that is still open without its result.
    chooser = makeChooser(title, startFile);
    // Returns at once; the callback runs when the user finishes. The chooser is kept in a member
    // because it has to exist until then.
    chooser->launchAsync(flags, callback);
}
} // namespace quillwave

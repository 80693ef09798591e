#pragma once

#include "presets/PresetManager.h"
#include "widgets/Quillwave_Buttons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quillwave
{
/** The preset bar at the top of the editor: the current preset's name and the previous, next,
    load and save buttons. It is no component of its own: it places its five buttons in the
    parent it is given, listens to them and to the preset manager, and hands every operation to
    the preset manager. The name follows the preset manager's change messages only. Message
    thread only. */
class PresetController : public juce::Button::Listener,
                         public juce::ChangeListener,
                         public juce::MouseListener
{
public:
    using ChooserCallback = std::function<void(const juce::FileChooser&)>;

    /** Builds a file dialog with its title and start file; it is launched afterwards. */
    using ChooserFactory = std::function<std::unique_ptr<juce::FileChooser>(
        const juce::String& title, const juce::File& startFile)>;

    /** Shows a file in the system's file manager. */
    using FileRevealer = std::function<void(const juce::File&)>;

    /** Adds the five buttons to the parent, laid out for a bar of the given width. */
    PresetController(juce::Component& parent, PresetManager& manager, int width);
    ~PresetController() override;

    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /** A press of any mouse button on the name: Ctrl reveals the current preset file, Alt opens
        the load dialog at the presets folder, anything else at the current preset file. */
    void mouseDown(const juce::MouseEvent& event) override;

    /** Replaces how dialogs are built. The default builds the framework's chooser for the
        operating system's own dialog, filtered to preset files; either way the chooser is
        launched asynchronously by the preset bar. */
    void setChooserFactory(ChooserFactory factory);

    /** Replaces how the current preset file is shown; the default is the file manager. */
    void setFileRevealer(FileRevealer revealer);

private:
    void openSaveDialog();
    void openLoadDialog(bool startAtCurrentPreset);
    void launchDialog(const juce::String& title, const juce::File& startFile, int flags,
                      const ChooserCallback& callback);

    /** The current preset, or the same file name in the "User" folder beside it when the
        current preset lies in a "Factory" folder. */
    [[nodiscard]] juce::File saveStartFile() const;

    PresetManager& presetManager;
    Quillwave_TextButton nameButton;
    Quillwave_ShapeButton previousButton;
    Quillwave_ShapeButton nextButton;
    Quillwave_ShapeButton saveButton;
    Quillwave_ShapeButton loadButton;
    ChooserCallback loadChooserCallback;
    ChooserCallback saveChooserCallback;
    ChooserFactory makeChooser;
    FileRevealer reveal;
    // Declared last so it goes first: a dialog still open when the bar closes loses its chooser,
    // and with it the completion callback that would have loaded or saved.
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetController)
};
} // namespace quillwave

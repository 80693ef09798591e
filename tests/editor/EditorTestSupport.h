#pragma once

#include "TemporaryHome.h"
#include "TestMessageLoop.h"
#include "X11Errors.h"
#include "editor/PluginEditor.h"
#include "presets/PresetTestSupport.h"
#include "processor/PluginProcessor.h"
#include "widgets/WidgetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace editortest
{
/** A temporary HOME (see testsupport::TemporaryHome) with helpers for the stored editor scale. */
class ScopedHome : public testsupport::TemporaryHome
{
public:
    /** Writes a settings file that holds the given text as "EditorScale". */
    void storeScaleText(const juce::String& text) const
    {
        const auto file = settingsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"EditorScale\" val=\"" +
                             text + "\"/>\n</PROPERTIES>\n");
    }

    /** "EditorScale" as a new settings store reads it from the file; NaN when there is none. */
    [[nodiscard]] double storedScale() const
    {
        SettingsManager reader;
        return reader.getDoubleValue("EditorScale", std::nan(""));
    }
};

/** Names each case of a value-parameterised test by the case's own name field. */
struct CaseName
{
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

[[nodiscard]] inline bool hasDisplay()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** True when both images have the same size and the same pixels. */
[[nodiscard]] inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

/** True when the component draws exactly as the reference does at the same size. */
[[nodiscard]] inline bool drawsLike(juce::Component& component, juce::Component& reference)
{
    reference.setSize(component.getWidth(), component.getHeight());
    return sameImage(widgettest::paintToImage(component), widgettest::paintToImage(reference));
}

/** True when the text button draws the given text, in its own colours. */
[[nodiscard]] inline bool showsText(juce::Component& button, const juce::String& text)
{
    quillwave::Quillwave_TextButton reference;
    for (const auto id : {quillwave::foregroundColourId, quillwave::foregroundDownColourId})
        reference.setColour(id, button.findColour(id));
    reference.setText(text);
    return drawsLike(button, reference);
}

/** A processor as a host creates it and, on demand, its editor, with the settings of a home
    folder of the test's own. The editor goes before the processor, as a host closes it. */
class EditorFixture : public testing::Test
{
protected:
    ~EditorFixture() override { closeEditor(); }

    QuillwaveTemplateAudioProcessorEditor& openEditor()
    {
        closeEditor();
        editor.reset(dynamic_cast<QuillwaveTemplateAudioProcessorEditor*>(
            processor->createEditorIfNeeded()));
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        // As a host's wrapper does: the processor forgets its editor before the editor goes.
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    quillwave::Quillwave_Editor& content() { return editor->getContent(); }

    juce::Component& child(int index)
    {
        auto* found = content().getChildComponent(index);
        if (found == nullptr)
            throw std::runtime_error("no child " + std::to_string(index));
        return *found;
    }

    /** Puts the editor window on the screen (see DesktopEditorFixture). */
    void showEditor()
    {
        if (editor == nullptr)
            openEditor();
        editor->setTopLeftPosition(40, 40);
        // A window the window manager leaves alone: twm would otherwise wait for a click to
        // place a window that is shown again after its size changed.
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        testloop::runFor(50);
    }

    /** A press and release of a mouse button at a point of the content, through the window as
        the operating system delivers it, with the given keys held. */
    void click(juce::Point<float> inContent, juce::ModifierKeys keys = {},
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        juce::ModifierKeys::currentModifiers = keys;
        sendToWindow(inWindow(inContent), buttons);
        sendToWindow(inWindow(inContent), {});
        juce::ModifierKeys::currentModifiers = {};
    }

    /** A left-button drag that starts at a point of the content and moves the given number of
        window pixels up, in single-pixel steps. */
    void dragUp(juce::Point<float> inContent, int windowPixels)
    {
        const auto start = inWindow(inContent);
        const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
        sendToWindow(start, left);
        for (int moved = 1; moved <= windowPixels; ++moved)
            sendToWindow(start - juce::Point<float>(0.0f, static_cast<float>(moved)), left);
        sendToWindow(start - juce::Point<float>(0.0f, static_cast<float>(windowPixels)), {});
    }

    ScopedHome home;
    std::unique_ptr<QuillwaveTemplateAudioProcessor> processor =
        std::make_unique<QuillwaveTemplateAudioProcessor>();
    std::unique_ptr<QuillwaveTemplateAudioProcessorEditor> editor;

private:
    [[nodiscard]] juce::Point<float> inWindow(juce::Point<float> inContent)
    {
        return content().localPointToGlobal(inContent) -
               editor->localPointToGlobal(juce::Point<float>());
    }

    /** One mouse event through the window, as the operating system delivers it. */
    void sendToWindow(juce::Point<float> at, juce::ModifierKeys buttons)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis() + (eventTime += 1000));
    }

    // Events a second apart: no press is taken as part of a double click.
    juce::int64 eventTime = 0;
};

/** An editor fixture for tests that need a window on the screen. */
class DesktopEditorFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run with a window manager)";
        ignoreX11Errors();
    }
};
} // namespace editortest

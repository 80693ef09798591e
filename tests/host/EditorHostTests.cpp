#include "HostedPlugin.h"
#include "X11WindowCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** HOME pointed at an empty folder, so the plug-in reads no settings of the user's and opens
    at its base size. */
class ScopedEmptyHome
{
public:
    ScopedEmptyHome()
    {
        folder.createDirectory();
        if (const char* old = std::getenv("HOME"))
            previous = old;
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedEmptyHome()
    {
        if (previous)
            setenv("HOME", previous->c_str(), 1);
        else
            unsetenv("HOME");
        folder.deleteRecursively();
    }

private:
    juce::File folder{juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("vesperine-host-home-" + juce::Uuid().toString())};
    std::optional<std::string> previous;
};

juce::Image toImage(const std::vector<std::uint32_t>& pixels, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour(pixels[static_cast<std::size_t>(y * width + x)]));
    return image;
}

int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) == colour)
                ++count;
    return count;
}

TEST(Vst3Editor, OpensAtItsBaseSizeAndShowsItsLayout)
{
    const ScopedEmptyHome home;
    hosttest::HostedPlugin plugin{hosttest::Format::vst3};
    auto instance = plugin.createInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 454);
    EXPECT_EQ(editor->getHeight(), 455);

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the snapshot needs a display (run under xvfb-run with a window manager)";

    hosttest::ignoreX11Errors();
    // A window the window manager does not place, so it maps at once where it is put.
    editor->setTopLeftPosition(20, 20);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    hosttest::runMessageLoop(1500);
    EXPECT_EQ(editor->getWidth(), 454);
    EXPECT_EQ(editor->getHeight(), 455);

    // The plug-in draws into a window of its own embedded in the host's: only the X server's
    // picture of the host window holds its pixels.
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto pixels = hosttest::captureX11Window(
        static_cast<unsigned long>(
            reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())),
        454, 455);
    ASSERT_EQ(pixels.size(), 454u * 455u) << "the window could not be read";
    const auto snapshot = toImage(pixels, 454, 455);

    {
        const juce::File artefact(VESPERINE_EDITOR_SNAPSHOT);
        artefact.deleteFile();
        juce::FileOutputStream out(artefact);
        ASSERT_TRUE(out.openedOk()) << artefact.getFullPathName();
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(snapshot, out));
    }

    // The editor's own grey background, the blue display and the red knobs of the lower row.
    EXPECT_EQ(snapshot.getPixelAt(5, 45), juce::Colour(0xFF2A2A2A));
    EXPECT_GT(countPixels(snapshot, {0, 54, 454, 164}, juce::Colour(0xFF52B4EB)), 100);
    EXPECT_GT(countPixels(snapshot, {194, 336, 230, 66}, juce::Colour(0xFFE65758)), 1000);
    EXPECT_GT(countPixels(snapshot, {30, 336, 148, 66}, juce::Colour(0xFFD9E360)), 1000);

    // Closed while still on the screen, as a host closes it: the host window must outlive the
    // plug-in's embedded one.
    editor.reset();
}
} // namespace

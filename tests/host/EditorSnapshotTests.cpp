#include "../TemporaryHome.h"
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** HOME pointed at an empty folder, so the plug-in reads no settings of the user's and opens
    at its base size. */
using ScopedEmptyHome = testsupport::TemporaryHome;

juce::Image toImage(const std::vector<std::uint32_t>& pixels, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(
                x, y, juce::Colour(0xFF000000u | pixels[static_cast<std::size_t>(y * width + x)]));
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

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run with a window manager)";

    const hosttest::OpenEditor editor{*instance};
    ASSERT_NE(editor.get(), nullptr);
    testloop::runFor(1000);
    ASSERT_EQ(editor.get()->getWidth(), 454);
    ASSERT_EQ(editor.get()->getHeight(), 455);

    // The plug-in draws into a window of its own embedded in the host's: only the X server's
    // picture of the host window holds its pixels.
    const auto pixels = editor.capturePixels();
    ASSERT_EQ(pixels.size(), 454u * 455u) << "the window could not be read";
    const auto snapshot = toImage(pixels, 454, 455);
    {
        const juce::File artefact(VESPERINE_EDITOR_SNAPSHOT);
        artefact.deleteFile();
        juce::FileOutputStream out(artefact);
        ASSERT_TRUE(out.openedOk()) << artefact.getFullPathName();
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(snapshot, out));
    }

    // The editor's own grey background, the blue display, the yellow and the red knobs.
    EXPECT_EQ(snapshot.getPixelAt(5, 45), juce::Colour(0xFF2A2A2A));
    EXPECT_GT(countPixels(snapshot, {0, 54, 454, 164}, juce::Colour(0xFF52B4EB)), 100);
    EXPECT_GT(countPixels(snapshot, {30, 336, 148, 66}, juce::Colour(0xFFD9E360)), 1000);
    EXPECT_GT(countPixels(snapshot, {194, 336, 230, 66}, juce::Colour(0xFFE65758)), 1000);
}
} // namespace

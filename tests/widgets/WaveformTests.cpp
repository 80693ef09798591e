/*
 * Paints the icon bound to the size parameter into an image and checks its pixels against cube
 * geometry worked out by hand. The parameterised test probes corners, joins and empty areas for
 * several sizes and sides; the last test compares two whole images pixel by pixel. Bounds must be
 * set before painting, because the image takes its dimensions from the component.
 */
#include "WidgetTestSupport.h"
#include "processor/ProductConstants.h"
#include "widgets/Quillwave_Waveform.h"

namespace
{
using quillwave::Quillwave_Waveform;

// One row of expected geometry in pixels. For size 30 and side 66: depth 0.0225 * 30 + 2 = 2.675,
// edge 5 * 2.675 = 13.375, origin 33 - 6.6875 = 26.3125.
struct CubeCase
{
    float size;
    int side;
    float depth;  // d
    float edge;   // s
    float origin; // X0 = Y0
};

// Names must be unique within the suite. The size is cut to a whole number, so 30.2 and 30.7 with
// the same side would clash.
std::string caseName(const testing::TestParamInfo<CubeCase>& info)
{
    return "size" + std::to_string(static_cast<int>(info.param.size)) + "_side" +
           std::to_string(info.param.side);
}

class Cube : public widgettest::ProcessorFixture, public testing::WithParamInterface<CubeCase>
{
};

TEST_P(Cube, CornersOfBothSquaresAndTheirJoins)
{
    const auto& c = GetParam();
    setParameter(quillwave::sizeId, c.size);
    Quillwave_Waveform icon(tree(), quillwave::sizeId);
    icon.setBounds(0, 0, c.side, c.side);
    const auto image = widgettest::paintToImage(icon);

    // The front square is shifted left and down by the depth, the back one right and up. At size 0
    // they start at (26, 30) and (30, 26), each 10 wide.
    const auto frontX = c.origin - c.depth, frontY = c.origin + c.depth;
    const auto backX = c.origin + c.depth, backY = c.origin - c.depth;
    for (const auto& [x, y] :
         std::vector<std::pair<float, float>>{{frontX, frontY},
                                              {frontX + c.edge, frontY},
                                              {frontX + c.edge, frontY + c.edge},
                                              {frontX, frontY + c.edge},
                                              {backX, backY},
                                              {backX + c.edge, backY},
                                              {backX + c.edge, backY + c.edge},
                                              {backX, backY + c.edge},
                                              // the middle of the top-left receding edge
                                              {c.origin, c.origin}})
        EXPECT_TRUE(widgettest::isInked(image, x, y)) << x << "," << y;

    // Nothing beyond the cube, nothing filled inside its faces.
    EXPECT_TRUE(widgettest::isClear(image, frontX - 3.0f, frontY + c.edge * 0.5f));
    // The probes stand 3 pixels off because isClear needs zero alpha in the pixels around the
    // point, and antialiased edges spill over.
    EXPECT_TRUE(widgettest::isClear(image, backX + c.edge + 3.0f, backY + c.edge * 0.5f));
    EXPECT_TRUE(widgettest::isClear(image, backX + c.edge * 0.5f, backY - 3.0f));
    EXPECT_TRUE(widgettest::isClear(image, frontX + c.edge * 0.5f, frontY + c.edge + 3.0f));
    EXPECT_TRUE(widgettest::isClear(image, c.origin + c.edge * 0.5f, c.origin + c.edge * 0.5f));
    EXPECT_TRUE(widgettest::isDrawnIn(image, static_cast<int>(frontX + c.edge * 0.5f),
                                      static_cast<int>(frontY), juce::Colour(0xFF808080)));
}

// d = 0.0225 Size + 2, s = 5 d, X0 = Y0 = (side / 2 in integers) - s / 2.
INSTANTIATE_TEST_SUITE_P(SizesAndSides, Cube,
                         testing::Values(CubeCase{0.0f, 66, 2.0f, 10.0f, 28.0f},
                                         CubeCase{30.0f, 66, 2.675f, 13.375f, 26.3125f},
                                         CubeCase{100.0f, 66, 4.25f, 21.25f, 22.375f},
                                         CubeCase{0.0f, 67, 2.0f, 10.0f, 28.0f}),
                         caseName);

TEST(CubeIcon, OddSideDrawsLikeTheEvenOneBelowIt)
{
    QuillwaveTemplateAudioProcessor processor;
    Quillwave_Waveform even(processor.getValueTreeState(), quillwave::sizeId);
    Quillwave_Waveform odd(processor.getValueTreeState(), quillwave::sizeId);
    even.setBounds(0, 0, 66, 66);
    odd.setBounds(0, 0, 67, 67);
    const auto evenImage = widgettest::paintToImage(even);
    const auto oddImage = widgettest::paintToImage(odd);

    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 67; ++x)
        {
            // Both sides halve to 33 in integers, so the drawing must coincide; row and column 66
            // exist only in the odd image and must stay transparent.
            const auto expected = x < 66 && y < 66 ? evenImage.getPixelAt(x, y) : juce::Colour();
            ASSERT_EQ(oddImage.getPixelAt(x, y).getARGB(), expected.getARGB()) << x << "," << y;
        }
}
} // namespace

#include "WidgetTestSupport.h"
#include "processor/ProductConstants.h"
#include "widgets/Quillwave_Canvas.h"

namespace
{
using quillwave::Quillwave_Canvas;

constexpr float canvasWidth = 454.0f;
constexpr float canvasHeight = 164.0f;
constexpr float barPitch = canvasWidth / 45.0f;

/** One bar as the display describes it: centred at i b - b/4 + 2.5 across, and at
    c + 0.5 + (2i/45 - 1) T down, reaching 36 a + 2.5 above and below. */
struct Bar
{
    int index;
    float centreY;
    // Runs from 2.5 for a bar at rest to 38.5 at full amplitude.
    float halfHeight;

    [[nodiscard]] float centreX() const { return index * barPitch - barPitch / 4.0f + 2.5f; }
    [[nodiscard]] float top() const { return centreY - halfHeight; }
    [[nodiscard]] float bottom() const { return centreY + halfHeight; }
};

// Size, decay and pitch are normalised from 0 to 1. The bars are samples to probe, not the whole
// row.
struct CanvasCase
{
    const char* name;
    float size;
    float decay;
    float pitch;
    std::vector<Bar> bars;
};

std::ostream& operator<<(std::ostream& out, const CanvasCase& c)
{
    return out << c.name;
}

class CanvasFixture : public widgettest::ProcessorFixture
{
protected:
    // The canvas takes its values from the parameter tree when built, so a test may set parameters
    // before this call. Bounds are set here because the expected positions hold for this canvas
    // size alone.
    std::unique_ptr<Quillwave_Canvas> makeCanvas()
    {
        auto canvas = std::make_unique<Quillwave_Canvas>(tree(), quillwave::sizeId,
                                                         quillwave::decayId, quillwave::pitchId);
        canvas->setBounds(0, 0, static_cast<int>(canvasWidth), static_cast<int>(canvasHeight));
        canvas->setColour(Quillwave_Canvas::lineColourId, juce::Colour(0xFF52B4EB));
        return canvas;
    }
};

class CanvasBars : public CanvasFixture, public testing::WithParamInterface<CanvasCase>
{
};

TEST_P(CanvasBars, OutlinesEachCapsuleWhereTheFormulaPutsIt)
{
    const auto& c = GetParam();
    setNormalised(quillwave::sizeId, c.size);
    setNormalised(quillwave::decayId, c.decay);
    setNormalised(quillwave::pitchId, c.pitch);
    const auto canvas = makeCanvas();
    const auto image = widgettest::paintToImage(*canvas);

    for (const auto& bar : c.bars)
    {
        const auto x = bar.centreX();
        SCOPED_TRACE(testing::Message() << "bar " << bar.index);
        EXPECT_TRUE(widgettest::isInked(image, x, bar.top()));
        EXPECT_TRUE(widgettest::isInked(image, x, bar.bottom()));
        EXPECT_TRUE(widgettest::isClear(image, x, bar.top() - 2.5f));
        EXPECT_TRUE(widgettest::isClear(image, x, bar.bottom() + 2.5f));
        if (bar.halfHeight > 4.0f) // an outline, not a fill
        {
            EXPECT_TRUE(widgettest::isClear(image, x, bar.centreY));
        }
        EXPECT_TRUE(widgettest::isDrawnIn(image, static_cast<int>(x), static_cast<int>(bar.top()),
                                          juce::Colour(0xFF52B4EB)));
    }
}

/** A bar's amplitude in closed form: |sin(i S/45 - S/2 + pi/2)| to the power e, with the span
    S = (3 size + 2) pi and e = 9 (1 - decay) + 1. */
float amplitude(int index, float size, float decay)
{
    // For size 0 the span is 2 pi. Bar 0 then has phase -pi/2 and amplitude 1, while bar 11 has
    // phase about -0.035, so at decay 1 its amplitude is 0.035 and its full height 2 * (36 * 0.035
    // + 2.5), about 7.5.
    const auto span = (size * 3.0 + 2.0) * juce::MathConstants<double>::pi;
    const auto phase = index * span / 45.0 - span / 2.0 + juce::MathConstants<double>::halfPi;
    // The absolute value must be taken before the power, since a negative base with a fractional
    // exponent gives NaN. The exponent runs from 1 at decay 1 to 10 at decay 0, which narrows the
    // humps.
    return static_cast<float>(std::pow(std::abs(std::sin(phase)), (1.0 - decay) * 9.0 + 1.0));
}

Bar bar(int index, float size, float decay, float pitch)
{
    // Pitch 0.5 gives no tilt. Pitch 1 gives -42, which puts bar 0 at 82.5 + 42 = 124.5 and bar 45
    // at 40.5; as y grows downwards, the row rises to the right.
    const auto tilt = (1.0f - 2.0f * pitch) * 42.0f;
    const auto centreY = canvasHeight / 2.0f + 0.5f + (2.0f * index / 45.0f - 1.0f) * tilt;
    return {index, centreY, 36.0f * amplitude(index, size, decay) + 2.5f};
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, CanvasBars,
    testing::Values(
        // Size 0, Decay 1, Pitch 0.5: bars 0 and 45 full height (44 to 121), bar 11 about 7.5.
        CanvasCase{"two_soft_humps_level",
                   0.0f,
                   1.0f,
                   0.5f,
                   {{0, 82.5f, 38.5f}, {11, 82.5f, 7.513f / 2.0f}, {45, 82.5f, 38.5f}}},
        // Size 1, Decay 0, Pitch 1: the row rises to the right; bars 22 and 23 about 66.8 high.
        CanvasCase{"five_sharp_humps_rising",
                   1.0f,
                   0.0f,
                   1.0f,
                   {{0, 124.5f, 2.5f},
                    {22, bar(22, 1.0f, 0.0f, 1.0f).centreY, 66.78f / 2.0f},
                    {23, bar(23, 1.0f, 0.0f, 1.0f).centreY, 66.78f / 2.0f},
                    {45, 40.5f, 2.5f}}},
        // Pitch 0 tilts the other way: left end high, right end low.
        CanvasCase{"five_sharp_humps_falling",
                   1.0f,
                   0.0f,
                   0.0f,
                   {{0, 40.5f, 2.5f}, bar(22, 1.0f, 0.0f, 0.0f), {45, 124.5f, 2.5f}}},
        CanvasCase{"middle_of_everything",
                   0.5f,
                   0.5f,
                   0.5f,
                   {bar(0, 0.5f, 0.5f, 0.5f), bar(5, 0.5f, 0.5f, 0.5f), bar(17, 0.5f, 0.5f, 0.5f),
                    bar(30, 0.5f, 0.5f, 0.5f)}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CanvasFixture, ShowsTheCurrentValuesRightAfterConstruction)
{
    // Defaults: Size 0.3, Decay 0.8, Pitch 1 (normalised). Bar 45 at Pitch 1 sits high.
    const auto canvas = makeCanvas();
    const auto image = widgettest::paintToImage(*canvas);
    // Bar 45 is centred at 40.5 with a half height of about 2.7, so its top is near 37.8. A canvas
    // that waited for a first parameter change before tilting would not have ink there.
    const auto expected = bar(45, 0.3f, 0.8f, 1.0f);
    EXPECT_TRUE(widgettest::isInked(image, expected.centreX(), expected.top()));
    EXPECT_TRUE(widgettest::isClear(image, expected.centreX(), expected.top() - 2.5f));
}

TEST_F(CanvasFixture, OnlyItsThreeParametersRepaintIt)
{
    const auto canvas = makeCanvas();
    int repaints = 0;
    // Installed after makeCanvas, so repaints caused by setting bounds and colour are not counted.
    widgettest::RepaintCounter::install(*canvas, repaints);

    setNormalised(quillwave::brightnessId, 0.1f);
    setNormalised(quillwave::frequencyId, 0.9f);
    EXPECT_EQ(repaints, 0);

    // All three values differ from the defaults 0.3, 0.8 and 1, so each call is a real change and
    // must cause exactly one repaint.
    setNormalised(quillwave::sizeId, 0.9f);
    setNormalised(quillwave::decayId, 0.1f);
    setNormalised(quillwave::pitchId, 0.0f);
    EXPECT_EQ(repaints, 3);
}

TEST_F(CanvasFixture, OtherParametersLeaveItAlone)
{
    const auto canvas = makeCanvas();
    const auto before = widgettest::paintToImage(*canvas);
    setNormalised(quillwave::brightnessId, 0.1f);
    setNormalised(quillwave::depthId, 0.9f);
    const auto after = widgettest::paintToImage(*canvas);

    // The fatal assertion ends the test at the first differing pixel instead of reporting
    // thousands.
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            ASSERT_EQ(before.getPixelAt(x, y), after.getPixelAt(x, y)) << x << "," << y;
}

TEST_F(CanvasFixture, SettersClampOutOfRangeValues)
{
    const auto canvas = makeCanvas();
    canvas->setSizeValue(0.0f);
    canvas->setDecayValue(1.0f);
    canvas->setPitchValue(0.5f);
    const auto inRange = widgettest::paintToImage(*canvas);

    // Size -3 must act as 0 and decay 7 as 1. Pitch is 0.5 both times, so the pictures can differ
    // only through the other two.
    canvas->setSizeValue(-3.0f);
    canvas->setDecayValue(7.0f);
    canvas->setPitchValue(0.5f);
    const auto clamped = widgettest::paintToImage(*canvas);

    for (int y = 0; y < inRange.getHeight(); ++y)
        for (int x = 0; x < inRange.getWidth(); ++x)
            ASSERT_EQ(inRange.getPixelAt(x, y), clamped.getPixelAt(x, y)) << x << "," << y;
}
} // namespace

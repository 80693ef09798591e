/*
 * Paints the shape and text buttons into images and checks pixels, repaint counts and reactions to
 * the mouse. The drawing tests need no window: they set bounds, configure the button, render it
 * through widgettest and probe the result. The press tests put a button on the desktop and send
 * events to its native peer, so they are skipped where there is no display. Colours, ink extents
 * and comparisons with a reference drawing stand in for stored images.
 */
#include "WidgetTestSupport.h"
#include "widgets/Quillwave_Buttons.h"
#include "widgets/Quillwave_Fonts.h"

#include "TestMessageLoop.h"

namespace
{
using quillwave::Quillwave_ShapeButton;
using quillwave::Quillwave_TextButton;
using widgettest::isClear;
using widgettest::isInked;
using P = juce::Point<float>;

// Points are in the button's own pixels. Those in onFigure must carry white ink and those in
// offFigure must stay clear, which catches a figure that is misplaced, mirrored or filled.
struct ShapeCase
{
    const char* name;
    int shape;
    int size;
    std::vector<P> onFigure;
    std::vector<P> offFigure;
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c)
{
    return out << c.name;
}

class ShapeFigure : public testing::TestWithParam<ShapeCase>
{
};

// Sets no colours, so the white it looks for is the button's default foreground.
TEST_P(ShapeFigure, StrokesItsLinesAndNothingElse)
{
    const auto& c = GetParam();
    Quillwave_ShapeButton button;
    button.setBounds(0, 0, c.size, c.size);
    button.setShape(c.shape);
    const auto image = widgettest::paintToImage(button);

    for (const auto& p : c.onFigure)
    {
        EXPECT_TRUE(isInked(image, p.x, p.y)) << p.toString();
        EXPECT_TRUE(widgettest::isDrawnIn(image, static_cast<int>(p.x), static_cast<int>(p.y),
                                          juce::Colours::white))
            << p.toString();
    }
    for (const auto& p : c.offFigure)
        EXPECT_TRUE(isClear(image, p.x, p.y)) << p.toString();
}

// The 40-pixel cases show how figures react to size. The bottom-right bracket follows the far
// corner, at 40 - 7 = 33, whereas the right chevron keeps to x 8 to 12 and y 6 to 14, and its
// clear points at (28, 30) and (30, 20) would catch one that was scaled or centred. The plus is
// centred on (8, 10), not on the button's middle, and the box must be hollow at (10, 10).
INSTANTIATE_TEST_SUITE_P(
    EveryShape, ShapeFigure,
    testing::Values(
        ShapeCase{
            "top_left_bracket", 0, 20, {{7, 12}, {7, 7}, {12, 7}, {7, 10}}, {{12, 12}, {15, 15}}},
        ShapeCase{
            "bottom_right_bracket_40", 1, 40, {{8, 33}, {33, 33}, {33, 8}}, {{8, 8}, {20, 20}}},
        ShapeCase{"left_chevron", 2, 20, {{12, 6}, {8, 10}, {12, 14}}, {{8, 6}, {14, 10}}},
        ShapeCase{
            "right_chevron_40", 3, 40, {{8, 6}, {12, 10}, {8, 14}}, {{12, 6}, {28, 30}, {30, 20}}},
        ShapeCase{
            "plus", 4, 20, {{8, 6}, {8, 14}, {4, 10}, {12, 10}}, {{5, 7}, {11, 13}, {14, 10}}},
        ShapeCase{
            "rounded_box", 5, 20, {{10, 6}, {5, 10}, {15, 10}, {10, 14}}, {{10, 10}, {17, 10}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// -1 and 6 are the nearest values on either side of the known shapes, 0 to 5.
TEST(ShapeButton, UnknownShapesDrawNothing)
{
    for (const auto shape : {-1, 6})
    {
        Quillwave_ShapeButton button;
        button.setBounds(0, 0, 20, 20);
        button.setShape(shape);
        EXPECT_TRUE(widgettest::isEmpty(widgettest::paintToImage(button))) << shape;
    }
}

TEST(ShapeButton, NeverConfiguredDrawsTheTopLeftBracketInWhite)
{
    Quillwave_ShapeButton button;
    button.setBounds(0, 0, 20, 20);
    const auto image = widgettest::paintToImage(button);
    EXPECT_EQ(image.getPixelAt(7, 7), juce::Colours::white);
    EXPECT_TRUE(isClear(image, 12.0f, 12.0f));
    EXPECT_EQ(button.findColour(quillwave::foregroundDownColourId), juce::Colour(0xFF808080));
}

TEST(ShapeButton, RepaintsOnlyWhenTheShapeChanges)
{
    Quillwave_ShapeButton button;
    button.setBounds(0, 0, 20, 20);
    // Counting starts after setBounds, so a repaint caused by the resize cannot be included.
    int repaints = 0;
    widgettest::RepaintCounter::install(button, repaints);

    // 0 is the shape a new button already has, so setting it is no change.
    button.setShape(0);
    EXPECT_EQ(repaints, 0);
    button.setShape(3);
    EXPECT_EQ(repaints, 1);
}

// Unlike setShape, setText has no check for an unchanged value, and this test holds it to that.
TEST(TextButton, RepaintsOnEverySetTextEvenWithTheSameText)
{
    Quillwave_TextButton button;
    button.setBounds(0, 0, 120, 20);
    int repaints = 0;
    widgettest::RepaintCounter::install(button, repaints);

    button.setText("Default");
    button.setText("Default");
    EXPECT_EQ(repaints, 2);
}

// Covers both a button that was never given a text and one explicitly set to an empty one.
TEST(TextButton, EmptyTextDrawsNothing)
{
    Quillwave_TextButton button;
    button.setBounds(0, 0, 120, 20);
    EXPECT_TRUE(widgettest::isEmpty(widgettest::paintToImage(button)));
    button.setText({});
    EXPECT_TRUE(widgettest::isEmpty(widgettest::paintToImage(button)));
    EXPECT_EQ(button.findColour(quillwave::foregroundColourId), juce::Colour(0xFFDCDCDC));
}

// Exact comparison that stops at the first differing pixel. The bounds come from the first image
// alone, so both need the same size for a full comparison.
bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

TEST(TextButton, SetsItsTextInTheEmbeddedTitleFace)
{
    Quillwave_TextButton button;
    button.setBounds(0, 0, 120, 20);
    button.setText("Default");
    const auto drawn = widgettest::paintToImage(button);

    // Draws the reference by hand with the settings the button must use: the whole 120 by 20 area,
    // centred, with an ellipsis allowed, in the default foreground colour. The font is then the
    // one thing that varies between the two checks below.
    const auto drawWith = [](const juce::Font& font)
    {
        juce::Image image(juce::Image::ARGB, 120, 20, true);
        juce::Graphics g(image);
        g.setColour(juce::Colour(0xFFDCDCDC));
        g.setFont(font);
        g.drawText("Default", juce::Rectangle<float>(0.0f, 0.0f, 120.0f, 20.0f),
                   juce::Justification::centred, true);
        return image;
    };

    EXPECT_TRUE(sameImage(drawn, drawWith(quillwave::titleFont())));
    // Guards the check above: if the default face at 13 points gave the same pixels, a match with
    // titleFont would prove nothing about the face.
    EXPECT_FALSE(sameImage(drawn, drawWith(juce::Font().withPointHeight(13.0f))));
}

/** The leftmost and rightmost columns that hold any ink. */
juce::Range<int> inkedColumns(const juce::Image& image)
{
    // On a blank image neither value changes, and juce::Range raises an end below its start to the
    // start, so the result has equal ends. Callers can detect missing ink by requiring start <
    // end.
    int first = image.getWidth(), last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // The end is the last inked column itself, not one past it as is usual for a Range;
    // topInkedRow reads its columns the same way.
    return {first, last};
}

/** The topmost row with ink among the given columns. */
int topInkedRow(const juce::Image& image, juce::Range<int> columns)
{
    // Alpha up to 64 is ignored, so the faint fringe of antialiasing does not count as the top of
    // a letter. Without any ink in the columns the result is the image height, below each real
    // row.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = columns.getStart(); x <= columns.getEnd(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 64)
                return y;
    return image.getHeight();
}

TEST(TextButton, ShortTextIsCentredAndLongTextEndsInAnEllipsis)
{
    Quillwave_TextButton button;
    button.setBounds(0, 0, 80, 24);

    button.setText("ABC");
    const auto shortInk = inkedColumns(widgettest::paintToImage(button));
    ASSERT_LT(shortInk.getStart(), shortInk.getEnd());
    // The + 1 accounts for the width of the last column: ink in columns 30 to 49 covers 30.0 to
    // 50.0, whose centre is 40.
    EXPECT_NEAR(0.5f * static_cast<float>(shortInk.getStart() + shortInk.getEnd() + 1), 40.0f,
                1.5f);

    button.setText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const auto image = widgettest::paintToImage(button);
    const auto ink = inkedColumns(image);
    // Shortened to fit, not clipped at the edges.
    EXPECT_GT(ink.getStart(), 0);
    EXPECT_LT(ink.getEnd(), 79);
    // The last few columns are dots near the baseline, far below the capitals' tops.
    const auto capitalsTop = topInkedRow(image, {ink.getStart(), ink.getStart() + 3});
    // Both ranges span four columns, as their ends are inclusive.
    const auto tailTop = topInkedRow(image, {ink.getEnd() - 3, ink.getEnd()});
    // Rows count downwards, so a tail that starts lower has the larger number.
    EXPECT_GT(tailTop - capitalsTop, 4);
}

/** A button on the desktop, pressed and released through the framework's own mouse input. */
class ButtonPress : public testing::Test
{
protected:
    // A skip in SetUp keeps the test body from running, so checkPressCycle can count on a display.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run with a window manager)";
    }

    // Sends one raw event in the peer's coordinates. down states whether the left button is held
    // at that moment, so a second call with true at another point is a drag, not a new press. The
    // button must already be on the desktop, or it has no peer.
    static void press(juce::Component& button, juce::Point<float> at, bool down)
    {
        auto* peer = button.getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                    : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    /** The colour of the most opaque pixel the button draws. */
    static juce::Colour drawnColour(juce::Component& button)
    {
        // Thin strokes and small text are antialiased, so the pixel with the highest alpha is
        // taken and its alpha set to full, which makes it comparable with the colour that was set.
        // A button that draws nothing yields opaque black, which matches neither test colour.
        const auto image = widgettest::paintToImage(button);
        juce::Colour strongest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt(x, y);
        return strongest.withAlpha(1.0f);
    }

    // A template because it calls members of the concrete button type. The button must already
    // have something to draw, since the checks read its colour from its pixels.
    template <typename Button>
    void checkPressCycle(Button& button)
    {
        int clicks = 0;
        // The callback refers to a local variable, so the button must not be clicked after this
        // function returns.
        button.onClick = [&clicks] { ++clicks; };
        // Red and blue differ from the default colours and from each other, so each check tells
        // which state was painted.
        button.setColour(quillwave::foregroundColourId, juce::Colour(0xFFFF0000));
        button.setColour(quillwave::foregroundDownColourId, juce::Colour(0xFF0000FF));
        button.setBounds(100, 100, 80, 24);
        button.addToDesktop(0);
        button.setVisible(true);
        testloop::runFor(100);

        const auto colourAt = [&button] { return drawnColour(button); };

        EXPECT_EQ(colourAt(), juce::Colour(0xFFFF0000));
        press(button, {10.0f, 10.0f}, true);
        EXPECT_EQ(clicks, 1) << "fires on the press";
        EXPECT_TRUE(button.isMouseButtonDown());
        EXPECT_EQ(colourAt(), juce::Colour(0xFF0000FF));

        // (300, 300) lies outside the 80 by 24 button. The button is still held, so this is a drag
        // and must not count as a second click.
        press(button, {300.0f, 300.0f}, true); // dragged off the button
        press(button, {300.0f, 300.0f}, false);
        EXPECT_EQ(clicks, 1) << "releasing outside neither cancels nor repeats";
        EXPECT_EQ(colourAt(), juce::Colour(0xFFFF0000));

        // Takes the window down before the test's button goes out of scope.
        button.removeFromDesktop();
    }
};

TEST_F(ButtonPress, ShapeButtonFiresOnPressAndDrawsInTheDownColourWhileHeld)
{
    // Needs no setShape, because a new button already draws the bracket.
    Quillwave_ShapeButton button;
    checkPressCycle(button);
}

TEST_F(ButtonPress, TextButtonFiresOnPressAndDrawsInTheDownColourWhileHeld)
{
    Quillwave_TextButton button;
    // Without a text the button would paint nothing and there would be no colour to read.
    button.setText("Default");
    checkPressCycle(button);
}
} // namespace

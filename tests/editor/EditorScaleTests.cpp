#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
struct StoredScale
{
    const char* name;
    // The text in the settings file; null for no settings file at all.
    const char* text;
    int width;
    int height;
    float scale;
};

class OpeningScale : public editortest::EditorFixture,
                     public testing::WithParamInterface<StoredScale>
{
};

TEST_P(OpeningScale, SizesTheWindowAndScalesTheContentAsAWhole)
{
    if (GetParam().text != nullptr)
        home.storeScaleText(GetParam().text);
    openEditor();

    EXPECT_EQ(editor->getWidth(), GetParam().width);
    EXPECT_EQ(editor->getHeight(), GetParam().height);
    EXPECT_EQ(content().getBounds(), juce::Rectangle<int>(0, 0, 454, 455));
    EXPECT_EQ(content().getTransform(), juce::AffineTransform::scale(GetParam().scale));
    // The content's own coordinates stay those of the base size.
    EXPECT_EQ(content().getChildComponent(6)->getBounds(), juce::Rectangle<int>(434, 435, 20, 20));
}

INSTANTIATE_TEST_SUITE_P(
    StoredValues, OpeningScale,
    testing::Values(StoredScale{"NoSettingsFile", nullptr, 454, 455, 1.0f},
                    // 454 × 1.2 is 544.8: the width is truncated.
                    StoredScale{"OnePointTwo", "1.2", 544, 546, 1.2f},
                    StoredScale{"BelowTheMinimum", "0.5", 363, 364, 0.8f},
                    StoredScale{"AboveTheMaximum", "3", 908, 910, 2.0f},
                    // Not a number passes neither limit: it opens at the base scale.
                    StoredScale{"NotANumber", "nan", 454, 455, 1.0f},
                    // Text that is no number at all counts as no value: the default.
                    StoredScale{"NoNumberAtAll", "abc", 454, 455, 1.0f},
                    StoredScale{"HexadecimalIsNoNumber", "0x2", 454, 455, 1.0f},
                    StoredScale{"SpacesAroundANumber", " 1.2 ", 544, 546, 1.2f},
                    StoredScale{"InfinityIsTheMaximum", "inf", 908, 910, 2.0f},
                    // Doubles beyond the float range are clamped before they become floats.
                    StoredScale{"BeyondTheFloatRange", "1e39", 908, 910, 2.0f},
                    StoredScale{"JustBeyondTheLargestFloat", "3.5e38", 908, 910, 2.0f},
                    StoredScale{"LargestDouble", "1.7e308", 908, 910, 2.0f},
                    StoredScale{"BeyondTheFloatRangeNegative", "-1e39", 363, 364, 0.8f},
                    StoredScale{"BelowTheSmallestFloat", "1e-50", 363, 364, 0.8f},
                    // Beyond a double's range either way: infinity and zero, no overflow.
                    StoredScale{"HugeExponent", "1e2147483648", 908, 910, 2.0f},
                    StoredScale{"HugeNegativeExponent", "1e-2147483648", 363, 364, 0.8f}),
    editortest::CaseName());

class OpeningWithAnUnsafeSettingsFile : public editortest::EditorFixture
{
};

TEST_F(OpeningWithAnUnsafeSettingsFile, OpensAtTheBaseScaleAndLeavesTheFileAlone)
{
    // The framework's parser would loop for ever on this file when the editor reads its scale.
    const juce::String text = "<PROPERTIES><VALUE name=\"EditorScale\" val=\"2\"/><?x?>a"
                              "</PROPERTIES>";
    home.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(home.settingsFile().replaceWithText(text));
    openEditor();
    EXPECT_EQ(editor->getWidth(), 454);
    EXPECT_EQ(editor->getHeight(), 455);
    closeEditor();
    EXPECT_EQ(home.settingsFile().loadFileAsString(), text);
}

/** Counts how often the window is hidden or shown. */
struct VisibilityCounter : juce::ComponentListener
{
    void componentVisibilityChanged(juce::Component&) override { ++changes; }
    int changes = 0;
};

/** Expects the stored scale to be the single-precision scale widened to double, as far as the
    settings file's text keeps it: the framework writes doubles with 15 decimals. */
void expectStoredScale(double stored, float expected)
{
    EXPECT_EQ(static_cast<float>(stored), expected);
    EXPECT_NEAR(stored, static_cast<double>(expected), 1.0e-14);
}

class ScaleButtons : public editortest::DesktopEditorFixture
{
protected:
    void clickDown() { click({10.0f, 10.0f}); }
    void clickUp() { click({444.0f, 445.0f}); }

    void expectSize(int width, int height)
    {
        EXPECT_EQ(editor->getWidth(), width);
        EXPECT_EQ(editor->getHeight(), height);
    }
};

TEST_F(ScaleButtons, EachClickStepsTheScaleAndWritesItWidenedFromSinglePrecision)
{
    showEditor();
    const struct
    {
        int width;
        int height;
    } upFromTheDefault[] = {{544, 546}, {635, 637}, {726, 728}, {817, 819}, {908, 910}};

    float expectedScale = 1.0f;
    for (const auto& size : upFromTheDefault)
    {
        clickUp();
        // The fifth sum, 2.0000002, is clamped to the maximum.
        expectedScale = std::min(expectedScale + 0.2f, 2.0f);
        expectSize(size.width, size.height);
        expectStoredScale(home.storedScale(), expectedScale);
    }

    clickUp();
    expectSize(908, 910);
    EXPECT_EQ(home.storedScale(), 2.0);
}

TEST_F(ScaleButtons, TheFirstClickUpStoresTheFloatNearestOnePointTwo)
{
    showEditor();
    clickUp();
    const auto stored = home.storedScale();
    EXPECT_NEAR(stored, 1.2000000476837158, 1.0e-15);
    EXPECT_GT(std::abs(stored - 1.2), 4.0e-8) << "not the double nearest 1.2";
    EXPECT_EQ(content().getTransform(), juce::AffineTransform::scale(1.2f));
}

TEST_F(ScaleButtons, SizesDependOnThePathSinceTheScaleIsNeverSnapped)
{
    home.storeScaleText("2");
    showEditor();
    expectSize(908, 910);

    float expectedScale = 2.0f;
    for (int clicks = 1; clicks <= 5; ++clicks)
    {
        clickDown();
        expectedScale -= 0.2f;
        expectStoredScale(home.storedScale(), expectedScale);
    }
    // Four clicks gave 1.1999998 and 544 by 545, five give 0.99999982 and 453 by 454.
    expectSize(453, 454);

    clickDown();
    expectSize(363, 364);
    expectStoredScale(home.storedScale(), 0.8f);
}

TEST_F(ScaleButtons, FourClicksDownFromTheMaximumGiveAShorterWindowThanTheWayUp)
{
    home.storeScaleText("2");
    showEditor();
    for (int clicks = 0; clicks < 4; ++clicks)
        clickDown();
    expectSize(544, 545);
}

struct LimitClick
{
    const char* name;
    const char* stored;
    bool up;
    int width;
    int height;
    double written;
};

class ClickAtTheLimit : public ScaleButtons, public testing::WithParamInterface<LimitClick>
{
};

TEST_P(ClickAtTheLimit, KeepsTheScaleYetHidesShowsAndWritesIt)
{
    home.storeScaleText(GetParam().stored);
    showEditor();
    VisibilityCounter visibility;
    editor->addComponentListener(&visibility);

    if (GetParam().up)
        clickUp();
    else
        clickDown();

    editor->removeComponentListener(&visibility);
    expectSize(GetParam().width, GetParam().height);
    EXPECT_EQ(visibility.changes, 2) << "hidden and shown again";
    EXPECT_NEAR(home.storedScale(), GetParam().written, 1.0e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ClickAtTheLimit,
    testing::Values(LimitClick{"UpAtTheMaximum", "2", true, 908, 910, 2.0},
                    // The stored 3 opened at 2.0; the click replaces it with what it shows.
                    LimitClick{"UpAboveTheMaximum", "3", true, 908, 910, 2.0},
                    LimitClick{"DownAtTheMinimum", "0.8", false, 363, 364, 0.800000011920929},
                    LimitClick{"DownBelowTheMinimum", "0.5", false, 363, 364, 0.800000011920929}),
    editortest::CaseName());

TEST_F(ScaleButtons, ANewEditorOpensAtTheScaleChosenLast)
{
    showEditor();
    clickUp();
    clickUp();
    closeEditor();

    openEditor();
    EXPECT_EQ(editor->getWidth(), 635);
    EXPECT_EQ(editor->getHeight(), 637);
}
struct DragAtScale
{
    const char* name;
    const char* stored;
    // Decay after a drag of 40 window pixels up from its default of 80.
    float decay;
};

class KnobDragInTheWindow : public ScaleButtons, public testing::WithParamInterface<DragAtScale>
{
};

TEST_P(KnobDragInTheWindow, MovesByTheKnobsOwnUnitsSoAWindowPixelCountsLessWhenScaledUp)
{
    home.storeScaleText(GetParam().stored);
    showEditor();
    // 0.003 of the travel per unit of the knob's own height: 40 window pixels are 40, 20 or 50
    // such units at the scales 1.0, 2.0 and 0.8.
    dragUp({227.0f, 271.0f}, 40);
    EXPECT_NEAR(presettest::value(*processor, "Decay"), GetParam().decay, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Scales, KnobDragInTheWindow,
                         testing::Values(DragAtScale{"BaseScale", "1", 92.0f},
                                         DragAtScale{"Doubled", "2", 86.0f},
                                         DragAtScale{"Smallest", "0.8", 95.0f}),
                         editortest::CaseName());
} // namespace

/*
 * Checks that the widgets' fonts come from the typeface built into the program and not from a
 * system fallback. The sized fonts must share that one typeface object, and each printable
 * character must map to a real, drawable glyph.
 */
#include "widgets/Quillwave_Fonts.h"

#include <gtest/gtest.h>

namespace
{
TEST(EmbeddedFont, IsTheCompiledInFaceNotASystemDefault)
{
    const auto& font = quillwave::embeddedFont();
    ASSERT_NE(font.getTypefacePtr(), nullptr);
    EXPECT_EQ(font.getTypefaceName(), "B612");
    EXPECT_EQ(font.getTypefacePtr()->getName(), "B612");
    // Guards against a silent fallback to the system's sans serif face.
    EXPECT_NE(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE(font.isBold());
    EXPECT_FALSE(font.isItalic());
}

struct SizedFont
{
    // A function pointer, so registering the cases only stores addresses and the font is first
    // asked for inside the test.
    const juce::Font& (*get)();
    float points;
};

class SizedFonts : public testing::TestWithParam<SizedFont>
{
};

TEST_P(SizedFonts, ShareTheEmbeddedTypefaceAtTheirPointSize)
{
    const auto& font = GetParam().get();
    // Compares pointers, so a second copy of the typeface under the same name would fail.
    EXPECT_EQ(font.getTypefacePtr(), quillwave::embeddedFont().getTypefacePtr());
    EXPECT_EQ(font.getTypefaceName(), "B612");
    EXPECT_FLOAT_EQ(font.getHeightInPoints(), GetParam().points);
    // Built once: every call gives the same object.
    EXPECT_EQ(&font, &GetParam().get());
}

INSTANTIATE_TEST_SUITE_P(CaptionValueTitle, SizedFonts,
                         testing::Values(SizedFont{&quillwave::captionFont, 12.0f},
                                         SizedFont{&quillwave::valueFont, 10.0f},
                                         SizedFont{&quillwave::titleFont, 13.0f}));

TEST(EmbeddedFont, HasAGlyphForEveryPrintableAsciiCharacter)
{
    const auto typeface = quillwave::embeddedFont().getTypefacePtr();
    // Starts after the space at 0x20, which has no outline and would fail the last check.
    for (juce::juce_wchar c = 0x21; c <= 0x7E; ++c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        ASSERT_EQ(glyphs.size(), 1) << static_cast<char>(c);
        // Index 0 is by convention the glyph shown for a missing character.
        EXPECT_GT(glyphs[0], 0) << "no glyph for " << static_cast<char>(c);
        juce::Path outline;
        EXPECT_TRUE(typeface->getOutlineForGlyph(glyphs[0], outline));
        EXPECT_FALSE(outline.isEmpty()) << static_cast<char>(c);
    }
}
} // namespace

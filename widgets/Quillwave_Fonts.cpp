#include "widgets/Quillwave_Fonts.h"

#include "VesperineFontData.h"

namespace quillwave
{
const juce::Font& embeddedFont()
{
    static const juce::Font font{juce::Typeface::createSystemTypefaceFor(
        VesperineFontData::B612Regular_otf,
        static_cast<size_t>(VesperineFontData::B612Regular_otfSize))};
    return font;
}

const juce::Font& captionFont()
{
    static const juce::Font font{embeddedFont().withPointHeight(12.0f)};
    return font;
}

const juce::Font& valueFont()
{
    static const juce::Font font{embeddedFont().withPointHeight(10.0f)};
    return font;
}

const juce::Font& titleFont()
{
    static const juce::Font font{embeddedFont().withPointHeight(13.0f)};
    return font;
}
} // namespace quillwave

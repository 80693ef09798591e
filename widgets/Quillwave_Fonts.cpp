#include "widgets/Quillwave_Fonts.h"

#include "VesperineFontData.h"

namespace quillwave
{
namespace
{
/** The typeface and the fonts made from it, built on first use and released when the framework
    shuts down (with the other objects it deletes at shutdown), while its leak counters still
    exist. A later first use, by an instance created after a shutdown, builds them again. */
class EmbeddedFonts : public juce::DeletedAtShutdown
{
public:
    EmbeddedFonts() = default;
    ~EmbeddedFonts() override { clearSingletonInstance(); }

    const juce::Font embedded{juce::Typeface::createSystemTypefaceFor(
        VesperineFontData::B612Regular_otf,
        static_cast<size_t>(VesperineFontData::B612Regular_otfSize))};
    const juce::Font caption{embedded.withPointHeight(12.0f)};
    const juce::Font value{embedded.withPointHeight(10.0f)};
    const juce::Font title{embedded.withPointHeight(13.0f)};

    JUCE_DECLARE_SINGLETON(EmbeddedFonts, false)
    JUCE_DECLARE_NON_COPYABLE(EmbeddedFonts)
};
} // namespace

JUCE_IMPLEMENT_SINGLETON(EmbeddedFonts)

const juce::Font& embeddedFont()
{
    return EmbeddedFonts::getInstance()->embedded;
}

const juce::Font& captionFont()
{
    return EmbeddedFonts::getInstance()->caption;
}

const juce::Font& valueFont()
{
    return EmbeddedFonts::getInstance()->value;
}

const juce::Font& titleFont()
{
    return EmbeddedFonts::getInstance()->title;
}
} // namespace quillwave

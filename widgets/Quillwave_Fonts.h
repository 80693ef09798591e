#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's one face, compiled into the plug-in, and the three sizes its texts use. Each font is
// built the first time it is asked for and then shared by every editor of every instance in the
// process. They are not file-scope objects: on Linux the typeface list reads fontconfig through
// framework statics that may not exist yet while the module loads, and fonts that outlive the
// framework's shutdown trip its leak detector.
namespace quillwave
{
/** The embedded face at the framework's default height; the source of the sized fonts. */
[[nodiscard]] const juce::Font& embeddedFont();

/** 12 points: the captions under the knobs. */
[[nodiscard]] const juce::Font& captionFont();

/** 10 points: the value labels. */
[[nodiscard]] const juce::Font& valueFont();

/** 13 points: the title and the text button (the preset name). */
[[nodiscard]] const juce::Font& titleFont();
} // namespace quillwave

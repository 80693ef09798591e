#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's one face, compiled into the plug-in, and the three sizes its texts use. The fonts
// are built the first time one is asked for (on the message thread) and then shared by every editor
// of every instance in the process, until the framework shuts down. They are not static objects: on
// Linux the typeface list reads fontconfig through framework statics that may not exist yet while
// the module loads, and fonts destroyed after the framework's shutdown trip its leak detector.
// Callers copy a font or use it at once; they keep no reference across a shutdown.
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

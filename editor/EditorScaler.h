#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's scale: the window is the base size times the scale, and the content is drawn
    through a transform of that scale. A plain record: the editor fills it, its content reads the
    base size and steps the scale. */
struct EditorScaler
{
    /** Clamps the scale to [minScale, maxScale] and resizes the target to the base size times
        the scale (truncated), hiding it for the change. A scale that is not a number passes
        neither limit test and is taken as 1.0. The position does not change. */
    void setScale(float newScale);

    /** The component that is resized: the editor window's top-level component. */
    juce::Component* target;
    int baseWidth;
    int baseHeight;
    float scale;
    /** Amount one click of a scale button adds or takes away. */
    float step;
    float minScale;
    float maxScale;
};

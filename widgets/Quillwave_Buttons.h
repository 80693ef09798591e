#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave
{
/** Colours of the self-drawn buttons: the figure or text normally and while a mouse button is
    held on the button. */
enum ButtonColourIds
{
    foregroundColourId = 0x2000100,
    foregroundDownColourId = 0x2000101
};

/** A button that strokes one line figure and fires on mouse down. Shapes: 0 top-left corner
    bracket, 1 bottom-right corner bracket, 2 left chevron, 3 right chevron, 4 plus, 5 rounded box;
    any other value draws nothing. */
class Quillwave_ShapeButton : public juce::TextButton
{
public:
    enum ColourIds
    {
        foregroundColourId = ButtonColourIds::foregroundColourId,
        foregroundDownColourId = ButtonColourIds::foregroundDownColourId
    };

    Quillwave_ShapeButton();

    /** Repaints only when the shape changes. */
    void setShape(int newShape);

    void paint(juce::Graphics& g) override;

private:
    int shape = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_ShapeButton)
};

/** A button that draws one centred line of text (shortened with an ellipsis when too wide) and
    fires on mouse down. */
class Quillwave_TextButton : public juce::TextButton
{
public:
    enum ColourIds
    {
        foregroundColourId = ButtonColourIds::foregroundColourId,
        foregroundDownColourId = ButtonColourIds::foregroundDownColourId
    };

    Quillwave_TextButton();

    /** Stores the text and repaints, also when it is unchanged. This is the button's own text;
        the framework's button text is never drawn. */
    void setText(juce::String newText);

    void paint(juce::Graphics& g) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Quillwave_TextButton)
};
} // namespace quillwave

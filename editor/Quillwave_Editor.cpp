/*
 * Builds and lays out the whole interface once, at a fixed base size, and handles the two scale
 * buttons. The member initialisers connect knobs, value labels, display and icon to their
 * parameters; the constructor body then places, colours and adds them, with a table driving the
 * ten parameter columns. Order matters throughout, since children added later lie on top.
 * Afterwards the only control path here is a scale click: it goes through the shared scaler, which
 * resizes the window, and the resulting scale is written to the settings.
 */
#include "editor/Quillwave_Editor.h"

#include "processor/PluginProcessor.h"
#include "processor/ProductConstants.h"
#include "widgets/Quillwave_Fonts.h"

namespace quillwave
{
namespace
{
const juce::Colour midGrey{0xFF808080};
const juce::Colour lightGrey{0xFFDCDCDC};
// The same value as the window's fill in the editor's paint. Knob pointers use it too, so changing
// one without the other would make the pointers stand out from the background.
const juce::Colour background{0xFF2A2A2A};
const juce::Colour blue{0xFF52B4EB};
const juce::Colour yellow{0xFFD9E360};
const juce::Colour red{0xFFE65758};

// Each option has its own bit, so options combine with "|": bipolar and stepped together give 5,
// and the layout loop tests them one by one.
enum KnobFlags
{
    plain = 0,
    bipolar = 1,
    hollow = 2,
    stepped = 4
};

// The greys are the reverse of the preset bar's: mid grey at rest, light grey while pressed.
void styleScaleButton(Quillwave_ShapeButton& button, int shape)
{
    button.setShape(shape);
    button.setColour(Quillwave_ShapeButton::foregroundColourId, midGrey);
    button.setColour(Quillwave_ShapeButton::foregroundDownColourId, lightGrey);
}
} // namespace

// Members are initialised in the order the header declares them, so the state tree and scaler
// pointers have to stay ahead of the members that read through them. The preset controller adds
// its buttons to this component during initialisation, before the body adds anything, which is why
// they lie lowest.
Quillwave_Editor::Quillwave_Editor(QuillwaveTemplateAudioProcessor& processor, EditorScaler* scaler)
    : valueTreeState(&processor.getValueTreeState()), settings(&processor.getSettings()),
      editorScaler(scaler), canvas(*valueTreeState, sizeId, decayId, pitchId), titleLabel({}, {}),
      presetController(*this, processor.getPresetManager(), editorScaler->baseWidth),
      preDelayKnob(*valueTreeState, preDelayId), sizeKnob(*valueTreeState, sizeId),
      pitchKnob(*valueTreeState, pitchId), decayKnob(*valueTreeState, decayId),
      brightnessKnob(*valueTreeState, brightnessId), frequencyKnob(*valueTreeState, frequencyId),
      depthKnob(*valueTreeState, depthId), inputKnob(*valueTreeState, inputId),
      sendKnob(*valueTreeState, sendId), returnKnob(*valueTreeState, returnId),
      preDelayCaption({}, {}), sizeCaption({}, {}), pitchCaption({}, {}), decayCaption({}, {}),
      brightnessCaption({}, {}), frequencyCaption({}, {}), depthCaption({}, {}),
      inputCaption({}, {}), sendCaption({}, {}), returnCaption({}, {}),
      preDelayValue(*valueTreeState, preDelayId), sizeValue(*valueTreeState, sizeId),
      pitchValue(*valueTreeState, pitchId), decayValue(*valueTreeState, decayId),
      brightnessValue(*valueTreeState, brightnessId), frequencyValue(*valueTreeState, frequencyId),
      depthValue(*valueTreeState, depthId), inputValue(*valueTreeState, inputId),
      sendValue(*valueTreeState, sendId), returnValue(*valueTreeState, returnId),
      waveform(*valueTreeState, sizeId)
{
    const auto width = static_cast<float>(editorScaler->baseWidth);
    const auto height = static_cast<float>(editorScaler->baseHeight);

    // Children are added bottom to top; the preset bar's five lie below all of these.
    scaleDownButton.setBounds(0, 0, 20, 20);
    styleScaleButton(scaleDownButton, 0);
    scaleDownButton.addListener(this);
    addAndMakeVisible(scaleDownButton);

    // The bottom right corner: x 434 and y 435 for the base size of 454 by 455.
    scaleUpButton.setBounds(static_cast<int>(width - 20.0f), static_cast<int>(height - 20.0f), 20,
                            20);
    styleScaleButton(scaleUpButton, 1);
    scaleUpButton.addListener(this);
    addAndMakeVisible(scaleUpButton);

    titleLabel.setText("Vesperine " + productVersion, juce::dontSendNotification);
    titleLabel.setFont(titleFont());
    titleLabel.setBounds(15, 15, 150, 20);
    titleLabel.setJustificationType(juce::Justification::left);
    titleLabel.setColour(juce::Label::textColourId, midGrey);
    addAndMakeVisible(titleLabel);

    // Ends at y 218, which leaves 20 pixels above the first row of knobs.
    canvas.setBounds(0, 54, static_cast<int>(width), 164);
    canvas.setColour(Quillwave_Canvas::lineColourId, blue);
    addAndMakeVisible(canvas);

    // Columns are 82 apart and knobs 66 wide, leaving gaps of 16 and a margin of 30 on both sides.
    // Rows are 98 apart, and a column reaches 95 below its top, so the first row's value labels
    // end 3 pixels above the second row's knobs.
    const struct
    {
        Quillwave_Knob& knob;
        juce::Label& caption;
        Quillwave_Label& value;
        int x;
        int y;
        int flags;
        juce::Colour colour;
        const char* text;
    } rows[] = {
        // Screen order: Decay comes before Pitch here, unlike the host's order.
        {preDelayKnob, preDelayCaption, preDelayValue, 30, 238, bipolar, blue, "Pre Delay"},
        {sizeKnob, sizeCaption, sizeValue, 112, 238, hollow, blue, "Size"},
        {decayKnob, decayCaption, decayValue, 194, 238, plain, blue, "Decay"},
        {pitchKnob, pitchCaption, pitchValue, 276, 238, bipolar | stepped, blue, "Pitch"},
        {brightnessKnob, brightnessCaption, brightnessValue, 358, 238, plain, blue, "Brightness"},
        {frequencyKnob, frequencyCaption, frequencyValue, 30, 336, plain, yellow, "Frequency"},
        {depthKnob, depthCaption, depthValue, 112, 336, plain, yellow, "Depth"},
        {inputKnob, inputCaption, inputValue, 194, 336, plain, red, "Input"},
        {sendKnob, sendCaption, sendValue, 276, 336, plain, red, "Send"},
        {returnKnob, returnCaption, returnValue, 358, 336, plain, red, "Return"},
    };

    // The rows hold references, so the loop sets up the member components themselves, although the
    // table is const.
    for (const auto& row : rows)
    {
        // Done before the knob is added, because the order of adding decides which of the two is
        // on top.
        if (&row.knob == &sizeKnob)
        {
            // The icon lies directly beneath the hollow Size knob and shows through its ring.
            waveform.setBounds(row.x, row.y, 66, 66);
            waveform.setColour(Quillwave_Waveform::lineColourId, blue);
            addAndMakeVisible(waveform);
        }

        row.knob.setBounds(row.x, row.y, 66, 66);
        // The tests are independent of each other, so Pitch gets both its bipolar and its stepped
        // setting.
        if ((row.flags & bipolar) != 0)
            row.knob.setBipolar();
        if ((row.flags & hollow) != 0)
            row.knob.setHollow();
        if ((row.flags & stepped) != 0)
            row.knob.setStepped();
        row.knob.setColour(Quillwave_Knob::knobColourId, row.colour);
        row.knob.setColour(Quillwave_Knob::pointerColourId, background);
        addAndMakeVisible(row.knob);

        // Caption and value label overlap the element above them by a few pixels and lie on top.
        const auto y = static_cast<float>(row.y);
        row.caption.setText(row.text, juce::dontSendNotification);
        row.caption.setFont(captionFont());
        // Starts 5 pixels above the knob's lower edge, and the value label starts 6 pixels above
        // the caption's.
        row.caption.setBounds(row.x, static_cast<int>(y + 61.0f), 66, 20);
        row.caption.setJustificationType(juce::Justification::centred);
        row.caption.setColour(juce::Label::textColourId, row.colour);
        addAndMakeVisible(row.caption);

        // No text is set here, unlike for the caption: the label received its parameter in the
        // initialiser list.
        row.value.setBounds(row.x, static_cast<int>(y + 75.0f), 66, 20);
        row.value.setJustificationType(juce::Justification::centred);
        row.value.setColour(juce::Label::textColourId, row.colour);
        addAndMakeVisible(row.value);
    }
}

Quillwave_Editor::~Quillwave_Editor()
{
    scaleUpButton.removeListener(this);
    scaleDownButton.removeListener(this);
}

void Quillwave_Editor::buttonClicked(juce::Button* button)
{
    // With a step of 0.2, a click at 1.0 asks for 0.8. Another asks for 0.6, which the scaler
    // raises back to 0.8.
    if (button == &scaleDownButton)
        applyScale(editorScaler->scale - editorScaler->step);
    if (button == &scaleUpButton)
        applyScale(editorScaler->scale + editorScaler->step);
}

void Quillwave_Editor::applyScale(float newScale)
{
    // Has to run before the value is stored, because it clamps: a click up at 2.0 asks for 2.2 and
    // stores 2.0. It also resizes the window, whose resized handler applies the new transform to
    // this component.
    editorScaler->setScale(newScale);
    // The clamped single-precision scale, widened: 1.2f is stored as 1.2000000476837158.
    settings->setValue("EditorScale", static_cast<double>(editorScaler->scale));
}
} // namespace quillwave

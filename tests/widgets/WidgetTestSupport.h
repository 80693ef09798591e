#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace widgettest
{
/** A real processor whose value tree the widgets bind to, and a way to set its parameters by
    their values in their own units, the way a host or a preset would (from the message thread). */
class ProcessorFixture : public testing::Test
{
protected:
    juce::AudioProcessorValueTreeState& tree() { return processor.getValueTreeState(); }

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        auto* found = tree().getParameter(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    void setParameter(const juce::String& id, float valueInUnits)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(valueInUnits));
    }

    void setNormalised(const juce::String& id, float normalised)
    {
        parameter(id).setValueNotifyingHost(normalised);
    }

    QuillwaveTemplateAudioProcessor processor;
};

/** Paints a component, as the framework does, into a transparent image of its size. */
inline juce::Image paintToImage(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

/** The largest alpha among the pixels that touch the point (x, y). */
inline int alphaNear(const juce::Image& image, float x, float y)
{
    int alpha = 0;
    const auto left = static_cast<int>(std::floor(x - 0.5f));
    const auto top = static_cast<int>(std::floor(y - 0.5f));
    for (int px = left; px <= left + 1; ++px)
        for (int py = top; py <= top + 1; ++py)
            if (image.getBounds().contains(px, py))
                alpha = std::max(alpha, static_cast<int>(image.getPixelAt(px, py).getAlpha()));
    return alpha;
}

inline bool isInked(const juce::Image& image, float x, float y)
{
    return alphaNear(image, x, y) > 128;
}

inline bool isClear(const juce::Image& image, float x, float y)
{
    return alphaNear(image, x, y) == 0;
}

inline bool isEmpty(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

/** The colour of a drawn pixel, opaque, against the expected one: edge pixels are blended and
    lose a little to rounding when their alpha is taken out again. */
inline bool isDrawnIn(const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto drawn = image.getPixelAt(x, y);
    const auto close = [](juce::uint8 a, juce::uint8 b) { return std::abs(a - b) <= 3; };
    return drawn.getAlpha() > 0 && close(drawn.getRed(), expected.getRed()) &&
           close(drawn.getGreen(), expected.getGreen()) &&
           close(drawn.getBlue(), expected.getBlue());
}

/** Counts a component's repaint requests. It makes the component visible (an invisible one
    ignores repaints) and then stands in for its cached image, which the framework asks to
    invalidate on every repaint; the component owns it from then on. Only for counting: the
    component no longer paints itself while it is installed. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static void install(juce::Component& component, int& count)
    {
        component.setVisible(true);
        component.setCachedComponentImage(std::make_unique<RepaintCounter>(count).release());
        count = 0;
    }

    explicit RepaintCounter(int& counter) : count(counter) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}

private:
    int& count;
};

/** A mouse event of the framework's main mouse source, at a point in the component's own
    coordinates, with the left button held. */
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                                   juce::ModifierKeys::Flags extraModifiers = {},
                                   int numberOfClicks = 1)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys modifiers(juce::ModifierKeys::leftButtonModifier | extraModifiers);
    return juce::MouseEvent(
        source, position, modifiers, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
        &component, now, position, now, numberOfClicks, false);
}

/** What the host would see of one parameter: gestures and value changes, in order. */
class HostView : public juce::AudioProcessorParameter::Listener
{
public:
    struct Event
    {
        enum Kind
        {
            begin,
            value,
            end
        } kind;
        float normalised;
    };

    explicit HostView(juce::AudioProcessorParameter& observed) : parameter(observed)
    {
        parameter.addListener(this);
    }

    ~HostView() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float newValue) override
    {
        events.push_back({Event::value, newValue});
    }

    void parameterGestureChanged(int, bool starting) override
    {
        events.push_back({starting ? Event::begin : Event::end, 0.0f});
    }

    [[nodiscard]] std::vector<Event::Kind> kinds() const
    {
        std::vector<Event::Kind> result;
        for (const auto& e : events)
            result.push_back(e.kind);
        return result;
    }

    std::vector<Event> events;

private:
    juce::AudioProcessorParameter& parameter;
};
} // namespace widgettest

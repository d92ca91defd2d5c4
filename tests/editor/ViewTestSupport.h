#pragma once

#include <gtest/gtest.h>

#include "processor/VanqMarrowfenProcessor.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace viewtest
{
constexpr double sampleRate = 48000.0;

// A processor as a host leaves it after preparing: 48 kHz, no transport (so the BPM parameter's
// 120 bpm and 4/4 apply), an empty eight-second field.
inline std::unique_ptr<VanqMarrowfenProcessor> makePreparedProcessor()
{
    auto processor = std::make_unique<VanqMarrowfenProcessor>();
    processor->prepareToPlay (sampleRate, 512);
    return processor;
}

inline juce::RangedAudioParameter& parameter (VanqMarrowfenProcessor& processor, const juce::String& id)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

// Sets a parameter as a host would, in its real units.
inline void setParameter (VanqMarrowfenProcessor& processor, const juce::String& id, float realValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (realValue));
}

inline float parameterValue (VanqMarrowfenProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

// A mouse event on a component as the framework would deliver it.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys modifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::Point<float> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, 1, dragged);
}

// What the host hears from one parameter: gesture begins and ends, and value writes, in order.
class HostRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder (juce::AudioProcessorParameter& p) : watched (p) { watched.addListener (this); }
    ~HostRecorder() override { watched.removeListener (this); }

    std::vector<std::string> events;
    std::function<void (bool)> onGesture; // called as a gesture begins (true) or ends (false)

private:
    void parameterValueChanged (int, float) override { events.push_back ("write"); }
    void parameterGestureChanged (int, bool starting) override
    {
        events.push_back (starting ? "begin" : "end");
        if (onGesture)
            onGesture (starting);
    }

    juce::AudioProcessorParameter& watched;
};

// What a component asks to repaint during an action: the areas, and whether it asked for all of it.
struct Repaints
{
    juce::RectangleList<int> areas;
    bool whole = false;
};

// Listens to a component's repaint requests while installed as its cached image.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (Repaints& r) : repaints (r) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { repaints.whole = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { repaints.areas.add (area); return false; }
    void releaseResources() override {}

private:
    Repaints& repaints;
};

inline Repaints recordRepaints (juce::Component& component, const std::function<void()>& action)
{
    Repaints repaints;
    component.setVisible (true); // a hidden component asks for nothing
    component.setCachedComponentImage (new RepaintRecorder (repaints));
    repaints = {}; // installing it asks for a whole repaint of its own
    action();
    component.setCachedComponentImage (nullptr);
    return repaints;
}

// The picture left on screen when only these areas of `before` are painted again, as a window's
// partial repaint would.
inline juce::Image repaintedOver (juce::Component& component, const juce::Image& before, const juce::RectangleList<int>& areas)
{
    auto image = before.createCopy();
    for (const auto& area : areas)
        image.clear (area);

    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    component.paintEntireComponent (g, true);
    return image;
}

inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return count;
}

// Pixel comparison with room for the renderer's rounding of blended colours.
inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}
} // namespace viewtest

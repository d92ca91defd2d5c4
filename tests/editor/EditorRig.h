#pragma once

#include "editor/VanqMarrowfenEditor.h"
#include "processor/VanqMarrowfenProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace juce
{
// The Linux message loop's single step (juce_linux_Messaging.cpp); the tests and tools run it to
// deliver posted clicks and timer callbacks without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace marrowfen::editorRig
{
// Delivers every message that is waiting, such as the click that Button::triggerClick posts.
inline void deliverPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

// The first descendant of `parent` (depth first) with this component ID.
inline juce::Component* findById (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

// The descendant with this component ID as the given type; throws when there is none, so that a test
// fails naming the ID rather than crashing.
template <typename Type = juce::Component>
Type& findComponent (juce::Component& parent, const juce::String& id)
{
    auto* found = dynamic_cast<Type*> (findById (parent, id));
    if (found == nullptr)
        throw std::runtime_error ("no component " + id.toStdString());
    return *found;
}

// The first descendant button that shows this text (for the buttons that carry no component ID).
inline juce::Button* findButtonByText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButtonByText (*child, text))
            return found;
    }
    return nullptr;
}

// A processor driven by the test itself in place of a host: its own transport (no play head),
// 48 kHz, 512-sample blocks.
class ProcessorDriver
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    ProcessorDriver() { processor.prepareToPlay (sampleRate, blockSize); }

    void setParameter (const juce::String& id, float realValue)
    {
        if (auto* parameter = processor.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    float parameter (const juce::String& id)
    {
        return processor.getParameterValue (processor.getValueTreeState().getRawParameterValue (id));
    }

    // Runs blocks of a quiet chord with some noise through the processor for about this long.
    void process (double seconds, float gain = 0.3f)
    {
        const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
            processBlock (gain);
    }

    void processBlock (float gain = 0.3f)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) (sampleCount + i) / sampleRate;
            const float value = gain * (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                                + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t)
                                                + 0.2 * (random.nextFloat() * 2.0f - 1.0f));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }
        sampleCount += blockSize;
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Play on, two heads (1 and 2) held on a step pattern so they keep sounding, a field recorded.
    void playWithTwoHeadsSounding (double seconds = 4.0)
    {
        setParameter ("play", 1.0f);
        for (int head = 1; head <= 2; ++head)
        {
            setParameter ("h" + juce::String (head) + "_playMode", 3.0f); // Hold keeps the voice going
            for (int step = head; step <= 16; step += 4)
                setParameter ("h" + juce::String (head) + "_step" + juce::String (step), 1.0f);
        }
        process (seconds);
    }

    VanqMarrowfenProcessor processor;

private:
    juce::Random random { 77 };
    juce::int64 sampleCount = 0;
};
} // namespace marrowfen::editorRig

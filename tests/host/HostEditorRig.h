#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace juce
{
// One step of the Linux message loop (juce_linux_Messaging.cpp): lets the test deliver the
// plug-in's timers, repaints and window events without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace hostEditorRig
{
// The window the host hands the plug-in's view, inside which the plug-in makes its own; 0 while the
// host has none.
inline unsigned long embeddingWindowOf (juce::AudioProcessorEditor& hostWindow)
{
    for (auto* child : hostWindow.getChildren())
        if (auto* component = dynamic_cast<juce::XEmbedComponent*> (child))
            return component->getHostWindowID();
    return 0;
}

inline void deliverMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// The host's audio callback on a thread of its own: a sine through the instance, block after block,
// at roughly the pace of real time.
class AudioCallbackThread
{
public:
    AudioCallbackThread (juce::AudioPluginInstance& instanceToRun, int blockSize)
        : instance (instanceToRun), buffer (2, blockSize)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioCallbackThread()
    {
        running = false;
        thread.join();
    }

    int blocksRendered() const { return blocks.load(); }

private:
    void run()
    {
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.05)
            {
                buffer.setSample (0, i, 0.4f * (float) std::sin (phase));
                buffer.setSample (1, i, 0.4f * (float) std::sin (phase * 1.01));
            }
            instance.processBlock (buffer, midi);
            midi.clear();
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace hostEditorRig

#include "PluginHostFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace juce
{
// One step of the Linux message loop (juce_linux_Messaging.cpp): lets the test deliver the
// plug-in's timers and repaints without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void deliverMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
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
} // namespace

using HostEditor = PluginHostFixture;

// The window as a host shows it: opened at its default size, resized to both limits, closed and
// opened again ten times, all while the audio callback runs on another thread. Opening, refreshing
// and closing write no parameter.
TEST_F (HostEditor, OpensResizesAndReopensWhileAudioRuns)
{
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    playHeadAt (*instance, 120.0, 0.0, true); // the host plays: the editor shows HOST and the tempo

    const auto before = parameterValues (*instance);
    {
        AudioCallbackThread audio (*instance, blockSize);

        for (int round = 0; round < 10; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr) << "round " << round;
            editor->addToDesktop (0);
            editor->setVisible (true);
            deliverMessagesFor (60);

            EXPECT_EQ (editor->getWidth(), 1120) << "round " << round;
            EXPECT_EQ (editor->getHeight(), 900) << "round " << round;

            editor->setSize (1120, 780);
            deliverMessagesFor (30);
            EXPECT_EQ (editor->getBounds().getWidth(), 1120);
            EXPECT_EQ (editor->getBounds().getHeight(), 780);

            editor->setSize (1600, 1200);
            deliverMessagesFor (30);
            EXPECT_EQ (editor->getBounds().getWidth(), 1600);
            EXPECT_EQ (editor->getBounds().getHeight(), 1200);

            // Close as a host closes a window: take it off the screen and let the queued window
            // events run before the editor goes. The framework's hosting side posts callbacks from
            // those events that do not check that the editor still exists.
            editor->setVisible (false);
            editor->removeFromDesktop();
            deliverMessagesFor (50);
            editor.reset();
            deliverMessagesFor (10);
        }

        EXPECT_GT (audio.blocksRendered(), 10);
    }

    const auto after = parameterValues (*instance);
    ASSERT_EQ (after.size(), before.size());
    auto& parameters = instance->getParameters();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (after[i], before[i]) << parameters[(int) i]->getName (64);
}

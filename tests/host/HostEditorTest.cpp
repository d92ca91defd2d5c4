#include "PluginHostFixture.h"

#include "HostEditorRig.h"

#include <vector>

using hostEditorRig::AudioCallbackThread;
using hostEditorRig::deliverMessagesFor;

namespace
{
std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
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

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VanqMarrowfenProcessor;

// The plug-in's window.
class VanqMarrowfenEditor : public juce::AudioProcessorEditor
{
public:
    explicit VanqMarrowfenEditor (VanqMarrowfenProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    VanqMarrowfenProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VanqMarrowfenEditor)
};

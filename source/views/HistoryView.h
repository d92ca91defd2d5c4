#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class VanqMarrowfenProcessor;

// The field view: the active field's waveform, beat grid, loop, write head and the six heads'
// windows, with a lane per head below the plot; dragging in a lane moves that head.
class HistoryView : public juce::Component,
                    private juce::Timer
{
public:
    explicit HistoryView (VanqMarrowfenProcessor& processor);
    ~HistoryView() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void (int)> onHeadSelected; // called with the head index when a lane is pressed

private:
    void timerCallback() override;
    void setTimeFromX (float x);

    VanqMarrowfenProcessor& processor;
    int dragLane = -1;
    int selectedHead = -1;
    juce::RangedAudioParameter* dragParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HistoryView)
};

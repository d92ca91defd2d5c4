#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

class VanqMarrowfenProcessor;
class FieldEngine;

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
    // The plot and lane band of the current bounds, and the active field's length, in pixels and samples.
    struct Geometry
    {
        float width = 0.0f, height = 0.0f;
        float px = 1.0f, py = 1.0f, pw = 0.0f, ph = 0.0f;
        float laneTop = 1.0f, laneHeight = 0.0f;
        int length = 1;          // samples
        float lengthSeconds = 1.0f;

        float xOfSample (double sample) const noexcept;
        float xOfSeconds (double seconds) const noexcept;
    };

    void timerCallback() override;
    void setTimeFromX (float x);
    Geometry makeGeometry (const FieldEngine& engine) const;
    void drawGridLines (juce::Graphics& g, const Geometry& geometry, const FieldEngine& engine, float top, float bottom) const;
    void drawHeadWindow (juce::Graphics& g, const Geometry& geometry, const FieldEngine& engine, int head) const;

    VanqMarrowfenProcessor& processor;
    int dragLane = -1;
    int selectedHead = -1;
    juce::RangedAudioParameter* dragParameter = nullptr;

    std::atomic<float>* loopOnRaw = nullptr;
    std::array<std::atomic<float>*, 6> reverseRaw {};
    juce::Font labelFont;
    juce::Path waveform; // rebuilt by every paint; a member so its storage is reused

    JUCE_DECLARE_NON_COPYABLE (HistoryView)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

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

    // Compares what the view would show now with what it shows and repaints only the vertical strips
    // that changed (the whole view when the field, its length, the size or the highlighted head
    // changed). The timer calls it.
    void repaintChangedAreas();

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

    // A head as the view draws it.
    struct HeadPicture
    {
        bool active = false, reversed = false;
        double windowStart = 0.0, windowLength = 0.0, playPosition = 0.0, sizeSeconds = 0.0;
        float positionSeconds = 0.0f;
    };

    // Everything the view draws, read from the processor and the active field at one moment. The
    // view always draws one of these, so what it repaints and what stays on screen agree.
    struct Picture
    {
        const FieldEngine* engine = nullptr;
        int width = -1, height = -1, length = 1;
        double sampleRate = 0.0;
        bool fitsMaxLength = false, frozen = false, playing = false, loopOn = false, loopActive = false;
        int loopStart = 0, loopLength = 1, loopPlayhead = 0, writePosition = 0, selectedHead = -1;
        std::array<HeadPicture, 6> heads {};
        std::array<float, 2048> overview {};
        std::array<int, 2048> gridMarks {};
    };

    // A horizontal extent of the view, in pixels.
    struct Span
    {
        float left = 0.0f, right = 0.0f;
        bool operator== (const Span& other) const noexcept { return left == other.left && right == other.right; }
        bool operator!= (const Span& other) const noexcept { return ! operator== (other); }
    };

    void timerCallback() override;
    void setTimeFromX (float x);
    void capture (Picture& picture) const;
    Geometry makeGeometry (int length, double sampleRate) const;
    Geometry makeGeometry (const Picture& picture) const;
    void drawPicture (juce::Graphics& g, const Picture& picture, const std::vector<juce::Range<int>>& runs);
    void drawGridLines (juce::Graphics& g, const Geometry& geometry, const Picture& picture, float top, float bottom) const;
    void drawHeadWindow (juce::Graphics& g, const Geometry& geometry, const Picture& picture, int head) const;

    // Where each changing part of a picture lies, for finding what to repaint.
    static Span writeHeadSpan (const Geometry& geometry, const Picture& picture);
    static Span loopPlayheadSpan (const Geometry& geometry, const Picture& picture);
    static Span loopRegionSpan (const Geometry& geometry, const Picture& picture);
    static std::array<Span, 2> windowSpans (const Geometry& geometry, const Picture& picture, int head);

    VanqMarrowfenProcessor& processor;
    int dragLane = -1;
    int selectedHead = -1;
    juce::RangedAudioParameter* dragParameter = nullptr;

    std::atomic<float>* loopOnRaw = nullptr;
    std::array<std::atomic<float>*, 6> reverseRaw {};
    juce::Font labelFont;
    juce::Path waveform; // rebuilt by every paint; a member so its storage is reused
    std::vector<juce::Range<int>> paintRuns; // the columns a paint must get right, likewise reused

    // The picture the screen shows once the pending repaints are done; the scratch one is for the
    // comparison (members, as they are large).
    Picture shown, current;
    bool shownValid = false;

    JUCE_DECLARE_NON_COPYABLE (HistoryView)
};

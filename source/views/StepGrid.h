#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

class VanqMarrowfenProcessor;

// The step sequence of the displayed bar: a row per head, a cell per step. A click toggles a step,
// a right click opens its probability and accent menu, a right click on a row's label clears it.
class StepGrid : public juce::Component,
                 public juce::SettableTooltipClient,
                 private juce::Timer
{
public:
    explicit StepGrid (VanqMarrowfenProcessor& processor);
    ~StepGrid() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // What a choice in a cell's menu does to that step (head 0..5, step 0..127); 0 and unknown ids
    // do nothing. The probability and accent the choice keeps are read at the time of the choice.
    static void applyStepMenuResult (VanqMarrowfenProcessor& processor, int head, int step, int result);
    // What a choice in a row label's menu does to that head's sequence.
    static void applyLabelMenuResult (VanqMarrowfenProcessor& processor, int head, int result);

    // The cell menu for a step with this probability and accent, its current values ticked.
    static juce::PopupMenu makeStepMenu (float probability, float accent);

    // Compares what the cells would show now with what they showed and repaints only the cells that
    // differ (the whole grid when the page, resolution or size changed). The timer calls it.
    void repaintChangedCells();

protected:
    // Shows a menu with these options and hands the chosen id to onResult (0 when dismissed).
    virtual void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

private:
    // What one cell shows: on, its probability and accent (zero when off), and whether it plays.
    struct CellLook
    {
        float probability = 0.0f, accent = 0.0f;
        bool on = false, playing = false;

        bool operator== (const CellLook& other) const noexcept
        {
            return on == other.on && playing == other.playing && probability == other.probability && accent == other.accent;
        }
        bool operator!= (const CellLook& other) const noexcept { return ! operator== (other); }
    };

    // The first step, steps per page and size the cells were last compared for.
    struct PageLook
    {
        int firstStep = -1, steps = 0, width = -1, height = -1;
        bool operator== (const PageLook& other) const noexcept
        {
            return firstStep == other.firstStep && steps == other.steps && width == other.width && height == other.height;
        }
    };

    void timerCallback() override;
    int stepsPerPage() const;
    int displayedPage() const;
    PageLook currentPageLook() const;
    CellLook lookOf (int row, int step, int playingStep) const;
    juce::Rectangle<int> cellSquare (int row, int column, int steps) const;
    juce::Rectangle<int> cellArea (int row, int column, int steps, const CellLook& look) const;
    juce::PopupMenu::Options menuOptions (juce::Rectangle<int> clickedArea);

    VanqMarrowfenProcessor* processor;
    bool menuOpen = false; // a menu this grid showed has not returned yet
    std::atomic<float>* resolutionRaw = nullptr;
    std::atomic<float>* barsRaw = nullptr;
    juce::Font labelFont;

    // What the screen shows, as last compared; a paint that finds a cell changed since then marks
    // it stale so the next comparison repaints it whole.
    PageLook shownPage;
    std::array<CellLook, 6 * 32> shownCells {};
    std::array<bool, 6 * 32> staleCells {};

    JUCE_DECLARE_NON_COPYABLE (StepGrid)
};

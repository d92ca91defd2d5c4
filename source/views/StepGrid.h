#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

protected:
    // Shows a menu next to the grid and hands the chosen id to onResult (0 when dismissed).
    virtual void showMenu (juce::PopupMenu menu, std::function<void (int)> onResult);

private:
    void timerCallback() override;
    int stepsPerPage() const;
    int displayedPage() const;

    VanqMarrowfenProcessor* processor;
    std::atomic<float>* resolutionRaw = nullptr;
    std::atomic<float>* barsRaw = nullptr;
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE (StepGrid)
};

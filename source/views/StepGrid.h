#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

private:
    void timerCallback() override;

    VanqMarrowfenProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE (StepGrid)
};

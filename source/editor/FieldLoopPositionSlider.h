#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The loop-start slider: its value is the loop's start as a fraction of the four-bar field.
class FieldLoopPositionSlider : public juce::Slider
{
public:
    FieldLoopPositionSlider() = default;

    double snapValue (double attemptedValue, DragMode dragMode) override;

    std::function<double()> maxPosition;          // the largest loop start
    std::function<double (double)> snapFunction;
};

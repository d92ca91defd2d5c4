#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A slider whose user-made values pass through a snapping function when one is set.
class HeadTimeSlider : public juce::Slider
{
public:
    HeadTimeSlider() = default;

    double snapValue (double attemptedValue, DragMode dragMode) override;

    std::function<double (double)> snapFunction;
};

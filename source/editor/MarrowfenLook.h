#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: its typeface, control colours and knob drawing. Installed on the editor only,
// never as the process-wide default.
class MarrowfenLook : public juce::LookAndFeel_V4
{
public:
    MarrowfenLook();

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

#include "editor/MarrowfenLook.h"

MarrowfenLook::MarrowfenLook() = default;

void MarrowfenLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, slider);
}

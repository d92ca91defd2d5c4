#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: its typeface, control colours and knob drawing. Installed on the editor only,
// never as the process-wide default.
//
// A knob reads two component properties: "accent", its colour as a 64-bit integer holding the ARGB
// value (absent: the palette's accent), and "modulation", the proportion of the travel at which the
// modulated value sits (absent, negative or NaN: no modulation dot).
class MarrowfenLook : public juce::LookAndFeel_V4
{
public:
    MarrowfenLook();

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The framework's linear slider, except that a disabled one shows its value track and thumb at
    // the alpha a disabled knob gives its value arc, over an unchanged groove.
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // The framework resolves a font's face through the process-wide default look, never through
    // this one, so every font this look hands out is rebuilt in the embedded typeface.
    juce::Font getLabelFont (juce::Label& label) override;

    // The framework's text box, set up the same way, as a box that keeps what is typed into it when
    // a host moves the keyboard focus (SliderValueBox).
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText) override;
    juce::Font getSliderPopupFont (juce::Slider& slider) override;
    juce::Font getTabButtonFont (juce::TabBarButton& button, float height) override;
    juce::Font getSidePanelTitleFont (juce::SidePanel& panel) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The text box of a knob or slider, where a value can be typed. A host that embeds the editor's
// window in one of its own moves the keyboard focus between its windows and the editor's while the
// user works, and may hand the keys on to the editor's window without giving it the focus. So an
// open box stays open while the window is without the focus (the framework gives the focus back to
// the box when the window gets it again), and the keys that reach the window meanwhile go to the
// box. It closes as any box does: Return, Escape, a click elsewhere in the editor, or being hidden.
class SliderValueBox : public juce::Label
{
public:
    SliderValueBox();

    bool keyPressed (const juce::KeyPress& key) override;

    // As the framework's box: the wheel is the slider's, and the slider speaks for the box.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void textEditorTextChanged (juce::TextEditor& textEditor) override;

private:
    bool windowWithoutFocus() const;

};

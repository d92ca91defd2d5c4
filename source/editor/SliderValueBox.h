#pragma once

#include "editor/OtherWindowWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The text box of a knob or slider, where a value can be typed. A host that embeds the editor's
// window in one of its own moves the keyboard focus between its windows and the editor's while the
// user works, and may hand the keys on to the editor's window without giving it the focus. So an
// open box stays open while the window is without the focus (the framework gives the focus back to
// the box when the window gets it again), and the keys that reach the window meanwhile go to the
// box. It closes as any box does: Return, Escape, a click elsewhere in the editor, or being hidden;
// and, as on a click elsewhere, when another instance's editor in the same process comes to the
// front, takes the focus or is clicked. The box holds only its own window: that editor keeps its
// clicks, keys and the focus. The box's own menu, in a window of its own, belongs to the box.
class SliderValueBox : public juce::Label
{
public:
    SliderValueBox();

    bool keyPressed (const juce::KeyPress& key) override;

    // As the framework's box: the wheel is the slider's, and the slider speaks for the box.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void editorShown (juce::TextEditor* textEditor) override;
    void editorAboutToBeHidden (juce::TextEditor* textEditor) override;
    void textEditorTextChanged (juce::TextEditor& textEditor) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

private:
    // The first click of a double-click opens the box with its value selected; the second lands in
    // the open box, where the framework puts the caret where the click fell: in a box wider than its
    // value, after the text. This selects the whole value again once that double-click is over, so
    // typed text replaces it.
    class OpeningDoubleClick : public juce::MouseListener
    {
    public:
        void boxOpened();
        void mouseDoubleClick (const juce::MouseEvent& e) override;

    private:
        int openingPresses = 0; // the desktop's count of button presses when the box opened
    };

    bool windowWithoutFocus() const;
    void closeForOtherEditor();

    OpeningDoubleClick openingDoubleClick;
    marrowfen::editor::OtherWindowWatch otherEditors { *this, [this] { closeForOtherEditor(); } };
};

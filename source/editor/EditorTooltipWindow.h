#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// The editor's one tooltip window, shown inside the editor after the framework's usual delay.
//
// On Linux the framework shows a tip only while a window of this process holds the keyboard focus,
// which an editor embedded in a host's window seldom does (the host's own window holds it): here a
// tip shows whenever the mouse rests on a control of the editor, with no button down and no modal
// window in front.
//
// Another instance's editor may show its window beside this one; the tip here goes as soon as the
// mouse leaves this window, for that one or for none, so one tip shows at a time, in the window under
// the pointer.
class EditorTooltipWindow : public juce::TooltipWindow
{
public:
    // Watches the mouse over `editor` only; the editor adds the window as its child.
    explicit EditorTooltipWindow (juce::Component& editor);
    ~EditorTooltipWindow() override;

    juce::String getTipFor (juce::Component& component) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    juce::Component& watched;
};
} // namespace marrowfen::editor

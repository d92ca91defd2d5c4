#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace marrowfen::editor
{
// Tells when another window of the plug-in than the one a component shows in takes the keyboard
// focus or is clicked: in a host, the editor of another instance in the same process. A host's own
// windows are never among them, made as they are by the host's own code, not through the plug-in's
// copy of the framework. Watches between start() and stop() only, for as long as a value box is open.
class OtherWindowWatch : private juce::FocusChangeListener,
                         private juce::MouseListener
{
public:
    OtherWindowWatch (juce::Component& owner, std::function<void()> onOtherWindow);
    ~OtherWindowWatch() override;

    void start();
    void stop();

    bool isInOtherWindow (const juce::Component& component) const;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void mouseDown (const juce::MouseEvent& e) override;

    juce::Component& owner;
    std::function<void()> onOtherWindow;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (OtherWindowWatch)
};
} // namespace marrowfen::editor

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace marrowfen::editor
{
// Tells when the editor of another instance in the same process comes to the front, takes the
// keyboard focus or is clicked. Each editor shows in a window of its own; the plug-in's other
// windows (a menu or tooltip of the owner's editor) are not another editor's, and a host's own
// windows are never among them, made as they are by the host's own code, not through the plug-in's
// copy of the framework. Watches between start() and stop() only, for as long as a value box is open.
class OtherWindowWatch : private juce::FocusChangeListener,
                         private juce::MouseListener,
                         private juce::ComponentListener
{
public:
    OtherWindowWatch (juce::Component& owner, std::function<void()> onOtherEditor);
    ~OtherWindowWatch() override;

    void start();
    void stop();

    bool isInAnotherEditor (const juce::Component& component) const;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void componentBroughtToFront (juce::Component& window) override;

    void watchWindows();
    void stopWatchingWindows();

    juce::Component& owner;
    std::function<void()> onOtherEditor;
    bool watching = false;
    std::vector<juce::Component::SafePointer<juce::Component>> windows; // the plug-in's, the owner's among them

    JUCE_DECLARE_NON_COPYABLE (OtherWindowWatch)
};
} // namespace marrowfen::editor

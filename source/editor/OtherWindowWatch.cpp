#include "editor/OtherWindowWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace marrowfen::editor
{
namespace
{
// A host's window holds the editor as a child of the plug-in's own window; a window made for the
// editor alone is the editor itself.
bool holdsAnEditor (const juce::Component& window)
{
    if (dynamic_cast<const juce::AudioProcessorEditor*> (&window) != nullptr)
        return true;

    const auto& children = window.getChildren();
    return std::any_of (children.begin(), children.end(),
                        [] (const juce::Component* child) { return dynamic_cast<const juce::AudioProcessorEditor*> (child) != nullptr; });
}
} // namespace

OtherWindowWatch::OtherWindowWatch (juce::Component& ownerToWatchFor, std::function<void()> callback)
    : owner (ownerToWatchFor), onOtherEditor (std::move (callback))
{
}

OtherWindowWatch::~OtherWindowWatch() { stop(); }

void OtherWindowWatch::start()
{
    if (watching)
        return;

    watching = true;
    auto& desktop = juce::Desktop::getInstance();
    desktop.addFocusChangeListener (this);
    desktop.addGlobalMouseListener (this);
    watchWindows();
}

void OtherWindowWatch::stop()
{
    if (! watching)
        return;

    watching = false;
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (this);
    stopWatchingWindows();
}

bool OtherWindowWatch::isInAnotherEditor (const juce::Component& component) const
{
    const auto* window = component.getTopLevelComponent();
    return window != owner.getTopLevelComponent() && holdsAnEditor (*window);
}

void OtherWindowWatch::globalFocusChanged (juce::Component* focused)
{
    if (watching && focused != nullptr && isInAnotherEditor (*focused))
        onOtherEditor();
}

void OtherWindowWatch::mouseDown (const juce::MouseEvent& e)
{
    if (watching && e.eventComponent != nullptr && isInAnotherEditor (*e.eventComponent))
        onOtherEditor();
}

// A press in a window first brings that window to the front of the framework's order of windows.
// While a box is open, and so modal, the framework then puts the box's window back in front; and it
// finds the window under the pointer from that order and from one screen position shared by all the
// windows a host embeds. So the owner's editor would take the press, at the same spot in its own
// window, and the keys after it. Closing the box here, before the framework looks for a modal
// component, leaves the other editor in front to take the press.
void OtherWindowWatch::componentBroughtToFront (juce::Component& window)
{
    if (! watching)
        return;

    if (isInAnotherEditor (window))
    {
        onOtherEditor();
        return;
    }

    // The box's window comes back to the front after any other window that does, such as an editor
    // that opened since the box did.
    watchWindows();
}

void OtherWindowWatch::watchWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        const bool watched = std::any_of (windows.begin(), windows.end(), [window] (const auto& w) { return w == window; });
        if (! watched)
        {
            window->addComponentListener (this);
            windows.emplace_back (window);
        }
    }
}

void OtherWindowWatch::stopWatchingWindows()
{
    for (auto& window : windows)
        if (window != nullptr)
            window->removeComponentListener (this);
    windows.clear();
}
} // namespace marrowfen::editor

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
}

void OtherWindowWatch::stop()
{
    if (! watching)
        return;

    watching = false;
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (this);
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
} // namespace marrowfen::editor

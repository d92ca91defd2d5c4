#include "editor/OtherWindowWatch.h"

namespace marrowfen::editor
{
OtherWindowWatch::OtherWindowWatch (juce::Component& ownerToWatchFor, std::function<void()> callback)
    : owner (ownerToWatchFor), onOtherWindow (std::move (callback))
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

bool OtherWindowWatch::isInOtherWindow (const juce::Component& component) const
{
    return component.getTopLevelComponent() != owner.getTopLevelComponent();
}

void OtherWindowWatch::globalFocusChanged (juce::Component* focused)
{
    if (watching && focused != nullptr && isInOtherWindow (*focused))
        onOtherWindow();
}

void OtherWindowWatch::mouseDown (const juce::MouseEvent& e)
{
    if (watching && e.eventComponent != nullptr && isInOtherWindow (*e.eventComponent))
        onOtherWindow();
}
} // namespace marrowfen::editor

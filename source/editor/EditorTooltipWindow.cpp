#include "editor/EditorTooltipWindow.h"

namespace marrowfen::editor
{
EditorTooltipWindow::~EditorTooltipWindow() = default;

juce::String EditorTooltipWindow::getTipFor (juce::Component& component)
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();

    return {};
}
} // namespace marrowfen::editor

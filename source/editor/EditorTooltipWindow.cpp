#include "editor/EditorTooltipWindow.h"

namespace marrowfen::editor
{
EditorTooltipWindow::EditorTooltipWindow (juce::Component& editor)
    : watched (editor)
{
    // The framework's window listens to the mouse over the whole desktop, which has the desktop
    // poll the pointer ten times a second even while it rests. A click or a wheel turn over the
    // editor, which hides a tip, is all this window needs to hear.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    watched.addMouseListener (this, true);
}

EditorTooltipWindow::~EditorTooltipWindow()
{
    watched.removeMouseListener (this);
}

juce::String EditorTooltipWindow::getTipFor (juce::Component& component)
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();

    return {};
}
} // namespace marrowfen::editor

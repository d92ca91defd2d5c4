#include "editor/EditorTooltipWindow.h"

namespace marrowfen::editor
{
EditorTooltipWindow::EditorTooltipWindow (juce::Component& editor)
    : watched (editor)
{
    // The framework's window listens to the mouse over the whole desktop, which has the desktop
    // poll the pointer ten times a second even while it rests. A click or a wheel turn over the
    // editor, which hides a tip, and the mouse leaving the editor's controls are all this window
    // needs to hear.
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

// The framework's window follows the mouse only while it is over a component of the window it is
// in, or over none; over another window's component it changes nothing, leaving the tips there to
// that window's own. A pointer that goes straight from this window into another editor's is heard
// in one go, its leaving and its coming, so the framework's window never sees it over nothing and
// would keep its tip until the pointer left both windows. Every such move takes the mouse off a
// component here: onto another window's, or onto none while the framework moves it between windows.
void EditorTooltipWindow::mouseExit (const juce::MouseEvent& e)
{
    const auto* under = e.source.getComponentUnderMouse();
    if (under == nullptr || under->getPeer() != getPeer())
        hideTip();
}
} // namespace marrowfen::editor

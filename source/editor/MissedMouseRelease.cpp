#include "editor/MissedMouseRelease.h"

#include "editor/WindowSystemQueries.h"

namespace marrowfen::editor
{
bool deliverMissedMouseRelease (juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumDraggingMouseSources() == 0)
        return false;

    // A window off the screen has lost the pointer's grab: its release goes to another window,
    // however long the button is held.
    const bool onScreen = isOnScreen (editor);
    if (onScreen && isAnyMouseButtonDown())
        return false;

    bool released = false;
    const juce::Component::SafePointer<juce::Component> editorAlive (&editor);
    const auto sources = desktop.getMouseSources(); // a release may add to the framework's list
    for (auto& source : sources)
    {
        if (editorAlive == nullptr)
            break;
        if (! source.isDragging())
            continue;

        // Another window's drag is its owner's to end: several editors, or a host's own windows made
        // with the framework, may share this process.
        auto* pressed = source.getComponentUnderMouse();
        if (pressed != nullptr && pressed != &editor && ! editor.isParentOf (pressed))
            continue;

        auto* peer = pressed != nullptr ? pressed->getPeer() : editor.getPeer();
        if (peer == nullptr)
            continue;

        // Released where the pointer was last seen, so the release itself moves nothing. A window that
        // has gone takes the click with it: the button is let go first, and the release lands outside.
        auto position = peer->globalToLocal (source.getScreenPosition());
        if (! onScreen)
        {
            if (auto* button = dynamic_cast<juce::Button*> (pressed))
                button->setState (juce::Button::buttonNormal);
            position = { -1.0f, -1.0f };
        }

        peer->handleMouseEvent (source.getType(), position, juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        released = true;
    }

    // The framework takes a movement with a button in its record for a press, and its record keeps
    // the button it saw go down until it sees one come up.
    if (released)
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    return released;
}
} // namespace marrowfen::editor

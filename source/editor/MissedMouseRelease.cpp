#include "editor/MissedMouseRelease.h"

namespace marrowfen::editor
{
bool deliverMissedMouseRelease (juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumDraggingMouseSources() == 0)
        return false;

    // The window system's word, not the framework's record of the last button event; asking also
    // brings that record up to date.
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return false;

    bool released = false;
    const auto sources = desktop.getMouseSources(); // a release may add to the framework's list
    for (auto& source : sources)
    {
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

        // Released where the pointer was last seen, so the release itself moves nothing.
        peer->handleMouseEvent (source.getType(), peer->globalToLocal (source.getScreenPosition()),
                                juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        released = true;
    }
    return released;
}
} // namespace marrowfen::editor

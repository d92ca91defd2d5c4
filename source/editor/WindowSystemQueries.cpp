// The framework's X11 declarations come with its module header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowSystemQueries.h"

namespace marrowfen::editor
{
#if JUCE_LINUX || JUCE_BSD
// Both ask the X server through the framework's own connection, under its lock.

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return false;

    // A mapped window inside an unmapped one is "unviewable".
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) != 0
        && attributes.map_state == IsViewable;
}

bool isAnyMouseButtonDown()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int state = 0;
    return x.xQueryPointer (display, x.xRootWindow (display, x.xDefaultScreen (display)), &root, &child, &rootX, &rootY,
                            &windowX, &windowY, &state)
        && (state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}
#else
bool isOnScreen (const juce::Component& component)
{
    return component.isShowing();
}

bool isAnyMouseButtonDown()
{
    return juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}
#endif
} // namespace marrowfen::editor

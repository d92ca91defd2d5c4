// The framework's X11 declarations come with its module header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/EmbeddedWindowPosition.h"

#include <algorithm>
#include <vector>

namespace marrowfen::editor
{
namespace
{
// Every editor of this plug-in open in the process; touched on the message thread only.
std::vector<EmbeddedWindowPosition*>& openEditors()
{
    static std::vector<EmbeddedWindowPosition*> editors;
    return editors;
}
} // namespace

EmbeddedWindowPosition::EmbeddedWindowPosition (juce::Component& owner) : editor (owner)
{
    openEditors().push_back (this);
    editor.addComponentListener (this);
    watchWindow();
}

EmbeddedWindowPosition::~EmbeddedWindowPosition()
{
    editor.removeComponentListener (this);
    if (window != nullptr && window != &editor)
        window->removeComponentListener (this);
    auto& editors = openEditors();
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
}

// The editor comes into the host's window inside a component of the framework's own, which alone
// is on the desktop, and may change window as the host closes and opens its own.
void EmbeddedWindowPosition::componentParentHierarchyChanged (juce::Component& component)
{
    if (&component == &editor)
        watchWindow();
}

void EmbeddedWindowPosition::watchWindow()
{
    auto* topLevel = editor.getTopLevelComponent();
    if (window == topLevel)
        return;
    if (window != nullptr && window != &editor)
        window->removeComponentListener (this);
    window = topLevel;
    if (window != &editor)
        window->addComponentListener (this);
}

void EmbeddedWindowPosition::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == window)
        claimForWindowUnderPointer();
}

void EmbeddedWindowPosition::componentBroughtToFront (juce::Component& component)
{
    if (&component == window)
        claimForWindowUnderPointer();
}

void EmbeddedWindowPosition::componentVisibilityChanged (juce::Component& component)
{
    if (&component == window)
        claimForWindowUnderPointer();
}

juce::ComponentPeer* EmbeddedWindowPosition::peer() const
{
    return window != nullptr && window->isOnDesktop() ? window->getPeer() : nullptr;
}

#if JUCE_LINUX || JUCE_BSD
void EmbeddedWindowPosition::claimForWindowUnderPointer()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    // Down the windows the pointer is in, from the root, to the first that is an editor's. The one
    // above it is the window it is embedded in; at the root, it is a window of its own.
    ::Window found = 0, parent = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto& x = *juce::X11Symbols::getInstance();
        const ::Window root = x.xRootWindow (display, x.xDefaultScreen (display));

        for (::Window above = root; above != 0 && found == 0;)
        {
            ::Window pointerRoot = 0, child = 0;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned int state = 0;
            if (! x.xQueryPointer (display, above, &pointerRoot, &child, &rootX, &rootY, &windowX, &windowY, &state))
                return; // the pointer is on another screen

            for (auto* watched : openEditors())
                if (auto* p = watched->peer(); p != nullptr && (::Window) (juce::pointer_sized_uint) p->getNativeHandle() == child)
                    found = child;

            parent = above;
            above = child;
        }

        if (found == 0 || parent == root)
            return;
    }

    windowSystem->getWindowBounds (found, parent);
}
#else
void EmbeddedWindowPosition::claimForWindowUnderPointer() {}
#endif
} // namespace marrowfen::editor

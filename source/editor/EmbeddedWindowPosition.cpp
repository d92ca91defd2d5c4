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

// Quick enough that a control lights up as the pointer comes to it, and well within the framework's
// delay before a tip shows.
constexpr int pollMilliseconds = 50;

// Set while the pointer's window is being kept: bringing it to the front is news of its own here.
bool keeping = false;
} // namespace

EmbeddedWindowPosition::EmbeddedWindowPosition (juce::Component& owner) : editor (owner)
{
    openEditors().push_back (this);
    editor.addComponentListener (this);
    watchWindow();
    pollWithFirstEditor();
}

EmbeddedWindowPosition::~EmbeddedWindowPosition()
{
    stopTimer();
    editor.removeComponentListener (this);
    if (window != nullptr && window != &editor)
        window->removeComponentListener (this);
    auto& editors = openEditors();
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
    pollWithFirstEditor();
}

// One editor looks for all of them, and only when another may lie over its window.
void EmbeddedWindowPosition::pollWithFirstEditor()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto& editors = openEditors();
    for (auto* watched : editors)
    {
        const bool polls = watched == editors.front() && editors.size() > 1;
        if (polls && ! watched->isTimerRunning())
            watched->startTimer (pollMilliseconds);
        else if (! polls)
            watched->stopTimer();
    }
   #endif
}

void EmbeddedWindowPosition::timerCallback()
{
    keepWithPointer (true);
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
        keepWithPointer (false);
}

void EmbeddedWindowPosition::componentBroughtToFront (juce::Component& component)
{
    if (&component == window)
        keepWithPointer (false);
}

void EmbeddedWindowPosition::componentVisibilityChanged (juce::Component& component)
{
    if (&component == window)
        keepWithPointer (false);
}

juce::ComponentPeer* EmbeddedWindowPosition::peer() const
{
    return window != nullptr && window->isOnDesktop() ? window->getPeer() : nullptr;
}

bool EmbeddedWindowPosition::isAnotherEditorsWindow (const juce::Component* candidate, const juce::Component& window)
{
    if (candidate == nullptr || candidate == &window)
        return false;

    const auto& editors = openEditors();
    return std::any_of (editors.begin(), editors.end(),
                        [candidate] (const EmbeddedWindowPosition* watched) { return watched->window == candidate; });
}

// Only the editors' windows matter: the plug-in's other windows (menus, value boxes) are modal,
// and this waits while one is open.
bool EmbeddedWindowPosition::isAheadOfEveryOtherEditor (const juce::Component& window)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* ahead = desktop.getComponent (i);
        if (ahead == &window)
            return true;
        if (ahead->isVisible() && isAnotherEditorsWindow (ahead, window))
            return false;
    }
    return false;
}

#if JUCE_LINUX || JUCE_BSD
void EmbeddedWindowPosition::keepWithPointer (bool handMovement)
{
    if (keeping)
        return;
    const juce::ScopedValueSetter<bool> keepingNow (keeping, true);

    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    // Down the windows the pointer is in, from the root, to the first that is an editor's. The one
    // above it is the window it is embedded in; at the root, it is a window of its own.
    EmbeddedWindowPosition* found = nullptr;
    ::Window foundWindow = 0, parent = 0;
    juce::Point<int> parentOnScreen;
    bool buttonDown = false;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto& x = *juce::X11Symbols::getInstance();
        const ::Window root = x.xRootWindow (display, x.xDefaultScreen (display));

        for (::Window above = root; above != 0 && found == nullptr;)
        {
            ::Window pointerRoot = 0, child = 0;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned int state = 0;
            if (! x.xQueryPointer (display, above, &pointerRoot, &child, &rootX, &rootY, &windowX, &windowY, &state))
                return; // the pointer is on another screen

            for (auto* watched : openEditors())
                if (auto* p = watched->peer(); p != nullptr && (::Window) (juce::pointer_sized_uint) p->getNativeHandle() == child)
                    found = watched;

            parent = above;
            parentOnScreen = { rootX - windowX, rootY - windowY };
            buttonDown = (state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
            foundWindow = child;
            above = child;
        }

        if (found == nullptr || parent == root)
            return;
    }

    if (windowSystem->getPhysicalParentScreenPosition() != parentOnScreen)
        windowSystem->getWindowBounds (foundWindow, parent);

    if (buttonDown || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || juce::Component::getNumCurrentlyModalComponents() > 0)
        return;

    const juce::Component::SafePointer<juce::Component> pointerWindow (found->window.getComponent());
    if (pointerWindow == nullptr)
        return;

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto* heard = source.getComponentUnderMouse();
    const bool handedElsewhere = heard != nullptr && isAnotherEditorsWindow (heard->getTopLevelComponent(), *pointerWindow);
    const bool behind = ! isAheadOfEveryOtherEditor (*pointerWindow);

    // Only the framework's own order changes: the window system's stacking is the host's business.
    if (behind)
        if (auto* p = pointerWindow->getPeer())
            p->handleBroughtToFront();

    if (! handMovement || ! (behind || handedElsewhere) || pointerWindow == nullptr)
        return;

    if (auto* p = pointerWindow->getPeer())
        p->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p->globalToLocal (source.getScreenPosition()),
                             juce::ModifierKeys::currentModifiers.withoutMouseButtons(), juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}
#else
void EmbeddedWindowPosition::keepWithPointer (bool) {}
#endif
} // namespace marrowfen::editor

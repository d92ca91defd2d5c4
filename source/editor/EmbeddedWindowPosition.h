#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// Keeps the clicks, movements and hovers in an editor's window where the pointer is, with other
// editors of this plug-in open in the same process.
//
// On X11 the framework keeps one record of where on the screen an embedded window's parent is, for
// all the embedded windows of this plug-in's copy of it, and places every embedded window's mouse
// events on the screen by it. It sets that record for a window when the pointer enters it, a button
// is let go over it, or it is configured. So when another instance's editor opens, moves or is
// configured, the record is that editor's, and the window the pointer already rests in places its
// next press and movements off by the distance between the two windows: the two clicks of a
// double-click then land apart and are no double-click, and a movement may go to the other editor.
//
// The same record has every embedded window seem to lie over every other: placed by it, the same
// point of any two editors' windows is the same point of the screen. The framework hands a movement
// to the window it came in only when no window ahead of it in its own order of windows lies there,
// and otherwise keeps it in the window it last handed one. Its order follows the window that opened
// or came to the front last (as on a press), not the pointer: so before any press, a movement in an
// editor's window behind another goes to the other editor, at the same spot of its own window, or
// to no control at all; its controls light up, and a tip shows in the other window.
//
// Each editor's window is watched here; whenever any of them moves, is resized, shows, hides or is
// brought to the front (as the framework brings a window to the front on each press, before it
// places the press), the record is set again for the editor window the pointer is in, and that
// window goes to the front of the framework's order. The pointer entering a window makes no such
// news, so while two or more editors are open, one of them also looks where the pointer is twenty
// times a second; when it is in an editor's window behind another, or the framework handed its last
// movement to another editor's, that window goes to the front and is handed a movement to where
// the pointer is. Neither happens while a button is down or a modal component is open: a drag
// stays with the pressed window, and a modal component takes all input.
class EmbeddedWindowPosition : private juce::ComponentListener,
                               private juce::Timer
{
public:
    explicit EmbeddedWindowPosition (juce::Component& editor);
    ~EmbeddedWindowPosition() override;

private:
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component& component) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void timerCallback() override;

    void watchWindow();
    juce::ComponentPeer* peer() const;
    static void pollWithFirstEditor();
    static bool isAnotherEditorsWindow (const juce::Component* candidate, const juce::Component& window);
    static bool isAheadOfEveryOtherEditor (const juce::Component& window);

    // Sets the record for the editor window the pointer is in and brings that window to the front of
    // the framework's order; with `handMovement`, also hands it a movement to where the pointer is
    // when the framework has handed its movements elsewhere.
    static void keepWithPointer (bool handMovement);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> window; // the editor's top-level component, on the desktop

    JUCE_DECLARE_NON_COPYABLE (EmbeddedWindowPosition)
};
} // namespace marrowfen::editor

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// Keeps the clicks and movements in an editor's window where the pointer is, with other editors of
// this plug-in open in the same process.
//
// On X11 the framework keeps one record of where on the screen an embedded window's parent is, for
// all the embedded windows of this plug-in's copy of it, and places every embedded window's mouse
// events on the screen by it. It sets that record for a window when the pointer enters it, a button
// is let go over it, or it is configured. So when another instance's editor opens, moves or is
// configured, the record is that editor's, and the window the pointer already rests in places its
// next press and movements off by the distance between the two windows: the two clicks of a
// double-click then land apart and are no double-click, and a movement may go to the other editor.
//
// Each editor's window is watched here; whenever any of them moves, is resized, shows, hides or is
// brought to the front (as the framework brings a window to the front on each press, before it
// places the press), the record is set again for the editor window the pointer is in.
class EmbeddedWindowPosition : private juce::ComponentListener
{
public:
    explicit EmbeddedWindowPosition (juce::Component& editor);
    ~EmbeddedWindowPosition() override;

private:
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component& component) override;
    void componentVisibilityChanged (juce::Component& component) override;

    void watchWindow();
    juce::ComponentPeer* peer() const;
    static void claimForWindowUnderPointer();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> window; // the editor's top-level component, on the desktop

    JUCE_DECLARE_NON_COPYABLE (EmbeddedWindowPosition)
};
} // namespace marrowfen::editor

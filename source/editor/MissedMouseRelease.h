#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// A host may hide the editor's window in the middle of a drag. The button is then let go over some
// other window, the framework never hears of it and still holds the button down, and the next
// movement over the editor goes on dragging whatever was pressed. While a drag is in progress this
// asks the window system whether a button is really down; when none is, it hands the framework the
// release it missed, which ends the drag and its host gesture where they are. Only drags of
// `editor`'s own components are released, and drags of a component that no longer exists, through
// `editor`'s window. A release runs the pressed control's handlers, which may delete `editor`.
// Returns whether it released any.
bool deliverMissedMouseRelease (juce::Component& editor);
} // namespace marrowfen::editor

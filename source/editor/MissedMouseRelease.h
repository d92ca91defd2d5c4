#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// A host may hide the editor's window in the middle of a drag. The pointer's grab goes with the
// window: the button is let go over some other window, the framework never hears of it and still
// holds the button down, and the next movement over the editor goes on dragging whatever was
// pressed. While a drag is in progress this hands the framework the release the editor will miss,
// which ends the drag and its host gesture where they stand:
// - at once when the editor is no longer on the screen, though the button is still held. A pressed
//   button is let go without its click, and the release lands just outside the window, so that no
//   control takes it for a click;
// - when the window system says no button is down, where the pointer was last seen.
// Either way the framework then holds no button down, so a movement over the window with the button
// still held is no press. Only drags of `editor`'s own components are released, and drags of a
// component that no longer exists, through `editor`'s window. A release runs the pressed control's
// handlers, which may delete `editor`. Returns whether it released any.
bool deliverMissedMouseRelease (juce::Component& editor);
} // namespace marrowfen::editor

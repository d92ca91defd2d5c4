#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowfen::editor
{
// What the window system itself says, where the framework's own record can be out of date.

// Whether `component` is on the screen. The framework knows when its own windows are hidden or
// minimised, but not when a host hides a window of its own that holds the editor's: the editor's
// window then stays mapped, and only the window system knows it can no longer be seen.
bool isOnScreen (const juce::Component& component);

// Whether any pointer button is down. Unlike the framework's real-time query, this leaves the
// framework's record of the buttons alone: that query has the next movement over a window take the
// buttons then down as a press, and a button held since before a window went away is no press.
bool isAnyMouseButtonDown();
} // namespace marrowfen::editor

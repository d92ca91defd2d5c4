#pragma once

#include "XTestInput.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Bounded waits for the tests that drive windows with real input through the X server (XTestInput).
//
// Real input goes wherever the server has its pointer or focus when it arrives, and the framework
// handles window events when bytes arrive on its connection: events it took in while it waited for
// the answer to a request of its own lie unhandled until more come. On a busy machine a window may
// not be mapped yet when a test moves the pointer, and the framework may not have heard where the
// pointer went when the test goes on. So before each input a test waits for its window to be mapped
// and for the pointer to be seen over the target (moving it again while it is not), and afterwards
// for what it checks (stirring the window while it is not there): never for a fixed time. Every wait
// delivers the framework's messages and window events as it goes, and gives up after a generous
// limit saying what never happened, as in `ASSERT_TRUE (realInput::movePointerOver (input, hold));`.
namespace realInput
{
// Far more than an idle machine needs; a busy machine with two cores may need seconds.
constexpr int limitMilliseconds = 20000;

// Delivers messages until `done` holds or `milliseconds` have passed; returns `done()`.
bool deliverMessagesUntil (const std::function<bool()>& done, int milliseconds = limitMilliseconds);

// As deliverMessagesUntil, for what follows from input to `window`: now and then wakes the client
// that made the window, which may hold the input unhandled until more comes.
bool waitUntilHeard (XTestInput& input, unsigned long window, const std::function<bool()>& done,
                     int milliseconds = limitMilliseconds);

// Until the window of a component on the desktop is viewable on the X server and showing in the framework.
::testing::AssertionResult waitUntilMapped (const XTestInput& input, juce::Component& window,
                                            int milliseconds = limitMilliseconds);

// Until an X window (one the framework does not own, such as a plug-in's) is viewable, or, with
// `viewable` false, no longer is: hidden, or gone.
::testing::AssertionResult waitUntilViewable (const XTestInput& input, unsigned long window, bool viewable = true,
                                              int milliseconds = limitMilliseconds);

// Until a viewable window inside `parent` shows at `screenPoint`, as a plug-in's own window does
// inside the one its host hands it; sets `found` to that window.
::testing::AssertionResult waitForWindowIn (const XTestInput& input, unsigned long parent, juce::Point<int> screenPoint,
                                            unsigned long& found, int milliseconds = limitMilliseconds);

// Moves the pointer to the centre of `target` and waits until the X server has it there, in the
// target's window, and the framework has it over the target.
::testing::AssertionResult movePointerOver (XTestInput& input, juce::Component& target,
                                            int milliseconds = limitMilliseconds);

// Moves the pointer to `screenPoint` and waits until the X server has it there, in the window of
// `window`, and the framework has handed `window` or a component inside it a movement to there: for
// a point that is no component's centre, or the middle of a drag, where the pressed component keeps
// the pointer whatever it is over.
::testing::AssertionResult movePointerTo (XTestInput& input, juce::Component& window, juce::Point<int> screenPoint,
                                          int milliseconds = limitMilliseconds);

// Moves the pointer to `screenPoint` and waits until the X server has it there, with `window` the
// innermost window under it: for a window of another framework (a plug-in's), which alone knows
// what it has heard; the server delivers the input that follows to that window, in order.
::testing::AssertionResult movePointerInto (XTestInput& input, unsigned long window, juce::Point<int> screenPoint,
                                            int milliseconds = limitMilliseconds);
} // namespace realInput

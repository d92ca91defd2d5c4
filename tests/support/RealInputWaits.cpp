#include "RealInputWaits.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

namespace juce
{
// One step of the Linux message loop (juce_linux_Messaging.cpp): a timer, a posted message or the
// window events waiting on a connection.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace realInput
{
namespace
{
// How long the events of some input may take to be heard before the test stirs the window again.
// Events the framework took in along with the answer to a request of its own wait for more bytes on
// its connection, which on a test display may never come (a busy machine makes this likely); more
// input, or a message of no meaning, brings them out in order. A move to where the pointer already
// is makes no event, so a move again goes a pixel aside first.
constexpr int stirAfterMilliseconds = 500;

std::string hex (unsigned long window)
{
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

std::string nameOf (const juce::Component* component)
{
    if (component == nullptr)
        return "nothing";
    if (component->getComponentID().isNotEmpty())
        return component->getComponentID().toStdString();
    if (component->getName().isNotEmpty())
        return component->getName().toStdString();
    return "an unnamed component";
}

unsigned long nativeWindowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

std::string whereThePointerIs (const XTestInput& input)
{
    const auto pointer = input.pointer();
    std::ostringstream text;
    text << "the X server has the pointer at (" << pointer.x << ", " << pointer.y << ") in window " << hex (pointer.window);
    return text.str();
}

// Where the framework last handed a component, or one inside it, a movement of the pointer. Only the
// framework's handling of window events reaches a component's listeners; the global ones also hear
// the moves that the framework makes up from where the X server has the pointer now.
class MovementHeard : private juce::MouseListener
{
public:
    explicit MovementHeard (juce::Component& componentToWatch) : component (componentToWatch)
    {
        component.addMouseListener (this, true);
    }
    ~MovementHeard() override { component.removeMouseListener (this); }

    std::optional<juce::Point<int>> at;

private:
    void mouseEnter (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    void mouseMove (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    void mouseDrag (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }

    juce::Component& component;
};

// Moves the pointer to `point` until `arrived` holds, moving it again each time the events of a
// move have had their time to be heard.
::testing::AssertionResult moveUntil (XTestInput& input, juce::Point<int> point, const std::function<bool()>& arrived,
                                      int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    for (bool first = true;; first = false)
    {
        if (! first)
            input.moveTo (point.x + 1, point.y);
        input.moveTo (point.x, point.y);

        const auto left = (int) (end - std::min (end, juce::Time::getMillisecondCounter()));
        if (deliverMessagesUntil (arrived, std::min (left, stirAfterMilliseconds)))
            return ::testing::AssertionSuccess();
        if (juce::Time::getMillisecondCounter() >= end)
            return ::testing::AssertionFailure();
    }
}
} // namespace

bool deliverMessagesUntil (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    return done();
}

bool waitUntilHeard (XTestInput& input, unsigned long window, const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    for (;;)
    {
        const auto left = (int) (end - std::min (end, juce::Time::getMillisecondCounter()));
        if (deliverMessagesUntil (done, std::min (left, stirAfterMilliseconds)))
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        input.wake (window);
    }
}

::testing::AssertionResult waitUntilMapped (const XTestInput& input, juce::Component& window, int milliseconds)
{
    if (deliverMessagesUntil ([&] { return window.isShowing() && input.isViewable (nativeWindowOf (window)); }, milliseconds))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << nameOf (&window) << "'s window " << hex (nativeWindowOf (window))
                                         << " was not mapped within " << milliseconds << " ms (the framework "
                                         << (window.isShowing() ? "shows" : "does not show") << " it)";
}

::testing::AssertionResult waitUntilViewable (const XTestInput& input, unsigned long window, bool viewable, int milliseconds)
{
    if (deliverMessagesUntil ([&] { return input.isViewable (window) == viewable; }, milliseconds))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "window " << hex (window) << (viewable ? " did not become" : " was still")
                                         << " viewable after " << milliseconds << " ms";
}

::testing::AssertionResult waitForWindowIn (const XTestInput& input, unsigned long parent, juce::Point<int> screenPoint,
                                            unsigned long& found, int milliseconds)
{
    found = 0;
    const auto shows = [&]
    {
        const auto window = input.windowAt (screenPoint.x, screenPoint.y);
        if (window == parent || input.parentOf (window) != parent)
            return false;
        found = window;
        return true;
    };
    if (deliverMessagesUntil (shows, milliseconds))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "no window inside " << hex (parent) << " showed at (" << screenPoint.x << ", "
                                         << screenPoint.y << ") within " << milliseconds << " ms; window "
                                         << hex (input.windowAt (screenPoint.x, screenPoint.y)) << " is there";
}

::testing::AssertionResult movePointerOver (XTestInput& input, juce::Component& target, int milliseconds)
{
    const auto centre = target.getScreenBounds().getCentre();
    const auto window = nativeWindowOf (target);
    const auto over = [&]
    {
        const auto pointer = input.pointer();
        return pointer.x == centre.x && pointer.y == centre.y && pointer.window == window && target.isMouseOver (true);
    };
    if (auto moved = moveUntil (input, centre, over, milliseconds))
        return moved;

    return ::testing::AssertionFailure()
           << "the pointer was not seen over " << nameOf (&target) << " at (" << centre.x << ", " << centre.y << ") in window "
           << hex (window) << " within " << milliseconds << " ms: " << whereThePointerIs (input) << ", the framework over "
           << nameOf (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

::testing::AssertionResult movePointerTo (XTestInput& input, juce::Component& window, juce::Point<int> screenPoint,
                                          int milliseconds)
{
    const auto nativeWindow = nativeWindowOf (window);
    MovementHeard heard (window);
    const auto there = [&]
    {
        const auto pointer = input.pointer();
        return pointer.x == screenPoint.x && pointer.y == screenPoint.y && pointer.window == nativeWindow
            && heard.at == screenPoint;
    };
    if (auto moved = moveUntil (input, screenPoint, there, milliseconds))
        return moved;

    auto failure = ::testing::AssertionFailure();
    failure << "the pointer was not seen at (" << screenPoint.x << ", " << screenPoint.y << ") in window "
            << hex (nativeWindow) << " within " << milliseconds << " ms: " << whereThePointerIs (input) << ", the framework ";
    if (heard.at.has_value())
        failure << "last handed " << nameOf (&window) << " a movement to (" << heard.at->x << ", " << heard.at->y << ")";
    else
        failure << "handed " << nameOf (&window) << " no movement";
    return failure;
}

::testing::AssertionResult movePointerInto (XTestInput& input, unsigned long window, juce::Point<int> screenPoint,
                                            int milliseconds)
{
    const auto in = [&]
    {
        const auto pointer = input.pointer();
        return pointer.x == screenPoint.x && pointer.y == screenPoint.y && pointer.window == window;
    };
    if (auto moved = moveUntil (input, screenPoint, in, milliseconds))
        return moved;

    return ::testing::AssertionFailure() << "the pointer did not come to (" << screenPoint.x << ", " << screenPoint.y
                                         << ") in window " << hex (window) << " within " << milliseconds
                                         << " ms: " << whereThePointerIs (input);
}
} // namespace realInput

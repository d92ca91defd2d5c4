// The window as a host embeds it (the plug-in's window inside one the host made inside its own),
// driven by real mouse and keyboard input through the X server. Such input reaches whichever window
// is under the pointer or holds the focus, so these suites run alone (tests/host/CMakeLists.txt).

#include "ExpectedParameters.h"
#include "HostEditorRig.h"
#include "PluginHostFixture.h"
#include "RealInputWaits.h"
#include "XTestInput.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using hostEditorRig::AudioCallbackThread;
using hostEditorRig::deliverMessagesFor;
using realInput::deliverMessagesUntil;

namespace
{
// Where head 1's LEVEL knob is, in window and so in screen coordinates (the window sits at the
// screen's origin). On the PLAY page at 1120 x 900 the head cards begin 12 + 180 + 134 + 32 = 358
// down; head 1's card is inset by 4, its content by 12 across and 9 down, under a 29-pixel title.
// Its 512-pixel knob row is five columns of 102 with LEVEL last (436 to 540); the caption takes the
// top 15, the knob the 66 below (415 to 481), and the value box the knob's bottom 15 (466 to 481).
constexpr int levelX = 488;
constexpr int levelFaceY = 440;
constexpr int levelBoxY = 473;
const juce::Point<int> levelFace { levelX, levelFaceY };
const juce::Point<int> levelBox { levelX, levelBoxY };

constexpr int headLevel = headParameterIndex (1, 40);  // "Head 1 Level", 0 to 125 %
constexpr int headStutter = headParameterIndex (3, 8); // "Head 3 Rhythm Mode", a head not on screen

// What the host hears of all parameters: change gestures begun and ended, and values written.
class HostTraffic : public juce::AudioProcessorListener
{
public:
    explicit HostTraffic (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostTraffic() override { processor.removeListener (this); }

    std::atomic<int> begun { 0 }, ended { 0 }, written { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++written; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    juce::AudioProcessor& processor;
};

// The plug-in makes its own window inside the one the host hands its view, and maps it in its own
// time; `found` is that window once it shows at `screenPoint`.
::testing::AssertionResult waitForPluginWindow (const XTestInput& input, juce::AudioProcessorEditor& editor,
                                                juce::Point<int> screenPoint, unsigned long& found)
{
    const auto embedding = hostEditorRig::embeddingWindowOf (editor);
    if (embedding == 0)
        return ::testing::AssertionFailure() << "the host hands the plug-in's view no window";
    return realInput::waitForWindowIn (input, embedding, screenPoint, found);
}

// As a host closes the window: off the screen, its queued events delivered, then destroyed.
void closeHostWindow (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->setVisible (false);
    editor->removeFromDesktop();
    deliverMessagesFor (50);
    editor.reset();
    deliverMessagesFor (10);
}

// A prepared instance with the host's transport playing, its window open at the screen's origin,
// and the X server's input at hand.
class RealInput : public PluginHostFixture
{
protected:
    void SetUp() override
    {
        PluginHostFixture::SetUp();
        ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)";

        instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        playHeadAt (*instance, 120.0, 0.0, true);
        openWindow();
    }

    void TearDown() override
    {
        input.releaseButton();
        if (editor != nullptr)
            closeWindow();
    }

    void openWindow()
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (realInput::waitUntilMapped (input, *editor));
        waitForPluginWindow();
    }

    void waitForPluginWindow() { ASSERT_TRUE (::waitForPluginWindow (input, *editor, levelFace, pluginWindow)); }

    void closeWindow() { closeHostWindow (editor); }

    // The pointer in steps, each delivered, as a hand moves it.
    void glide (int fromY, int toY)
    {
        const int step = toY > fromY ? 4 : -4;
        for (int y = fromY; step > 0 ? y <= toY : y >= toY; y += step)
        {
            input.moveTo (levelX, y);
            deliverMessagesFor (15);
        }
    }

    juce::AudioProcessorParameter& parameter (int index) { return *instance->getParameters()[index]; }

    XTestInput input;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    unsigned long pluginWindow = 0; // the plug-in's own window, while it shows
};

//==================================================================================================
// A knob pressed and dragged when the host takes the window away: the drag and its gesture end as
// the window goes, though the button is still held, and moving over the window again moves nothing
// until a knob is pressed again, whether the button was let go while the window was away or is
// still held when it is back.
struct AwayCase
{
    std::string name;
    bool destroyed;     // closed and opened again, rather than hidden and shown
    bool heldUntilBack; // the button let go only after the pointer has moved over the window again
};

void PrintTo (const AwayCase& row, std::ostream* os) { *os << row.name; }

class RealInputKnobDrag : public RealInput,
                          public ::testing::WithParamInterface<AwayCase>
{
};

TEST_P (RealInputKnobDrag, EndsWhenTheWindowGoesAway)
{
    const auto& row = GetParam();
    HostTraffic host (*instance);

    ASSERT_TRUE (realInput::movePointerInto (input, pluginWindow, levelFace));
    input.pressButton();
    ASSERT_TRUE (realInput::waitUntilHeard (input, pluginWindow, [&] { return host.begun == 1; })) << "the press began a gesture";
    const float pressed = parameter (headLevel).getValue();
    glide (levelFaceY, levelFaceY - 40); // up: louder
    ASSERT_TRUE (realInput::waitUntilHeard (input, pluginWindow, [&] { return parameter (headLevel).getValue() > pressed; }))
        << "the drag moved head 1's level";
    ASSERT_EQ (host.begun, 1);
    const float dragged = parameter (headLevel).getValue();

    if (row.destroyed)
        closeWindow();
    else
        editor->setVisible (false);
    ASSERT_TRUE (realInput::waitUntilViewable (input, pluginWindow, false));
    EXPECT_TRUE (deliverMessagesUntil ([&] { return host.ended == 1; })) << "the gesture ends as the window goes";
    EXPECT_EQ (parameter (headLevel).getValue(), dragged) << "where the drag left the value";

    if (! row.heldUntilBack)
        input.releaseButton();
    deliverMessagesFor (100); // a few refresh ticks more, in which nothing else may move

    const int writtenWhileAway = host.written;
    if (row.destroyed)
    {
        ASSERT_NO_FATAL_FAILURE (openWindow());
    }
    else
    {
        editor->setVisible (true);
        ASSERT_NO_FATAL_FAILURE (waitForPluginWindow());
    }

    ASSERT_TRUE (realInput::movePointerInto (input, pluginWindow, { levelX, levelFaceY - 40 }));
    glide (levelFaceY - 40, levelFaceY + 20);
    if (row.heldUntilBack)
        input.releaseButton();
    deliverMessagesFor (100);
    EXPECT_EQ (host.written, writtenWhileAway) << "a control moved without a press";
    EXPECT_EQ (host.begun, 1);
    EXPECT_EQ (host.ended, 1);

    // The next press drags again, as one gesture.
    ASSERT_TRUE (realInput::movePointerInto (input, pluginWindow, levelFace));
    input.pressButton();
    ASSERT_TRUE (realInput::waitUntilHeard (input, pluginWindow, [&] { return host.begun == 2; })) << "the press began a gesture";
    glide (levelFaceY, levelFaceY - 20);
    input.releaseButton();
    EXPECT_TRUE (realInput::waitUntilHeard (input, pluginWindow, [&] { return host.ended == 2; }));
    EXPECT_GT (host.written, writtenWhileAway);
    EXPECT_EQ (host.begun, 2);
    EXPECT_EQ (host.ended, 2);
}

INSTANTIATE_TEST_SUITE_P (HostTakesTheWindow, RealInputKnobDrag,
                          ::testing::Values (AwayCase { "HiddenAndShown", false, false },
                                             AwayCase { "HiddenAndShownWithTheButtonHeld", false, true },
                                             AwayCase { "ClosedAndOpened", true, false }),
                          [] (const auto& row) { return row.param.name; });

//==================================================================================================
// Values typed into head 1's LEVEL box, key by key, while the host's transport plays and its audio
// callback runs. A host that embeds the window moves the keyboard focus among its own windows and
// the plug-in's as the user works: to a window of its own and back (as when a window manager
// activates the host's window and the host hands the focus on), or to its own window around the
// plug-in's, which then still gets the keys typed over it. And the refresh lays the editor out again
// when a head off screen changes. Every value typed and confirmed with Return takes.
enum class HostFocus
{
    staysWithThePlugIn,
    awayAndBack,
    onTheHostsWindow,
};

struct TypingCase
{
    std::string name;
    HostFocus focus;
    bool relayoutBetweenKeys;
};

void PrintTo (const TypingCase& row, std::ostream* os) { *os << row.name; }

class RealInputValueBox : public RealInput,
                          public ::testing::WithParamInterface<TypingCase>
{
};

TEST_P (RealInputValueBox, TakesEveryTypedValue)
{
    const auto& row = GetParam();
    AudioCallbackThread audio (*instance, blockSize);

    const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    const auto hostFocus = input.createFocusWindow (hostWindow);
    ASSERT_NE (pluginWindow, hostWindow) << "the plug-in's window is embedded in the host's";

    bool stutterOn = false;
    // The box reads percent; the parameter spans 0 to 1.25.
    for (const std::string value : { "35", "80", "12.5" })
    {
        ASSERT_TRUE (realInput::movePointerInto (input, pluginWindow, levelBox));
        input.pressButton();
        input.releaseButton();
        deliverMessagesFor (150);

        if (row.focus == HostFocus::awayAndBack)
        {
            input.setFocus (hostFocus);
            deliverMessagesFor (150);
            input.setFocus (pluginWindow);
            deliverMessagesFor (100);
        }
        else if (row.focus == HostFocus::onTheHostsWindow)
        {
            input.setFocus (hostWindow);
            deliverMessagesFor (150);
        }

        for (const char key : value)
        {
            input.type (std::string (1, key));
            deliverMessagesFor (20);
            if (row.relayoutBetweenKeys)
            {
                stutterOn = ! stutterOn;
                parameter (headStutter).setValueNotifyingHost (stutterOn ? 1.0f : 0.0f);
                deliverMessagesFor (120); // two refresh ticks
            }
        }
        input.pressReturn();
        const float expected = std::stof (value) / 100.0f / 1.25f;
        realInput::waitUntilHeard (input, pluginWindow,
                                   [&] { return std::abs (parameter (headLevel).getValue() - expected) <= 1.0e-4f; });

        EXPECT_NEAR (parameter (headLevel).getValue(), expected, 1.0e-4f) << "typed " << value;
    }

    EXPECT_GT (audio.blocksRendered(), 10);
}

INSTANTIATE_TEST_SUITE_P (
    HostsAndRefresh, RealInputValueBox,
    ::testing::Values (TypingCase { "HostTakesTheFocusAndGivesItBack", HostFocus::awayAndBack, false },
                       TypingCase { "HostKeepsTheFocusAroundThePlugIn", HostFocus::onTheHostsWindow, false },
                       TypingCase { "RefreshLaysOut", HostFocus::staysWithThePlugIn, true },
                       TypingCase { "FocusMovesAndRefreshLaysOut", HostFocus::awayAndBack, true }),
    [] (const auto& row) { return row.param.name; });

//==================================================================================================
// Two inserts of the plug-in in one host, each editor in a window of the host's own, side by side
// (the second overlaps the first's right part, as the screen is narrower than two windows). A value
// typed into the first instance's head 1 POSITION box and left open; then a double-click on the same
// box in the second instance's window, a value typed there and Return. Each instance takes the value
// typed for it: the click reaches the second editor at its own control, the first box closes with
// its typed value as on a click elsewhere, and the keys then go to the second editor.

// Head 1 POSITION's box, below the first of the five knob columns (28 to 130; see levelX above).
constexpr juce::Point<int> positionBox { 79, levelBoxY };
constexpr int headPosition = headParameterIndex (1, 33); // "Head 1 Position"

// The Position parameter's value for a position typed as a percentage of the field: the head's time
// counts sixths of the field back from its end, on 0.005 to 5.995 with a skew of 0.5, so 50 % is 3 and
// 25 % is 4.5 (both on bar lines of the four-bar field, where the head may start).
float positionParameterValue (double percent)
{
    return juce::NormalisableRange<float> (0.005f, 5.995f, 0.001f, 0.5f).convertTo0to1 ((float) ((1.0 - percent / 100.0) * 6.0));
}

// Inserts of the plug-in, each editor in a host window of its own; SetUp opens the first at the
// screen's origin.
class TwoInserts : public PluginHostFixture
{
protected:
    // An insert: its instance, the host's window for its editor, and the plug-in's window inside.
    struct Insert
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        unsigned long pluginWindow = 0;
        juce::Point<int> topLeft;

        juce::Point<int> onScreen (juce::Point<int> inWindow) const { return topLeft + inWindow; }
        float position() const { return instance->getParameters()[headPosition]->getValue(); }
    };

    void SetUp() override
    {
        PluginHostFixture::SetUp();
        ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)";

        ASSERT_NO_FATAL_FAILURE (open (first, { 0, 0 }));
        ASSERT_EQ (first.instance->getParameters()[headPosition]->getName (64), "Head 1 Position");
    }

    void TearDown() override
    {
        input.releaseButton();
        for (auto* insert : { &second, &first })
            if (insert->editor != nullptr)
                closeHostWindow (insert->editor);
    }

    void open (Insert& insert, juce::Point<int> topLeft)
    {
        insert.instance = createPreparedInstance();
        ASSERT_NE (insert.instance, nullptr);
        insert.topLeft = topLeft;
        insert.editor.reset (insert.instance->createEditorIfNeeded());
        ASSERT_NE (insert.editor, nullptr);
        insert.editor->setTopLeftPosition (topLeft);
        insert.editor->addToDesktop (0);
        insert.editor->setVisible (true);
        ASSERT_TRUE (realInput::waitUntilMapped (input, *insert.editor));
        ASSERT_TRUE (waitForPluginWindow (input, *insert.editor, insert.onScreen (positionBox), insert.pluginWindow));
    }

    // Two clicks in a row, as a hand double-clicks; the X server stamps them a few milliseconds apart.
    void doubleClick (const Insert& insert, juce::Point<int> inWindow)
    {
        ASSERT_TRUE (realInput::movePointerInto (input, insert.pluginWindow, insert.onScreen (inWindow)));
        for (int click = 0; click < 2; ++click)
        {
            input.pressButton();
            input.releaseButton();
        }
    }

    // The X server hands the window the keyboard focus when the plug-in has taken the press.
    bool waitForFocus (const Insert& insert)
    {
        return realInput::waitUntilHeard (input, insert.pluginWindow, [&] { return input.focus() == insert.pluginWindow; });
    }

    XTestInput input;
    Insert first, second;
};

class RealInputValueBoxAcrossInstances : public TwoInserts
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (TwoInserts::SetUp());
        ASSERT_NO_FATAL_FAILURE (open (second, { 560, 0 }));
    }
};

TEST_F (RealInputValueBoxAcrossInstances, EachInstanceTakesTheValueTypedForIt)
{
    const float firstBefore = first.position();
    const float secondBefore = second.position();
    const float fifty = positionParameterValue (50.0);
    const float twentyFive = positionParameterValue (25.0);
    ASSERT_GT (std::abs (firstBefore - fifty), 1.0e-3f);
    ASSERT_GT (std::abs (secondBefore - twentyFive), 1.0e-3f);

    ASSERT_NO_FATAL_FAILURE (doubleClick (first, positionBox));
    ASSERT_TRUE (waitForFocus (first)) << "the first instance's window takes the keys";
    input.type ("50"); // the box stays open; the plug-in reads these keys before the clicks that follow

    ASSERT_NO_FATAL_FAILURE (doubleClick (second, positionBox));
    EXPECT_TRUE (waitForFocus (second)) << "the second instance's window takes the keys";
    input.type ("25");
    input.pressReturn();

    realInput::waitUntilHeard (input, second.pluginWindow, [&] {
        return std::abs (first.position() - fifty) <= 1.0e-4f && std::abs (second.position() - twentyFive) <= 1.0e-4f;
    });
    EXPECT_NEAR (first.position(), fifty, 1.0e-4f) << "the first instance takes 50 %, typed into its box";
    EXPECT_NEAR (second.position(), twentyFive, 1.0e-4f) << "the second instance takes 25 %, typed into its box";
}
//==================================================================================================
// The pointer rests in the first instance's window while the second instance's window opens beside
// it; the first window hears no new entry of the pointer. A double-click there on head 1 POSITION's
// box, 50 typed and Return: the first instance takes 50 %, as the clicks landed on its box, and the
// second instance, never touched, keeps its value.
using RealInputPointerRestsWhileAnotherOpens = TwoInserts;

TEST_F (RealInputPointerRestsWhileAnotherOpens, ClicksLandWhereThePointerIs)
{
    // The X server has the pointer's entry queued for the plug-in before the second window exists.
    ASSERT_TRUE (realInput::movePointerInto (input, first.pluginWindow, first.onScreen (positionBox)));
    ASSERT_NO_FATAL_FAILURE (open (second, { 560, 0 }));
    ASSERT_EQ (input.pointer().window, first.pluginWindow) << "the pointer stays in the first window";

    const float secondBefore = second.position();
    const float fifty = positionParameterValue (50.0);
    ASSERT_GT (std::abs (first.position() - fifty), 1.0e-3f);

    ASSERT_NO_FATAL_FAILURE (doubleClick (first, positionBox));
    ASSERT_TRUE (waitForFocus (first)) << "the first instance's window takes the keys";
    input.type ("50");
    input.pressReturn();

    realInput::waitUntilHeard (input, first.pluginWindow, [&] { return std::abs (first.position() - fifty) <= 1.0e-4f; });
    EXPECT_NEAR (first.position(), fifty, 1.0e-4f) << "the first instance takes 50 %, typed into its box";
    EXPECT_EQ (second.position(), secondBefore) << "the second instance is not touched";
}

//==================================================================================================
// Two inserts side by side, each editor in a host window of its own, the windows 1,120 pixels apart
// (at -900 and 220 across): the screen shows the right part of the first and the left part of the
// second, each with its HOLD.
// The pointer rests on one instance's HOLD until its tip shows, leaves both windows, and rests on the
// other instance's HOLD: the tip shows in the window under the pointer, by its HOLD, and nothing
// shows in the other window, whichever window opened or came to the front last, and wherever the
// pointer was when it did. Or it goes from one HOLD, its tip showing, straight onto the other's, in
// one jump or gliding as a hand does: the tip shows by the HOLD it came to, and the window it left
// hides its own, so one tip shows at a time.
//
// Only the X server's pictures of the windows tell what a plug-in shows. The tip shows at the same
// place in either editor's window when the pointer rests at the same place on its HOLD, so the first
// tip seen is the picture every later one must match.

// HOLD, at the right of the top bar: the bar spans the surface (the window less the 8-pixel scroll
// bar) inside a 12-pixel margin and is 64 high; HOLD is its right 96 pixels inset by 3 across and
// 18 down, 1007 to 1097 and 30 to 58.
constexpr juce::Point<int> holdCentre { 1052, 44 };
// A patch of the tip shown for the pointer at HOLD's centre, in the editor's top right quarter: the
// tip lies left of the pointer and from 6 pixels below it. The patch is below PLAY, where nothing else
// changes as the pointer moves.
const juce::Rectangle<int> holdTipPatch { 950, 60, 50, 9 };
// Below both windows, on the screen's own window.
constexpr juce::Point<int> awayFromBoth { 640, 980 };
// A quick hand across the screen: a step each 15 ms of delivered messages, over two thousand pixels a
// second, which goes from HOLD past the 23 pixels on its right to the window's edge in one step. (A
// slower hand rests there a moment over no control, where the tip may go for that reason alone.)
constexpr int glideStep = 34;

enum class TipStep
{
    openFirst,
    openSecond,
    pressInFirst, // on the first window's bare top margin, which brings it to the front
    restOnFirst, // from outside both windows, and out again
    restOnSecond,
    jumpFromFirstToSecond, // from one HOLD, its tip showing, straight onto the other's, then out of both
    jumpFromSecondToFirst,
    glideFromFirstToSecond, // the same move in a hand's steps, across the controls between
};

struct TipCase
{
    std::string name;
    std::vector<TipStep> steps;
};

void PrintTo (const TipCase& row, std::ostream* os) { *os << row.name; }

class RealInputTooltipAcrossInstances : public TwoInserts,
                                        public ::testing::WithParamInterface<TipCase>
{
protected:
    // The rows open the windows themselves, in their own order.
    void SetUp() override
    {
        PluginHostFixture::SetUp();
        ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)";
        ASSERT_TRUE (moveAway());
    }

    Insert& insert (bool isFirst) { return isFirst ? first : second; }

    void openInsert (bool isFirst)
    {
        auto& opening = insert (isFirst);
        ASSERT_NO_FATAL_FAILURE (open (opening, isFirst ? juce::Point<int> { -900, 0 } : juce::Point<int> { 220, 0 }));

        // Both windows show the same picture with no tip; the first to open sets it once it is drawn
        // (an undrawn window shows the screen's black).
        if (noTip.empty())
        {
            ASSERT_TRUE (realInput::waitUntilHeard (input, opening.pluginWindow, [&] {
                const auto shown = picture (opening);
                return std::any_of (shown.begin(), shown.end(), [] (unsigned long pixel) { return pixel != 0; });
            })) << "the editor was never drawn";
            noTip = picture (opening);
        }
        else
        {
            EXPECT_TRUE (realInput::waitUntilHeard (input, opening.pluginWindow, [&] { return picture (opening) == noTip; }))
                << "the window opened last shows what the other showed with no tip";
        }
    }

    void pressInFirst()
    {
        ASSERT_TRUE (realInput::movePointerInto (input, first.pluginWindow, first.onScreen ({ 980, 6 })));
        input.pressButton();
        input.releaseButton();
        ASSERT_TRUE (realInput::waitUntilHeard (input, first.pluginWindow, [&] { return input.focus() == first.pluginWindow; }))
            << "the press brought the first window to the front";
        ASSERT_TRUE (moveAway());
    }

    static std::string nameOf (bool isFirst) { return isFirst ? "the first instance's" : "the second instance's"; }

    ::testing::AssertionResult moveOntoHold (bool onFirst)
    {
        const auto& under = insert (onFirst);
        return realInput::movePointerInto (input, under.pluginWindow, under.onScreen (holdCentre));
    }

    // The pointer rests on the window's HOLD: its tip shows there.
    void waitForTip (bool onFirst)
    {
        const auto& under = insert (onFirst);
        if (tip.empty())
        {
            ASSERT_TRUE (realInput::waitUntilHeard (input, under.pluginWindow, [&] { return picture (under) != noTip; }))
                << "no tip showed in " << nameOf (onFirst) << " window, by its HOLD";
            tip = picture (under);
        }
        else
        {
            EXPECT_TRUE (realInput::waitUntilHeard (input, under.pluginWindow, [&] { return picture (under) == tip; }))
                << "no tip showed in " << nameOf (onFirst) << " window, by its HOLD";
        }
    }

    // Out of both windows, and the tip goes.
    void leaveBoth (bool fromFirst)
    {
        const auto& left = insert (fromFirst);
        ASSERT_TRUE (moveAway());
        EXPECT_TRUE (realInput::waitUntilHeard (input, left.pluginWindow, [&] { return picture (left) == noTip; }))
            << "the tip stayed after the pointer left " << nameOf (fromFirst) << " window";
    }

    void restOnHold (bool onFirst)
    {
        ASSERT_TRUE (moveOntoHold (onFirst));
        ASSERT_NO_FATAL_FAILURE (waitForTip (onFirst));
        if (const auto& other = insert (! onFirst); other.editor != nullptr)
        {
            EXPECT_TRUE (picture (other) == noTip) << "a tip showed in the other window";
        }
        ASSERT_NO_FATAL_FAILURE (leaveBoth (onFirst));
    }

    // From one HOLD, its tip showing, onto the other's without leaving the windows: the tip shows by
    // the HOLD the pointer came to, and the window it left hides its own.
    void moveAcross (bool fromFirst, bool gliding)
    {
        const auto& left = insert (fromFirst);
        const auto& reached = insert (! fromFirst);
        ASSERT_TRUE (moveOntoHold (fromFirst));
        ASSERT_NO_FATAL_FAILURE (waitForTip (fromFirst));

        if (gliding)
        {
            const int fromX = left.onScreen (holdCentre).x, toX = reached.onScreen (holdCentre).x;
            const int step = toX > fromX ? glideStep : -glideStep;
            for (int x = fromX + step; step > 0 ? x < toX : x > toX; x += step)
            {
                input.moveTo (x, holdCentre.y);
                deliverMessagesFor (15);
            }
        }
        ASSERT_TRUE (moveOntoHold (! fromFirst));
        ASSERT_NO_FATAL_FAILURE (waitForTip (! fromFirst));

        EXPECT_TRUE (realInput::waitUntilHeard (input, left.pluginWindow, [&] { return picture (left) == noTip; }))
            << "the tip stayed in " << nameOf (fromFirst) << " window after the pointer went to the other";
        EXPECT_TRUE (picture (reached) == tip) << "the tip by the HOLD under the pointer went";
        ASSERT_NO_FATAL_FAILURE (leaveBoth (! fromFirst));
    }

    std::vector<unsigned long> picture (const Insert& shown) const
    {
        return input.picture (shown.pluginWindow, holdTipPatch.getX(), holdTipPatch.getY(), holdTipPatch.getWidth(),
                              holdTipPatch.getHeight());
    }

    bool moveAway()
    {
        input.moveTo (awayFromBoth.x, awayFromBoth.y);
        return deliverMessagesUntil ([&] {
            const auto pointer = input.pointer();
            return pointer.x == awayFromBoth.x && pointer.y == awayFromBoth.y;
        });
    }

    std::vector<unsigned long> noTip, tip;
};

TEST_P (RealInputTooltipAcrossInstances, ShowsInTheWindowUnderThePointer)
{
    for (const auto step : GetParam().steps)
    {
        switch (step)
        {
            case TipStep::openFirst: ASSERT_NO_FATAL_FAILURE (openInsert (true)); break;
            case TipStep::openSecond: ASSERT_NO_FATAL_FAILURE (openInsert (false)); break;
            case TipStep::pressInFirst: ASSERT_NO_FATAL_FAILURE (pressInFirst()); break;
            case TipStep::restOnFirst: ASSERT_NO_FATAL_FAILURE (restOnHold (true)); break;
            case TipStep::restOnSecond: ASSERT_NO_FATAL_FAILURE (restOnHold (false)); break;
            case TipStep::jumpFromFirstToSecond: ASSERT_NO_FATAL_FAILURE (moveAcross (true, false)); break;
            case TipStep::jumpFromSecondToFirst: ASSERT_NO_FATAL_FAILURE (moveAcross (false, false)); break;
            case TipStep::glideFromFirstToSecond: ASSERT_NO_FATAL_FAILURE (moveAcross (true, true)); break;
        }
    }
}

// Each row rests first on the window in front, where a tip showed before any press all along.
INSTANTIATE_TEST_SUITE_P (
    WindowOrders, RealInputTooltipAcrossInstances,
    ::testing::Values (TipCase { "SecondOpenedLast",
                                 { TipStep::openFirst, TipStep::openSecond, TipStep::restOnSecond, TipStep::restOnFirst,
                                   TipStep::restOnSecond } },
                       TipCase { "FirstOpenedLast",
                                 { TipStep::openSecond, TipStep::openFirst, TipStep::restOnFirst, TipStep::restOnSecond,
                                   TipStep::restOnFirst } },
                       TipCase { "FirstBroughtToFront",
                                 { TipStep::openFirst, TipStep::openSecond, TipStep::pressInFirst, TipStep::restOnFirst,
                                   TipStep::restOnSecond } },
                       TipCase { "SecondOpensWhileThePointerIsAway",
                                 { TipStep::openFirst, TipStep::restOnFirst, TipStep::openSecond, TipStep::restOnFirst } },
                       TipCase { "JumpsAcrossAfterTheSecondOpened",
                                 { TipStep::openFirst, TipStep::openSecond, TipStep::jumpFromSecondToFirst,
                                   TipStep::jumpFromFirstToSecond } },
                       TipCase { "JumpsAcrossAfterTheFirstOpened",
                                 { TipStep::openSecond, TipStep::openFirst, TipStep::jumpFromFirstToSecond,
                                   TipStep::jumpFromSecondToFirst } },
                       TipCase { "GlidesAcross",
                                 { TipStep::openSecond, TipStep::openFirst, TipStep::glideFromFirstToSecond } }),
    [] (const auto& row) { return row.param.name; });
} // namespace

// The knobs' and sliders' value boxes in editors shown in windows of their own on the display, as a
// host shows them. Mouse and key events enter at a window, where the window system hands them to the
// framework; the keyboard focus moves between windows through the X server. These tests move the
// display's keyboard focus, so they run while no other test does (CMakeLists.txt).

#include <gtest/gtest.h>

#include "EditorRig.h"
#include "RealInputWaits.h"
#include "XTestInput.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using namespace marrowfen::editorRig;
using realInput::deliverMessagesUntil;

namespace
{
// An editor of a processor of its own, in a window of its own on the display.
class EditorWindow
{
public:
    EditorWindow (int left, int editorPage)
    {
        driver.processor.getValueTreeState().state.setProperty ("editorPage", editorPage, nullptr);
        editor = std::make_unique<VanqMarrowfenEditor> (driver.processor);
        editor->setTopLeftPosition (left, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    // The scrolled content, where the controls sit.
    juce::Component& surface() { return *dynamic_cast<juce::Viewport&> (*editor->getChildComponent (0)).getViewedComponent(); }

    juce::Slider& slider (const juce::String& id) { return findComponent<juce::Slider> (*editor, id); }

    // The slider's value box (the label it made through the editor's look).
    juce::Label& valueBox (const juce::String& sliderId)
    {
        for (auto* child : slider (sliderId).getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return *box;
        throw std::runtime_error ("no value box on " + sliderId.toStdString());
    }

    juce::Point<float> centreOf (juce::Component& component)
    {
        return editor->getLocalArea (&component, component.getLocalBounds()).getCentre().toFloat();
    }

    unsigned long windowId() { return (unsigned long) (juce::pointer_sized_uint) peer().getNativeHandle(); }

    // Hands the window the keyboard focus as a host or window manager does, through a connection to
    // the display of the test's own, once the window is mapped (the X server refuses the focus to a
    // window that is not), and waits until the framework has heard of it.
    ::testing::AssertionResult takeFocus (XTestInput& input)
    {
        if (auto mapped = realInput::waitUntilMapped (input, *editor); ! mapped)
            return mapped;

        input.setFocus (windowId());
        if (realInput::waitUntilHeard (input, windowId(), [&] { return hasFocus (input); }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the framework did not hear that its window has the focus; the X server "
                                             << (input.focus() == windowId() ? "gave it" : "did not give it");
    }

    // Whether the X server has the keyboard focus in this window and the framework in this editor.
    bool hasFocus (const XTestInput& input) { return input.focus() == windowId() && editor->hasKeyboardFocus (true); }

    // A left-button press and release at `at` (editor coordinates). The clicks of a double-click are
    // stamped a few milliseconds apart, however long the machine takes between them.
    void click (juce::Point<float> at)
    {
        mouse (at, juce::ModifierKeys::leftButtonModifier);
        mouse (at, 0);
    }

    void type (const juce::String& characters)
    {
        for (auto c : characters)
            peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    void pressReturn() { peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)); }

    ProcessorDriver driver;
    std::unique_ptr<VanqMarrowfenEditor> editor;

private:
    void mouse (juce::Point<float> at, int buttons)
    {
        time += 10;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

//==================================================================================================
// A double-click on a value box, the habit from most value fields: the first click opens the box
// with its value selected, and the second leaves it so. Typed text replaces the value.
struct DoubleClickCase
{
    std::string id;
    int editorPage;
    std::string enabledBy; // a parameter set to 1 first, when the slider takes values only then
    double typed55;        // the slider's value after "55" and Return
};

void PrintTo (const DoubleClickCase& row, std::ostream* os) { *os << row.id; }

class RealWindowValueBoxDoubleClick : public ::testing::TestWithParam<DoubleClickCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)"; }
    void TearDown() override { deliverPendingMessages(); }

    XTestInput input;
};

TEST_P (RealWindowValueBoxDoubleClick, SelectsTheWholeValueSoTypingReplacesIt)
{
    const auto& row = GetParam();
    EditorWindow window (0, row.editorPage);
    if (! row.enabledBy.empty())
    {
        window.driver.setParameter (row.enabledBy, 1.0f);
        window.editor->timerCallback();
    }
    ASSERT_TRUE (window.takeFocus (input));

    auto& box = window.valueBox (row.id);
    const auto shown = box.getText();
    ASSERT_TRUE (shown.isNotEmpty());

    window.click (window.centreOf (box));
    window.click (window.centreOf (box));

    auto* textEditor = box.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr) << "the double-click opened the box";
    EXPECT_EQ (textEditor->getText(), shown);
    EXPECT_EQ (textEditor->getHighlightedRegion(), juce::Range<int> (0, shown.length())) << "the whole value is selected";

    window.type ("55");
    window.pressReturn();

    EXPECT_TRUE (deliverMessagesUntil ([&] { return ! box.isBeingEdited(); })) << "Return closes the box";
    EXPECT_NEAR (window.slider (row.id).getValue(), row.typed55, 1.0e-5) << "was " << shown;
}

INSTANTIATE_TEST_SUITE_P (
    KnobsAndSliders, RealWindowValueBoxDoubleClick,
    ::testing::Values (DoubleClickCase { "h1_level", 0, {}, 0.55 }, // 55 %
                       // 55 % of the 8 s field (120 bpm, four bars) is 4.4 s; the head takes the
                       // nearest sixteenth, 4.375 s.
                       DoubleClickCase { "h1_time", 0, {}, 4.375 / 8.0 },
                       // A linear slider, 55 %, taking values while the master effect is on.
                       DoubleClickCase { "fxAmount", 2, "fxType", 0.55 }),
    [] (const auto& row) { return row.param.id; });

//==================================================================================================
// A host takes the keyboard focus from the editor's window for a moment and hands it back while a
// value box is open. On a busy machine the framework reads the window's focus events late: it hears
// the window lose the focus, and hands the box that loss in a message of its own, when the X server
// has long given the window the focus again. The box stays open through that, as it does while the
// window is without the focus, and takes what is typed whether the keys come after the framework has
// heard the focus come back or before.
struct LateFocusCase
{
    std::string name;
    bool focusBackHeardBeforeKeys;
};

void PrintTo (const LateFocusCase& row, std::ostream* os) { *os << row.name; }

class RealWindowValueBoxFocusHeardLate : public ::testing::TestWithParam<LateFocusCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)"; }
    void TearDown() override { deliverPendingMessages(); }

    XTestInput input;
};

TEST_P (RealWindowValueBoxFocusHeardLate, StaysOpenAndTakesTheTypedValue)
{
    const auto& row = GetParam();
    EditorWindow window (0, 0);
    ASSERT_TRUE (window.takeFocus (input));

    auto& box = window.valueBox ("h1_level");
    window.click (window.centreOf (box));
    ASSERT_TRUE (box.isBeingEdited()) << "the click opened the box";
    deliverPendingMessages();

    // The window's focus-out event, read only now: the X server has the focus in the window again.
    window.peer().handleFocusLoss();
    deliverPendingMessages();
    ASSERT_EQ (input.focus(), window.windowId());
    EXPECT_TRUE (box.isBeingEdited()) << "the box stays open until the framework hears the focus come back";

    if (row.focusBackHeardBeforeKeys)
        window.peer().handleFocusGain();
    window.type ("35");
    window.pressReturn();
    if (! row.focusBackHeardBeforeKeys)
        window.peer().handleFocusGain();

    EXPECT_TRUE (deliverMessagesUntil ([&] { return ! box.isBeingEdited(); })) << "Return closes the box";
    EXPECT_NEAR (window.driver.parameter ("h1_level"), 0.35f, 1.0e-4f) << "typed 35 (%)";
}

INSTANTIATE_TEST_SUITE_P (HostGivesTheFocusBack, RealWindowValueBoxFocusHeardLate,
                          ::testing::Values (LateFocusCase { "FocusBackHeardBeforeTheKeys", true },
                                             LateFocusCase { "KeysBeforeTheFocusBackIsHeard", false }),
                          [] (const auto& row) { return row.param.name; });

//==================================================================================================
// Two instances' editors in one process, as in a host. A value box is open in the first, a value
// typed into it, when the second takes the keyboard focus or is clicked: the box closes as on a
// click elsewhere, taking the typed value, and the next key reaches the second editor. The first
// takes no focus: the second keeps what it got, and a click that moved none leaves it where it was.
enum class Takeover
{
    focus,              // a host or window manager gives the second window the focus
    click,              // a click on the second editor, which takes the focus with it
    clickMovingNoFocus, // a click on the second editor where the focus stays where it was
};

struct TakeoverCase
{
    std::string name;
    Takeover how;
    bool secondHadTheFocus; // something in the second editor held the focus when it last lost it
};

void PrintTo (const TakeoverCase& row, std::ostream* os) { *os << row.name; }

// The characters of the keys that reach an editor and nothing inside it takes.
class KeysHeard : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        heard << juce::String::charToString (key.getTextCharacter());
        return true;
    }

    juce::String heard;
};

class RealWindowValueBoxAcrossEditors : public ::testing::TestWithParam<TakeoverCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)"; }

    void TearDown() override
    {
        second.editor->removeKeyListener (&keysOfSecond);
        deliverPendingMessages();
    }

    XTestInput input;
    KeysHeard keysOfSecond;
    EditorWindow first { 0, 0 };
    EditorWindow second { 1120, 0 };
};

TEST_P (RealWindowValueBoxAcrossEditors, ClosesTheBoxAndLeavesTheOtherEditorItsKeysAndFocus)
{
    const auto& row = GetParam();
    ASSERT_TRUE (second.takeFocus (input));
    // A window that gets the focus back gives it to the component that last had it there, if any;
    // the framework finds one in the window only when there is none.
    if (! row.secondHadTheFocus)
        juce::Component::getCurrentlyFocusedComponent()->giveAwayKeyboardFocus();
    ASSERT_TRUE (first.takeFocus (input));
    second.editor->addKeyListener (&keysOfSecond);
    const float secondsLevel = second.driver.parameter ("h1_level");

    auto& box = first.valueBox ("h1_level");
    first.click (first.centreOf (box));
    ASSERT_TRUE (box.isBeingEdited());
    first.type ("55");

    const bool focusMoves = row.how != Takeover::clickMovingNoFocus;
    if (row.how == Takeover::focus)
    {
        input.setFocus (second.windowId());
    }
    else
    {
        const juce::Point<int> bare (4, 4); // a spot of the surface that no control covers
        ASSERT_EQ (second.editor->getComponentAt (bare), &second.surface());
        second.surface().setMouseClickGrabsKeyboardFocus (focusMoves);
        second.click (bare.toFloat());
    }

    EXPECT_TRUE (realInput::waitUntilHeard (input, second.windowId(),
                                            [&] { return ! box.isBeingEdited() && (! focusMoves || second.hasFocus (input)); }))
        << "the box closes" << (focusMoves ? " and the second editor has the focus" : "");

    second.type ("7");
    deliverPendingMessages();

    EXPECT_FALSE (box.isBeingEdited());
    EXPECT_NEAR (first.driver.parameter ("h1_level"), 0.55f, 1.0e-4f) << "typed 55 and committed as a click elsewhere does";
    EXPECT_EQ (keysOfSecond.heard, "7") << "the key reaches the editor it was meant for";
    EXPECT_EQ (second.driver.parameter ("h1_level"), secondsLevel);
    EXPECT_FALSE (first.editor->hasKeyboardFocus (true)) << "the first editor took the focus";
    EXPECT_EQ (input.focus(), focusMoves ? second.windowId() : first.windowId()) << "the first editor took the focus back";
    EXPECT_EQ (second.editor->hasKeyboardFocus (true), focusMoves);
}

INSTANTIATE_TEST_SUITE_P (SecondEditor, RealWindowValueBoxAcrossEditors,
                          ::testing::Values (TakeoverCase { "TakesTheFocus", Takeover::focus, false },
                                             TakeoverCase { "TakesTheFocusBack", Takeover::focus, true },
                                             TakeoverCase { "IsClicked", Takeover::click, true },
                                             TakeoverCase { "IsClickedWhereTheFocusStays", Takeover::clickMovingNoFocus, true }),
                          [] (const auto& row) { return row.param.name; });

//==================================================================================================
// The box's own menu, as a right-click in an open box shows it (Cut, Copy, Paste and the rest),
// shows in a window of its own but belongs to the box: choosing Paste there pastes into the box,
// which stays open, and Return takes the pasted value.

// An item that shows this text in a menu on the screen (a menu's items name themselves to assistive
// technology), or none.
juce::Component* findMenuItem (const juce::String& text)
{
    const std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& parent) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                return child;
            if (auto* found = search (*child))
                return found;
        }
        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); dynamic_cast<VanqMarrowfenEditor*> (window) == nullptr)
            if (auto* found = search (*window))
                return found;
    return nullptr;
}

class RealWindowValueBoxMenu : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)"; }

    void TearDown() override
    {
        input.releaseButton();
        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
    }

    XTestInput input;
};

TEST_F (RealWindowValueBoxMenu, PastesIntoTheBoxThatStaysOpen)
{
    EditorWindow window (0, 0);
    ASSERT_TRUE (window.takeFocus (input));
    auto& box = window.valueBox ("h1_level");
    const auto shown = box.getText();
    ASSERT_NE (shown, "42%");

    // A click on the value opens the box, the whole value selected.
    ASSERT_TRUE (realInput::movePointerOver (input, box));
    input.pressButton();
    input.releaseButton();
    ASSERT_TRUE (realInput::waitUntilHeard (input, window.windowId(), [&] { return box.isBeingEdited(); }))
        << "the click opened the box";
    juce::SystemClipboard::copyTextToClipboard ("42");

    ASSERT_TRUE (realInput::movePointerOver (input, *box.getCurrentTextEditor()));
    input.pressButton (XTestInput::Button::right);
    input.releaseButton (XTestInput::Button::right);
    juce::Component::SafePointer<juce::Component> paste;
    ASSERT_TRUE (realInput::waitUntilHeard (input, window.windowId(), [&] { return (paste = findMenuItem ("Paste")) != nullptr; }))
        << "the right-click showed the box's menu";
    juce::Component::SafePointer<juce::Component> menu (paste->getTopLevelComponent());
    ASSERT_TRUE (realInput::waitUntilMapped (input, *menu));
    const auto menuShown = juce::Time::getMillisecondCounter();

    ASSERT_TRUE (realInput::movePointerOver (input, *paste));
    // A menu takes no click in its first quarter of a second, so that the release of the press that
    // showed it chooses nothing; the click must come after.
    deliverMessagesUntil ([&] { return juce::Time::getMillisecondCounter() > menuShown + 250; });
    input.pressButton();
    input.releaseButton();

    // The menu pastes once it has gone. (What is asked here makes no request of the X server: an
    // answer read on the framework's connection would take in the events that come with it, and
    // leave them unhandled until more come.)
    EXPECT_TRUE (realInput::waitUntilHeard (input, window.windowId(), [&] {
        return (menu == nullptr || ! menu->isVisible()) && (! box.isBeingEdited() || box.getCurrentTextEditor()->getText() == "42");
    })) << "choosing Paste closed the menu and pasted";
    ASSERT_TRUE (box.isBeingEdited()) << "the box stays open; it shows " << box.getText();
    EXPECT_EQ (box.getCurrentTextEditor()->getText(), "42");

    window.pressReturn();
    EXPECT_TRUE (deliverMessagesUntil ([&] { return ! box.isBeingEdited(); })) << "Return closes the box";
    EXPECT_NEAR (window.slider ("h1_level").getValue(), 0.42, 1.0e-5) << "was " << shown;
}
} // namespace

// The knobs' and sliders' value boxes in editors shown in windows of their own on the display, as a
// host shows them. Mouse and key events enter at a window, where the window system hands them to the
// framework; the keyboard focus moves between windows through the X server. These tests move the
// display's keyboard focus, so they run while no other test does (CMakeLists.txt).

#include <gtest/gtest.h>

#include "EditorRig.h"
#include "XTestInput.h"

#include <memory>
#include <stdexcept>
#include <string>

using namespace marrowfen::editorRig;

namespace
{
// Delivers messages, and so the window system's events, until `done` holds; the bound is for a busy
// machine. Returns `done()`.
template <typename Condition>
bool deliverMessagesUntil (Condition&& done, int milliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    return done();
}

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
    // the display of the test's own, and waits until the framework has heard of it. For setting up:
    // until the window is on the display, asks again and again.
    bool takeFocus (XTestInput& input)
    {
        return deliverMessagesUntil ([&]
        {
            if (input.focus() != windowId())
                input.setFocus (windowId());
            return input.focus() == windowId() && editor->hasKeyboardFocus (true);
        });
    }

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
} // namespace

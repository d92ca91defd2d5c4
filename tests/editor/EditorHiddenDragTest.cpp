// The editor's window pressed with the X server's real pointer and hidden while the button is held.
// The test moves the server's one pointer, so its suite runs alone (tests/editor/CMakeLists.txt).

#include <gtest/gtest.h>

#include "EditorRig.h"
#include "RealInputWaits.h"
#include "XTestInput.h"

#include <memory>
#include <string>

using namespace marrowfen::editorRig;

namespace
{
// What the host hears of all parameters.
class HostTraffic : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++written; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    int begun = 0, ended = 0, written = 0;
};

// A control pressed and, for a knob, dragged; then the window goes with the button held. Either the
// editor's own window is hidden, which the framework knows of, or a host's window that holds the
// editor's, which only the X server knows of. The button is let go while the window is hidden, or
// only once it is shown again and the pointer has moved over the control.
struct HiddenDragCase
{
    std::string name;
    const char* control;
    int dragUp; // pixels the pointer moves up before the window goes; 0 for a plain press
    bool hostsWindowHides;
    bool heldUntilBack;
};

void PrintTo (const HiddenDragCase& row, std::ostream* os) { *os << row.name; }

class RealPointerHiddenDrag : public ::testing::TestWithParam<HiddenDragCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)";
        input.moveTo (1200, 10); // beside the windows, so that moving onto them is a movement

        // Both windows sit at the screen's origin, so the editor's coordinates are the screen's.
        editor = std::make_unique<VanqMarrowfenEditor> (driver.processor);
        editor->setTopLeftPosition (0, 0);
        if (GetParam().hostsWindowHides)
        {
            hostWindow = input.createHostWindow (editor->getWidth(), editor->getHeight());
            editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
        }
        else
        {
            editor->addToDesktop (0);
        }
        editor->setVisible (true);
        ASSERT_TRUE (realInput::waitUntilMapped (input, *editor));

        driver.processor.addListener (&traffic);
    }

    void TearDown() override
    {
        input.releaseButton();
        driver.processor.removeListener (&traffic);
        editor.reset(); // before the host's window it sits in
    }

    void setWindowVisible (bool shouldBeVisible)
    {
        if (GetParam().hostsWindowHides)
            input.setShown (hostWindow, shouldBeVisible);
        else
            editor->setVisible (shouldBeVisible);
    }

    unsigned long editorWindow() const { return (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle(); }

    ProcessorDriver driver;
    unsigned long hostWindow = 0;
    std::unique_ptr<VanqMarrowfenEditor> editor;
    HostTraffic traffic;
    XTestInput input;
};

TEST_P (RealPointerHiddenDrag, EndsAsTheWindowGoesWithoutAClick)
{
    const auto& row = GetParam();
    auto& control = findComponent (*editor, row.control);
    const auto centre = editor->getLocalArea (&control, control.getLocalBounds()).getCentre();
    const int gestures = dynamic_cast<juce::Slider*> (&control) != nullptr ? 1 : 0;
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    ASSERT_TRUE (realInput::movePointerOver (input, control));
    input.pressButton();
    ASSERT_TRUE (realInput::waitUntilHeard (input, editorWindow(), [&] { return mouse.isDragging(); }))
        << "the press reached the control";
    if (row.dragUp > 0)
    {
        ASSERT_TRUE (realInput::movePointerTo (input, *editor, centre.translated (0, -row.dragUp)));
        ASSERT_NE (traffic.written, 0) << "the drag moved the knob";
    }
    ASSERT_EQ (traffic.begun, gestures);
    ASSERT_EQ (traffic.ended, 0);
    const int writtenBeforeHiding = traffic.written;

    // The next refresh ends the drag, though the button is still held.
    setWindowVisible (false);
    editor->timerCallback();
    EXPECT_EQ (traffic.ended, gestures) << "the gesture ends as the window goes";
    EXPECT_EQ (traffic.written, writtenBeforeHiding) << "where the value stood";

    if (! row.heldUntilBack)
    {
        input.releaseButton();
        editor->timerCallback();
    }

    // Over the control again, then let go there, and off it to show that the framework has heard all
    // of it: nothing moves and nothing clicks until a new press.
    setWindowVisible (true);
    ASSERT_TRUE (realInput::waitUntilMapped (input, *editor));
    ASSERT_TRUE (realInput::movePointerTo (input, *editor, centre.translated (0, 2)));
    input.releaseButton();
    ASSERT_TRUE (realInput::movePointerTo (input, *editor, { 4, 4 }));

    EXPECT_EQ (traffic.written, writtenBeforeHiding) << "moved or clicked without a press";
    EXPECT_EQ (traffic.begun, gestures);
    EXPECT_EQ (traffic.ended, gestures);
}

// Head 1's LEVEL knob, dragged; and HOLD, a button whose click writes the hold parameter.
INSTANTIATE_TEST_SUITE_P (
    Windows, RealPointerHiddenDrag,
    ::testing::Values (HiddenDragCase { "KnobLetGoWhileHidden", "h1_level", 20, false, false },
                       HiddenDragCase { "KnobHeldUntilShown", "h1_level", 20, false, true },
                       HiddenDragCase { "ButtonLetGoWhileHidden", "freezeField", 0, false, false },
                       HiddenDragCase { "ButtonHeldUntilShown", "freezeField", 0, false, true },
                       HiddenDragCase { "KnobLetGoWhileTheHostHidesIt", "h1_level", 20, true, false },
                       HiddenDragCase { "KnobHeldUntilTheHostShowsIt", "h1_level", 20, true, true },
                       HiddenDragCase { "ButtonLetGoWhileTheHostHidesIt", "freezeField", 0, true, false },
                       HiddenDragCase { "ButtonHeldUntilTheHostShowsIt", "freezeField", 0, true, true }),
    [] (const auto& row) { return row.param.name; });
} // namespace

// The framework's X errors and the host's X error handler, with the editor's code linked in: the
// framework's requests on losing the keyboard focus made in the order it makes them, against a
// window that another client destroys in between, as a host's short-lived window goes. The host's
// handler (HostXErrorHandler.h) counts what reaches it. These tests move the display's keyboard
// focus, so they run while no other test does (CMakeLists.txt).

// The framework's X11 declarations come with its module header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include "EditorRig.h"
#include "HostXErrorHandler.h"
#include "XTestInput.h"

#include <atomic>
#include <memory>
#include <vector>

using namespace marrowfen::editorRig;

namespace
{
::Display* frameworkConnection()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

// What the framework asks when one of its windows loses the focus: which window has it now, then
// that window's parent. In between, another client gives a window of its own the focus and
// destroys it. Returns whether the second request failed, as it does when the window is gone.
bool askAfterAFocusThatGoes (XTestInput& otherClient)
{
    const auto window = otherClient.createHostWindow (10, 10);
    otherClient.setFocus (window);

    // The connection first: the framework loads Xlib's functions as it opens it.
    auto* display = frameworkConnection();
    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = 0;
    int revertTo = 0;
    x.xGetInputFocus (display, &focused, &revertTo);

    otherClient.destroyWindow (window);

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    const auto answered = x.xQueryTree (display, focused, &root, &parent, &children, &count);
    if (children != nullptr)
        x.xFree (children);
    return focused == window && answered == 0;
}

struct EditorsCase
{
    const char* name;
    int opened;         // editors made, each of a processor of its own
    int closed;         // of them, closed again before the framework asks
    int hostHearsError; // times the host's handler is handed the framework's error
};

void PrintTo (const EditorsCase& row, std::ostream* os) { *os << row.name; }

// Editors of processors of their own, none shown, and a second client of the display.
class XErrorRig : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (otherClient.isAvailable()) << "no X display"; }

    void openEditors (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            drivers.push_back (std::make_unique<ProcessorDriver>());
            editors.push_back (std::make_unique<VanqMarrowfenEditor> (drivers.back()->processor));
        }
    }

    // The handler is put back once the message loop has turned, after the editor's window is gone.
    void closeEditors (int count)
    {
        for (int i = 0; i < count && ! editors.empty(); ++i)
            editors.pop_back();
        deliverPendingMessages();
    }

    // Times the host's handler hears an error of the framework's raised by the focus race.
    int hostHearsTheRace()
    {
        const auto from = hostXErrors::count.load();
        EXPECT_TRUE (askAfterAFocusThatGoes (otherClient)) << "the framework's question about a window that is gone failed";
        return hostXErrors::countOn (from, frameworkConnection());
    }

    XTestInput otherClient;
    std::vector<std::unique_ptr<ProcessorDriver>> drivers;
    std::vector<std::unique_ptr<VanqMarrowfenEditor>> editors;
};

class RealWindowXErrors : public XErrorRig,
                          public ::testing::WithParamInterface<EditorsCase>
{
};

using RealWindowXErrorChain = XErrorRig;
} // namespace

// While any editor exists the framework's errors stay away from the host; with none they reach it
// as before, since the host's handler is back in place.
TEST_P (RealWindowXErrors, FocusRaceReachesTheHostOnlyWithNoEditor)
{
    const auto& row = GetParam();
    openEditors (row.opened);
    closeEditors (row.closed);

    EXPECT_EQ (hostHearsTheRace(), row.hostHearsError);
}

INSTANTIATE_TEST_SUITE_P (
    Editors, RealWindowXErrors,
    ::testing::Values (EditorsCase { "NoEditor", 0, 0, 1 },
                       EditorsCase { "OneEditorOpen", 1, 0, 0 },
                       EditorsCase { "TwoEditorsOpen", 2, 0, 0 },
                       EditorsCase { "OneOfTwoClosed", 2, 1, 0 },
                       EditorsCase { "EveryEditorClosed", 2, 2, 1 }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Another library's handler, set over ours while an editor is open: it hands every error on to
// the one it replaced, as a well-behaved one does.
std::atomic<int> otherLibraryHeard { 0 };
hostXErrors::ErrorHandler otherLibraryReplaced = nullptr;

int otherLibraryHandler (void* display, void* error)
{
    ++otherLibraryHeard;
    return otherLibraryReplaced != nullptr ? otherLibraryReplaced (display, error) : 0;
}
} // namespace

// The last editor closed while another library's handler sits over ours: ours must not pull it out
// of the chain, and passes everything on from then; a later editor drops the framework's errors
// again without stacking a second handler (which would hand errors round in a loop).
TEST_F (RealWindowXErrorChain, LeavesAHandlerSetOverItsInPlace)
{
    const auto setHandler = hostXErrors::setErrorHandler();
    ASSERT_NE (setHandler, nullptr);

    openEditors (1);
    otherLibraryReplaced = setHandler (otherLibraryHandler);
    closeEditors (1);

    const auto inPlace = setHandler (otherLibraryHandler);
    EXPECT_EQ (inPlace, otherLibraryHandler) << "the other library's handler was taken out";

    otherLibraryHeard = 0;
    EXPECT_EQ (hostHearsTheRace(), 1) << "with no editor the error reaches the host through both handlers";
    EXPECT_EQ (otherLibraryHeard.load(), 1);

    openEditors (1);
    otherLibraryHeard = 0;
    EXPECT_EQ (hostHearsTheRace(), 0);
    EXPECT_EQ (otherLibraryHeard.load(), 1) << "an error goes once through the other library's handler";

    // The other library goes and puts back the handler it replaced, as it should.
    setHandler (otherLibraryReplaced);
    closeEditors (1);
    EXPECT_EQ (hostHearsTheRace(), 1);
}

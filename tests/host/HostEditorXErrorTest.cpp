// The plug-in's X errors and the host's X error handler. Inside a host the plug-in's copy of the
// framework talks to the X server on a connection of its own, but an error on it goes to the one
// handler of the process, which the host installed (HostXErrorHandler.h counts what reaches it) and
// which in a real host commonly ends the process. Closing a window the host has already destroyed,
// and asking after the focus while another client destroys the window that has it, raise such
// errors. These tests move the X server's keyboard focus, so they run alone (RealInput*).

// The test framework's headers first: Xlib's macros would stand for some of its names.
#include <gtest/gtest.h>

// The framework's X11 declarations come with its module header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostEditorRig.h"
#include "HostXErrorHandler.h"
#include "PluginHostFixture.h"
#include "RealInputWaits.h"
#include "XTestInput.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using realInput::deliverMessagesUntil;

namespace
{
// Inside head 1's card on the PLAY page, where the plug-in's window shows over the host's.
const juce::Point<int> insideThePlugIn { 488, 440 };

// A prepared instance, its window shown as a host embeds it, and the X server at hand through
// connections of the host's own.
class RealInputXErrors : public PluginHostFixture
{
protected:
    void SetUp() override
    {
        PluginHostFixture::SetUp();
        ASSERT_TRUE (input.isAvailable()) << "no X display with the test extension (libXtst)";

        instance = createPreparedInstance();
        ASSERT_NE (instance, nullptr);
        hostConnection = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (hostConnection, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
    }

    void openWindow()
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (realInput::waitUntilMapped (input, *editor));

        embedding = hostEditorRig::embeddingWindowOf (*editor);
        ASSERT_NE (embedding, 0u) << "the host hands the plug-in's view no window";
        ASSERT_TRUE (realInput::waitForWindowIn (input, embedding, insideThePlugIn, pluginWindow));
    }

    // Closed at once, with no turn of the message loop between: the plug-in's view is removed
    // and its window torn down inside the host's call.
    void closeWindowAtOnce()
    {
        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
    }

    // The errors the host's handler has been handed since `from` that came on the plug-in's
    // connection: on neither the host's framework's nor one of the host's own.
    int plugInErrorsSince (int from, const XTestInput& otherInput) const
    {
        return hostXErrors::countOnOtherConnections (from, { hostConnection, input.connection(), otherInput.connection() });
    }

    // An error the host raises on a connection of its own, the way it would on a window it no
    // longer has, must still reach its handler.
    void expectTheHostsOwnErrorsReachItsHandler()
    {
        const auto destroyed = input.createHostWindow (10, 10);
        input.destroyWindow (destroyed);

        const auto from = hostXErrors::count.load();
        EXPECT_EQ (input.parentOf (destroyed), 0u);
        EXPECT_EQ (hostXErrors::countOn (from, input.connection()), 1) << "one failed request, one error for the host";
    }

    XTestInput input;
    const void* hostConnection = nullptr;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    unsigned long embedding = 0;    // the window the host hands the plug-in's view
    unsigned long pluginWindow = 0; // the plug-in's own window inside it
};
} // namespace

// A host that destroys its window (and so the plug-in's inside it) before it removes the plug-in's
// view, closing and reopening quickly: the framework's requests on its window that is gone all
// fail, as it is torn down. None of those errors reaches the host; one of the host's own still does.
TEST_F (RealInputXErrors, HostDestroysItsWindowFirstInFastCycles)
{
    constexpr int cycles = 12;
    const auto from = hostXErrors::count.load();

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        ASSERT_NO_FATAL_FAILURE (openWindow()) << "cycle " << cycle;
        input.destroyWindow (embedding);
        ASSERT_TRUE (realInput::waitUntilViewable (input, pluginWindow, false)) << "cycle " << cycle;
        closeWindowAtOnce();
    }

    EXPECT_EQ (plugInErrorsSince (from, input), 0) << "the host's handler heard the plug-in's errors";
    expectTheHostsOwnErrorsReachItsHandler();
}

// The keyboard focus leaves the plug-in's window for a short-lived window of the host's, nested
// deep, which a second connection destroys straight away, over and over while the plug-in's window
// hears of each focus change: the plug-in's look for the window with the focus and its parents
// meets windows that are gone. None of those errors reaches the host. Only the errors of the race
// are counted here (those of closing, the test above); the window is closed and opened again
// between rounds.
TEST_F (RealInputXErrors, FocusLeavesForAWindowThatGoesAtOnce)
{
    constexpr int rounds = 3;
    constexpr int focusChangesPerRound = 150;
    constexpr int depth = 64; // one request of the plug-in's per window on the way up

    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_NO_FATAL_FAILURE (openWindow()) << "round " << round;

        XTestInput otherHostConnection;
        ASSERT_TRUE (otherHostConnection.isAvailable());
        const auto from = hostXErrors::count.load();
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            for (int change = 0; change < focusChangesPerRound; ++change)
            {
                otherHostConnection.setFocus (pluginWindow);
                otherHostConnection.focusShortLivedWindow (depth);
            }
            done = true;
        });

        // The plug-in hears its window's focus changes as the host's loop hands it its connection.
        EXPECT_TRUE (deliverMessagesUntil ([&] { return done.load(); }, 120000)) << "round " << round;
        host.join();
        const auto heard = plugInErrorsSince (from, otherHostConnection);
        closeWindowAtOnce();

        EXPECT_EQ (heard, 0) << "round " << round << ": the host's handler heard the plug-in's errors";
        if (heard != 0)
            break;
    }

    expectTheHostsOwnErrorsReachItsHandler();
}

namespace
{
// A handler the host sets over whatever is in place for a while, as a toolkit does around its own
// requests, handing every error on to the one it replaced, as a well-behaved one does.
hostXErrors::ErrorHandler replacedByTheHost = nullptr;

int hostsPassingHandler (void* display, void* error)
{
    return replacedByTheHost != nullptr ? replacedByTheHost (display, error) : 0;
}

// A host that lets the plug-in's module go once it has released every instance. Each test runs the
// host's part in a process of its own (a death test's), so that a crash in code that has gone
// shows as a failed test, and so that the framework's shutdown objects may go for good.
class ModuleUnloadRig : public RealInputXErrors
{
protected:
    void SetUp() override
    {
        RealInputXErrors::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }

    // The framework's hosting keeps each module it opens until its shutdown objects go, and then
    // lets it go as a host that unloads a plug-in does: the factory released, the module's exit
    // function called, the library closed.
    void releaseAndUnload()
    {
        instance.reset();
        juce::DeletedAtShutdown::deleteAll();
    }

    static bool moduleIsMapped()
    {
        std::ifstream maps ("/proc/self/maps");
        for (std::string line; std::getline (maps, line);)
            if (line.find ("/Marrowfen.so") != std::string::npos)
                return true;
        return false;
    }

    // Whether an error the host raises on a connection of its own reaches its handler, once.
    bool hostHearsItsOwnError()
    {
        const auto destroyed = input.createHostWindow (10, 10);
        input.destroyWindow (destroyed);
        const auto from = hostXErrors::count.load();
        input.parentOf (destroyed);
        return hostXErrors::countOn (from, input.connection()) == 1;
    }
};

using RealInputModuleGoes = ModuleUnloadRig;

// When the host puts back the handler it replaced with its own.
enum class PutBack
{
    onClosing,   // once the plug-in's editor is closed, before the module goes
    afterUnload, // once the module has gone
    never,       // its own stays in place and goes on handing errors down the chain
};

struct UnloadCase
{
    const char* name;
    PutBack putBack;
};

void PrintTo (const UnloadCase& row, std::ostream* os) { *os << row.name; }

class RealInputModuleUnload : public ModuleUnloadRig,
                              public ::testing::WithParamInterface<UnloadCase>
{
protected:
    // The host's part: an editor shown, a handler of the host's set over whatever is in place, the
    // editor closed, the instance released and the module let go, then an error of the host's own.
    bool hostHearsItsOwnErrorOnceTheModuleHasGone (PutBack putBack)
    {
        openWindow();
        const auto setHandler = hostXErrors::setErrorHandler();
        if (HasFatalFailure() || setHandler == nullptr)
            return false;

        replacedByTheHost = setHandler (hostsPassingHandler);
        closeWindowAtOnce();
        if (putBack == PutBack::onClosing)
            setHandler (replacedByTheHost);

        releaseAndUnload();
        if (putBack == PutBack::afterUnload)
            setHandler (replacedByTheHost);

        return hostHearsItsOwnError();
    }
};
} // namespace

// Nothing keeps the module loaded once the host lets it go, unless an editor of it was shown: the
// module the test below unloads really goes, and a host that loads it again gets it fresh.
TEST_F (RealInputModuleGoes, WhenNoEditorWasShown)
{
    EXPECT_EXIT (
        {
            const auto loadedBefore = moduleIsMapped();
            releaseAndUnload();
            std::_Exit (loadedBefore && ! moduleIsMapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "")
        << "exit code 1: the module was still mapped after the host let it go";
}

// A host that set a handler of its own over the plug-in's, closed the last editor and unloaded the
// module still has its own errors reach its handler, whenever it puts back the one it replaced.
TEST_P (RealInputModuleUnload, HostsOwnErrorsReachItsHandlerAfterTheModuleGoes)
{
    const auto putBack = GetParam().putBack;

    EXPECT_EXIT (std::_Exit (hostHearsItsOwnErrorOnceTheModuleHasGone (putBack) ? 0 : 1),
                 ::testing::ExitedWithCode (0), "")
        << "exit code 1: the host's handler did not hear its error once; a signal: the host crashed";
}

INSTANTIATE_TEST_SUITE_P (
    PutBack, RealInputModuleUnload,
    ::testing::Values (UnloadCase { "OnClosing", PutBack::onClosing },
                       UnloadCase { "AfterUnload", PutBack::afterUnload },
                       UnloadCase { "Never", PutBack::never }),
    [] (const auto& row) { return std::string (row.param.name); });

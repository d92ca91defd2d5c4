// The framework's X11 declarations come with its module header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OwnXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <link.h>
#endif

namespace marrowfen::editor
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Read by the handler, which runs on whichever thread made the failing request, inside Xlib with
// that connection locked: plain words only, nothing that allocates or asks the framework's
// singletons. Written on the thread the host makes and closes editors on, `dropping` also by the
// deferred step after the last editor, on whichever thread runs the framework's messages then.
std::atomic<::Display*> ownDisplay { nullptr };
std::atomic<XErrorHandler> replacedHandler { nullptr };
std::atomic<bool> dropping { false };

// Whether ours is in Xlib's slot or in the chain of a handler set over it. Once there it stays
// for the life of the process (this module is kept loaded for it), so it outlives the framework's
// shutdown and a later start-up must not stack a second one over it. Editors' thread only.
bool installed = false;

int handleError (::Display* display, XErrorEvent* error)
{
    if (dropping.load (std::memory_order_acquire) && display == ownDisplay.load (std::memory_order_acquire))
        return 0;

    if (auto next = replacedHandler.load (std::memory_order_acquire))
        return next (display, error);

    return 0;
}

// A host may unload the module once it has let every instance go, and its handlers, or a handler
// it saved to put back later, may still lead to ours: the code they lead to must stay mapped.
bool keepThisModuleLoaded()
{
    Dl_info info {};
   #if defined (__GLIBC__)
    link_map* module = nullptr;

    if (dladdr1 (&dropping, &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0 || module == nullptr)
        return false;

    // Linked into the program itself, as in the tests: nothing unloads it.
    if (module->l_name == nullptr || module->l_name[0] == '\0')
        return true;

    const char* name = module->l_name;
   #else
    if (dladdr (&dropping, &info) == 0 || info.dli_fname == nullptr)
        return false;

    const char* name = info.dli_fname;
   #endif

    // The name the module was loaded under finds it without loading anything. The handle is kept
    // for good: the module is never unloaded from now on.
    return dlopen (name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// Puts ours in Xlib's process-wide slot the first time it is needed. Called on the thread the host
// makes editors on, the one its own code sets and puts back handlers on, so that this one change
// of the slot cannot fall between a save and a restore of the host's.
bool installOnce()
{
    if (installed)
        return true;

    // Unless the module stays, a handler of ours must never be anywhere a host could reach it.
    if (! keepThisModuleLoaded())
        return false;

    // Xlib hands back the handler it replaced, never none (its own default, which ends the
    // process, when nobody set one).
    replacedHandler.store (juce::X11Symbols::getInstance()->xSetErrorHandler (handleError), std::memory_order_release);
    installed = true;
    return true;
}

// The editors of this module that exist, and the end of dropping after the last has gone. Message
// thread only. It goes with the framework's other shutdown objects, before the framework closes
// its connection.
class EditorCount : public juce::DeletedAtShutdown
{
public:
    static EditorCount& instance()
    {
        if (current == nullptr)
            current = new EditorCount();
        return *current;
    }

    static EditorCount* existing() { return current; }

    ~EditorCount() override
    {
        // Ours stays in the chain and passes everything on; the connection it knew closes next,
        // and a later one may come at the same address.
        dropping.store (false, std::memory_order_release);
        ownDisplay.store (nullptr, std::memory_order_release);
        current = nullptr;
    }

    void add()
    {
        ++guards;

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr || ! installOnce())
            return;

        ownDisplay.store (display, std::memory_order_release);
        dropping.store (true, std::memory_order_release);
    }

    void remove()
    {
        if (--guards > 0)
            return;

        // The framework tears down the window that showed the editor after the editor, and its
        // requests on a window the host has already destroyed fail there: wait until that is done.
        // This step touches only our own connection and our own words, never Xlib's slot, so it
        // may run on whichever thread runs the framework's messages by then.
        juce::MessageManager::callAsync ([]
        {
            if (auto* count = existing())
                count->stopDroppingIfUnused();
        });
    }

private:
    EditorCount() = default;

    void stopDroppingIfUnused()
    {
        if (guards > 0)
            return;

        // Errors of the requests made so far come in while ours still drops them.
        if (auto* display = ownDisplay.load (std::memory_order_acquire))
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
        dropping.store (false, std::memory_order_release);
    }

    static inline EditorCount* current = nullptr;
    // Counted on the editors' thread; the deferred step may read it on the framework's own thread.
    std::atomic<int> guards { 0 };

    JUCE_DECLARE_NON_COPYABLE (EditorCount)
};
} // namespace

OwnXErrorGuard::OwnXErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    EditorCount::instance().add();
}

OwnXErrorGuard::~OwnXErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* count = EditorCount::existing())
        count->remove();
}
#else
OwnXErrorGuard::OwnXErrorGuard() = default;
OwnXErrorGuard::~OwnXErrorGuard() = default;
#endif
} // namespace marrowfen::editor

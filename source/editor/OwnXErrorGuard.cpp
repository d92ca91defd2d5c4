// The framework's X11 declarations come with its module header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OwnXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace marrowfen::editor
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Read by the handler, which runs on whichever thread made the failing request, inside Xlib with
// that connection locked: plain words only, nothing that allocates or asks the framework's
// singletons. Written on the message thread.
std::atomic<::Display*> ownDisplay { nullptr };
std::atomic<XErrorHandler> replacedHandler { nullptr };
std::atomic<bool> dropping { false };

int handleError (::Display* display, XErrorEvent* error)
{
    if (dropping.load (std::memory_order_acquire) && display == ownDisplay.load (std::memory_order_acquire))
        return 0;

    if (auto next = replacedHandler.load (std::memory_order_acquire))
        return next (display, error);

    return 0;
}

// Our handler's place in Xlib's one process-wide slot, shared by every editor of this module.
// Message thread only. It goes with the framework's other shutdown objects, before the framework
// closes its connection, and takes the handler out then if it can.
class HandlerSlot : public juce::DeletedAtShutdown
{
public:
    static HandlerSlot& instance()
    {
        if (current == nullptr)
            current = new HandlerSlot();
        return *current;
    }

    static HandlerSlot* existing() { return current; }

    ~HandlerSlot() override
    {
        guards = 0;
        restoreIfUnused();
        current = nullptr;
    }

    void addGuard()
    {
        ++guards;

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return;

        ownDisplay.store (display, std::memory_order_release);
        if (! installed)
        {
            setHandler = juce::X11Symbols::getInstance()->xSetErrorHandler;
            // Xlib hands back the handler it replaced, never none (its own default, which ends the
            // process, when nobody set one).
            replacedHandler.store (setHandler (handleError), std::memory_order_release);
            installed = true;
        }
        dropping.store (true, std::memory_order_release);
    }

    void removeGuard()
    {
        if (--guards > 0 || ! installed)
            return;

        // The framework tears down the window that showed the editor after the editor, and its
        // requests on a window the host has already destroyed fail there: wait until that is done.
        juce::MessageManager::callAsync ([]
        {
            if (auto* slot = existing())
                slot->restoreIfUnused();
        });
    }

private:
    HandlerSlot() = default;

    void restoreIfUnused()
    {
        if (guards > 0 || ! installed)
            return;

        // Errors of the requests made so far come in while ours still drops them.
        if (auto* display = ownDisplay.load (std::memory_order_acquire))
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
        dropping.store (false, std::memory_order_release);

        // Xlib tells which handler is in place only by setting another.
        const auto inPlace = setHandler (handleError);
        if (inPlace == handleError)
        {
            setHandler (replacedHandler.load (std::memory_order_acquire));
            installed = false;
        }
        else
        {
            // Something set a handler over ours since, and may hand errors on to ours: leave the
            // chain as it is; ours passes everything on from now.
            setHandler (inPlace);
        }
    }

    static inline HandlerSlot* current = nullptr;
    int guards = 0;
    bool installed = false; // ours is in Xlib's slot, or in the chain of a handler set over it
    XErrorHandler (*setHandler) (XErrorHandler) = nullptr; // libX11's XSetErrorHandler

    JUCE_DECLARE_NON_COPYABLE (HandlerSlot)
};
} // namespace

OwnXErrorGuard::OwnXErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    HandlerSlot::instance().addGuard();
}

OwnXErrorGuard::~OwnXErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* slot = HandlerSlot::existing())
        slot->removeGuard();
}
#else
OwnXErrorGuard::OwnXErrorGuard() = default;
OwnXErrorGuard::~OwnXErrorGuard() = default;
#endif
} // namespace marrowfen::editor
